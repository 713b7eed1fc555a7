/*
 * Guards a message list with the queue's own lock, which callers can also hold to make several
 * calls one step, because it is recursive.
 */
#include "playercore/Core/MessageQueue.h"

namespace ios_vexo_player {

int CMessageQueue::Post(const Message& message) {
    CAutoLock lock(this);
    m_messages.push_back(message);
    return 0;
}

int CMessageQueue::Get(Message* out) {
    CAutoLock lock(this);
    // Get returns 0 even on an empty queue, so the type, not the result, tells whether a message
    // came.
    Message message;
    if (!m_messages.empty()) {
        message = m_messages.front();
        m_messages.pop_front();
    }
    if (out) *out = message;
    return 0;
}

int CMessageQueue::Count() {
    CAutoLock lock(this);
    return static_cast<int>(m_messages.size());
}

int CMessageQueue::Purge(int all) {
    CAutoLock lock(this);
    if (all)
        m_messages.clear();
    else
        m_messages.remove_if([](const Message& m) { return m.supersedable != 0; });
    return 0;
}

int CMessageQueue::PurgeExcept(int keepType) {
    CAutoLock lock(this);
    m_messages.remove_if([keepType](const Message& m) { return m.type != keepType; });
    return 0;
}

}  // namespace ios_vexo_player
