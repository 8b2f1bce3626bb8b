// One running program per user: what a second start hands over and how the channel is claimed.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstring>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <thread>

#include "platform/file_names.h"
#include "support/golden.h"

namespace app {
namespace {

// Every argument is resolved against the sender's working directory /home/u/work. "../y.mid" is
// joined to it and the dot-dot collapsed, giving /home/u/y.mid, while absolute paths keep their
// place and an empty argument stays empty rather than becoming the directory itself.
TEST(SecondInstance, PathIsUnquotedAndMadeAbsoluteByTheSender) {
    struct Case {
        const char* argument;
        const char* expected;
    } cases[] = {
        {"\"/tmp/a b.enf\"", "/tmp/a b.enf"},
        {"\"scores/x.enf\"", "/home/u/work/scores/x.enf"},
        {"../y.mid", "/home/u/y.mid"},
        {"/abs/z.tif", "/abs/z.tif"},
        {"\"/tmp/only-leading.enf", "/tmp/only-leading.enf"},
        {"", ""},
        {"\"\"", "/home/u/work/\""},  // one leading quote goes; the rest is too short to lose another
    };
    for (const Case& c : cases) EXPECT_EQ(secondInstancePath(c.argument, "/home/u/work"), c.expected) << c.argument;
}

// Decoding has three outcomes: nullopt for a refused message, an empty string for a valid message
// that names no file, and a path otherwise. The overlong case holds kMaxHandOverBytes + 2 bytes,
// counting its slash and line end.
TEST(SecondInstance, OnlyWellFormedMessagesAreTaken) {
    struct Case {
        const char* name;
        // The message with the embedded NUL is built with its explicit length of 12. Without it
        // the array would end at the NUL, and the case would only repeat the one with no line end.
        QByteArray message;
        std::optional<QString> path;
    } cases[] = {
        {"absolute path", "/tmp/a b.enf\n", QString("/tmp/a b.enf")},
        {"nothing to open", "\n", QString()},
        {"relative path", "a.enf\n", std::nullopt},
        {"no line end", "/tmp/a.enf", std::nullopt},
        {"embedded NUL", QByteArray("/tmp/a\0.enf\n", 12), std::nullopt},
        {"two lines", "/tmp/a\n/tmp/b\n", std::nullopt},
        {"not UTF-8", "/tmp/\xff\xfe.enf\n", platform::fileNameFromBytes("/tmp/\xff\xfe.enf")},
        {"too long", "/" + QByteArray(kMaxHandOverBytes, 'a') + "\n", std::nullopt},
        {"UTF-8 name", "/tmp/\xc3\xa9t\xc3\xa9.enf\n", QString::fromUtf8("/tmp/\xc3\xa9t\xc3\xa9.enf")},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeHandOver(c.message), c.path) << c.name;
    // The round trip must give back the same bytes. In the second name the byte e9 stands alone,
    // which is not valid UTF-8, so a conversion through plain text would lose it.
    for (const char* name : {"/tmp/x.enf", "/tmp/\xe9t\xe9.enf"})
        EXPECT_EQ(platform::fileNameBytes(*decodeHandOver(encodeHandOver(platform::fileNameFromBytes(name)))), name);
}

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override { path = QString::fromStdString((testing_support::testTempDir() / "QuintaveraTEClass").string()); }
    QString path;
};

TEST_F(InstanceChannelTest, SecondStartHandsItsFileToTheFirst) {
    InstanceChannel first;
    ASSERT_EQ(first.claim(path), InstanceChannel::Claim::First);
    // Only the read and write bits of group and others are masked out and compared, so the owner's
    // own permissions are not checked here.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                                QFile::WriteGroup), QFile::Permissions());
    InstanceChannel second;
    EXPECT_EQ(second.claim(path), InstanceChannel::Claim::Running);

    QStringList received;
    QObject::connect(&first, &InstanceChannel::pathHandedOver, [&](const QString& p) { received << p; });
    bool delivered = false;
    // The hand-over runs on its own thread because the first channel receives through this
    // thread's event loop, which the loop below keeps turning for at most five seconds.
    std::thread sender([&] { delivered = InstanceChannel::handOver(path, "/tmp/a b.enf"); });
    QElapsedTimer t;
    t.start();
    while (received.isEmpty() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The join must come before delivered is read, since the sender thread writes it without any
    // other synchronisation.
    sender.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(received, QStringList{"/tmp/a b.enf"});
}

TEST_F(InstanceChannelTest, SocketLeftByAnEndedRunIsTakenOver) {
    // A socket file nobody listens on, as a crashed run leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    // The strict comparison leaves room for the terminating NUL, which the zeroed address already
    // supplies.
    ASSERT_LT(std::size_t(native.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, native.constData(), std::size_t(native.size()));
    // Binding creates the socket file, and closing the descriptor does not remove it, so the path
    // exists with no listener behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    InstanceChannel channel;
    // The existence of the file alone must not count as a running program, or one crash would
    // block every later start.
    EXPECT_EQ(channel.claim(path), InstanceChannel::Claim::First);
    EXPECT_FALSE(InstanceChannel::handOver(path + ".missing", "/tmp/x.enf", 200));
}

// Sends raw bytes to the channel at `path` from a socket of this process and closes it.
void sendRaw(const QString& path, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    std::memcpy(addr.sun_path, native.constData(), std::size_t(native.size()));
    // The kernel completes a connection to a listening local socket through its backlog, so this
    // succeeds before the channel has processed any event.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    for (qsizetype sent = 0; sent < bytes.size();) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;  // the channel closed its end on an overlong message
        sent += n;
    }
    ::close(fd);
}

TEST_F(InstanceChannelTest, BadMessagesAreDroppedLaterOnesArrive) {
    // The list is declared outside the block because the connected lambda refers to it, and the
    // channel must be destroyed before the check that its socket file is gone.
    QStringList received;
    {
        InstanceChannel channel;
        ASSERT_EQ(channel.claim(path), InstanceChannel::Claim::First);
        QObject::connect(&channel, &InstanceChannel::pathHandedOver, [&](const QString& p) { received << p; });
        sendRaw(path, {});                                                 // closed before a word
        sendRaw(path, "/tmp/cut");                                         // closed within the line
        sendRaw(path, "/" + QByteArray(2 * kMaxHandOverBytes, 'a') + "\n");  // longer than a message may be
        sendRaw(path, "/tmp/first.enf\n/tmp/second.enf\n");               // only the first line counts
        std::thread sender([&] { InstanceChannel::handOver(path, "/tmp/last.enf"); });
        QElapsedTimer t;
        t.start();
        while (received.size() < 2 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        sender.join();
        // One more round of events lets an unwanted third path show up before the list is
        // compared.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(received, (QStringList{"/tmp/first.enf", "/tmp/last.enf"}));
    EXPECT_FALSE(QFileInfo::exists(path)) << "the socket file outlived its channel";
}

}  // namespace
}  // namespace app
