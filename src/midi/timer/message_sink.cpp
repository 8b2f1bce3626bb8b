/*
 * Delivers progress messages either straight to a window or into a locked queue that keeps posting
 * order until takeAll() empties it.
 */
#include "midi/timer/message_sink.h"

#include "platform/window_messages.h"

namespace midi {

void WindowMessageSink::post(const PostedMessage& m) {
    platform::postWindowMessage(m.window, m.id, m.wParam, m.lParam);
}

void QueueMessageSink::post(const PostedMessage& m) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(m);
}

std::vector<PostedMessage> QueueMessageSink::takeAll() {
    // Copying and clearing under one lock means that a message posted meanwhile is neither lost
    // nor returned twice.
    std::lock_guard lock(m_mutex);
    std::vector<PostedMessage> all(m_queue.begin(), m_queue.end());
    m_queue.clear();
    return all;
}

bool QueueMessageSink::empty() const {
    std::lock_guard lock(m_mutex);
    return m_queue.empty();
}

}  // namespace midi
