#include "app/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "platform/file_names.h"
#include "platform/strings.h"

namespace app {
namespace {
constexpr std::uint32_t kInstanceNameId = 24616;
constexpr int kConnectTimeoutMs = 500;

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// False when the path does not fit a socket address.
bool socketAddress(const QByteArray& file, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (file.isEmpty() || std::size_t(file.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, file.constData(), std::size_t(file.size()));
    return true;
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// A non-blocking socket connected to the one listening at `file`, or -1 when nobody listens
// there. A listener whose queue is full is asked again until the time is up.
int connectTo(const QByteArray& file, int timeoutMs) {
    sockaddr_un addr;
    if (!socketAddress(file, addr)) return -1;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
        const int error = errno;
        ::close(fd);
        if ((error != EAGAIN && error != EINTR) || msLeft(deadline) == 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, msLeft(deadline));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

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

bool peerIsSameUser(int socket) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (socket < 0 || ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() {
    // The listener and the connections still open; a finished connection's notifier is disabled and
    // its socket already closed (the number may be in use again).
    for (QSocketNotifier* n : findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
        if (n->isEnabled()) ::close(int(n->socket()));
    if (m_listener >= 0) ::unlink(m_socketFile.constData());
}

InstanceChannel::Claim InstanceChannel::claim(const QString& socketPath) {
    const QByteArray file = QFile::encodeName(socketPath);
    sockaddr_un addr;
    if (!socketAddress(file, addr)) return Claim::Failed;
    if (const int probe = connectTo(file, kConnectTimeoutMs); probe >= 0) {
        ::close(probe);
        return Claim::Running;
    }
    // Nobody answers: a socket file there is left over from a run that ended without removing it.
    ::unlink(file.constData());
    FileDescriptor listener{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (listener.fd < 0) return Claim::Failed;
    // Only this user may connect: the socket file is made without group or other permissions.
    const mode_t mask = ::umask(S_IRWXG | S_IRWXO);
    const bool bound = ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(mask);
    if (!bound) return Claim::Failed;
    if (::listen(listener.fd, SOMAXCONN) != 0) {
        ::unlink(file.constData());
        return Claim::Failed;
    }
    m_listener = std::exchange(listener.fd, -1);
    m_socketFile = file;
    auto* notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InstanceChannel::accept);
    return Claim::First;
}

bool InstanceChannel::handOver(const QString& socketPath, const QString& path, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const FileDescriptor socket{connectTo(QFile::encodeName(socketPath), timeoutMs)};
    if (socket.fd < 0 || !peerIsSameUser(socket.fd)) return false;
    const QByteArray message = encodeHandOver(path);
    for (qsizetype sent = 0; sent < message.size();) {
        if (!waitFor(socket.fd, POLLOUT, deadline)) return false;
        // No SIGPIPE when the instance has closed its end.
        const ssize_t n = ::send(socket.fd, message.constData() + sent, std::size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) sent += n;
        else if (errno != EAGAIN && errno != EINTR) return false;
    }
    // The running instance closes the connection once it has the message.
    char rest[64];
    while (waitFor(socket.fd, POLLIN, deadline)) {
        const ssize_t n = ::recv(socket.fd, rest, sizeof rest, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    return true;
}

void InstanceChannel::accept() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none left waiting
        }
        if (!peerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto* connection = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        auto received = std::make_shared<QByteArray>();
        connect(connection, &QSocketNotifier::activated, this,
                [this, connection, received] { read(connection, *received); });
    }
}

void InstanceChannel::read(QSocketNotifier* connection, QByteArray& received) {
    const int fd = int(connection->socket());
    bool ended = false;
    char chunk[kMaxHandOverBytes + 2];
    // A message longer than the limit never completes a line within it: no more is read.
    while (received.size() <= kMaxHandOverBytes && !received.contains('\n')) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            received.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    const qsizetype end = received.indexOf('\n');
    if (end < 0 && received.size() <= kMaxHandOverBytes && !ended) return;  // more to come
    finish(connection);
    if (end < 0) return;
    if (std::optional<QString> path = decodeHandOver(received.left(end + 1))) Q_EMIT pathHandedOver(*path);
}

void InstanceChannel::finish(QSocketNotifier* connection) {
    connection->setEnabled(false);
    ::close(int(connection->socket()));
    connection->deleteLater();
}

}  // namespace app
