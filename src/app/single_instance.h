// One running program per user: the first start listens on a local socket in the user's runtime
// folder; a later start hands its file over through that socket and ends. Only processes of the
// same user can connect (the folder and the socket are the user's alone, and each peer's user id
// is checked). Plain Unix-domain sockets: a network library would be loaded at every start for
// this alone.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class QSocketNotifier;

namespace app {

// The socket's path: the user's runtime folder (or, without one, the temporary folder with the
// user id in the name) and the name of string 24616.
QString instanceSocketPath();

// The path a second start hands over: one leading and one trailing double quote removed, then
// made absolute against the second start's own working folder. Empty for an empty argument.
QString secondInstancePath(const QString& argument, const QString& workingFolder);

// The hand-over message: the path in UTF-8 and a line feed. Paths longer than kMaxHandOverBytes
// cannot be handed over.
inline constexpr int kMaxHandOverBytes = 4096;
QByteArray encodeHandOver(const QString& path);
// The path of a complete message: empty, or absolute without NUL characters. None for anything
// else (too long, not UTF-8, relative, no line feed).
std::optional<QString> decodeHandOver(const QByteArray& message);

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    enum class Claim { First, Running, Failed };

    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Listens on `socketPath`. Running when another instance answers there; a socket that nobody
    // answers on is left over from an ended run and is taken over.
    Claim claim(const QString& socketPath);
    // Hands the path to the running instance; false when it could not be delivered.
    static bool handOver(const QString& socketPath, const QString& path, int timeoutMs = 3000);

Q_SIGNALS:
    void pathHandedOver(const QString& path);

private:
    void accept();
    void read(QSocketNotifier* connection, QByteArray& received);
    void finish(QSocketNotifier* connection);

    int m_listener = -1;
    QByteArray m_socketFile;  // removed when the channel goes
};

// True when the peer of a connected local socket runs as this process's user.
bool peerIsSameUser(int socket);

}  // namespace app
