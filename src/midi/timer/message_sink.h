// Where the clock posts its numbered progress messages (0x506-0x510): the main window in the
// program, a queue in tests and offline renders. Posting is safe from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class QObject;

namespace midi {

struct PostedMessage {
    QObject* window = nullptr;
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void post(const PostedMessage& m) = 0;
};

// Posts to the window through the program's posted-message layer.
class WindowMessageSink final : public MessageSink {
public:
    void post(const PostedMessage& m) override;
};

class QueueMessageSink final : public MessageSink {
public:
    void post(const PostedMessage& m) override;
    // Takes everything posted so far, oldest first.
    std::vector<PostedMessage> takeAll();
    bool empty() const;

private:
    mutable std::mutex m_mutex;
    std::deque<PostedMessage> m_queue;
};

}  // namespace midi
