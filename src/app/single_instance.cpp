#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "platform/file_names.h"
#include "platform/strings.h"

namespace app {
namespace {
constexpr std::uint32_t kInstanceNameId = 24616;
constexpr int kConnectTimeoutMs = 500;
}  // namespace

QString instanceSocketPath() {
    const QString name = platform::loadQString(kInstanceNameId);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(name).arg(::getuid()));
}

QString secondInstancePath(const QString& argument, const QString& workingFolder) {
    QString path = argument;
    if (path.startsWith(u'"')) path.remove(0, 1);
    if (path.size() >= 2 && path.endsWith(u'"')) path.chop(1);
    if (path.isEmpty()) return {};
    return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
}

QByteArray encodeHandOver(const QString& path) { return QByteArray::fromStdString(platform::fileNameBytes(path)) + '\n'; }

std::optional<QString> decodeHandOver(const QByteArray& message) {
    if (message.size() > kMaxHandOverBytes + 1 || !message.endsWith('\n')) return std::nullopt;
    const QByteArray bytes = message.chopped(1);
    if (bytes.contains('\0') || bytes.contains('\n')) return std::nullopt;
    QString path = platform::fileNameFromBytes(bytes.toStdString());
    if (!path.isEmpty() && !QDir::isAbsolutePath(path)) return std::nullopt;
    return path;
}

bool peerIsSameUser(QLocalSocket* socket) {
    ucred cred{};
    socklen_t len = sizeof cred;
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
    // Only this user may connect to the socket file.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

InstanceChannel::Claim InstanceChannel::claim(const QString& socketPath) {
    // Listening with restricted access replaces an existing socket file, so look for a running
    // instance first.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        probe.disconnectFromServer();
        return Claim::Running;
    }
    // Nobody answers: a socket file there is left over from a run that ended without removing it.
    if (QFileInfo::exists(socketPath)) QLocalServer::removeServer(socketPath);
    return m_server->listen(socketPath) ? Claim::First : Claim::Failed;
}

bool InstanceChannel::handOver(const QString& socketPath, const QString& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return false;
    if (!peerIsSameUser(&socket)) return false;
    socket.write(encodeHandOver(path));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running instance closes the connection once it has the message.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            socket->abort();
            continue;
        }
        socket->setReadBufferSize(kMaxHandOverBytes + 2);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable()) read(socket);
    }
}

void InstanceChannel::read(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        // A message longer than the limit never completes a line within the buffer.
        if (socket->bytesAvailable() > kMaxHandOverBytes) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxHandOverBytes + 2);
    socket->disconnectFromServer();
    if (std::optional<QString> path = decodeHandOver(line)) Q_EMIT pathHandedOver(*path);
}

}  // namespace app
