/*
 * Makes, frees and queues internal messages. The byte buffer is allocated once in MakeData; after
 * that only its pointer is copied, through Put and Get, so exactly one holder at a time may free
 * it.
 */
#include "p2p/net/dispatch/DataPool.h"

#include <cstring>

_DATA MakeData(const _KEY& key, uint8_t kind, uint8_t flag, const char* bytes, int32_t length) {
    _DATA message;
    message.ip = key.ip;
    message.port = key.port;
    message.id = key.id;
    message.kind = kind;
    message.flag = flag;
    // A negative length becomes 0, and the message then has no data.
    message.length = length > 0 ? length : 0;
    if (message.length > 0) {
        message.data = new char[static_cast<size_t>(message.length)];
        memcpy(message.data, bytes, static_cast<size_t>(message.length));
    }
    return message;
}

void FreeData(_DATA* message) {
    if (!message) return;
    delete[] message->data;
    message->data = nullptr;
}

CDataPool::~CDataPool() {
    for (_DATA& item : m_items) FreeData(&item);
}

int CDataPool::Get(_DATA* out, int32_t* length) {
    CEngineAutoLock guard(&m_lock);
    if (m_items.empty()) return 0;
    _DATA& front = m_items.front();
    if (out) {
        *out = front;
        if (length) *length = front.length;
        // Removing the entry frees nothing, as _DATA has no destructor: the pointer now in out
        // stays valid.
        m_items.pop_front();
        return 1;
    }
    if (front.length < 0) {
        if (length) *length = -1;
        FreeData(&front);
        m_items.pop_front();
        return 0;
    }
    if (length) *length = front.length;
    return 1;
}

int CDataPool::Put(_DATA* message) {
    if (!message) return 0;
    CEngineAutoLock guard(&m_lock);
    // Only the struct is copied, so the caller must not free the data afterwards.
    m_items.push_back(*message);
    return 1;
}

size_t CDataPool::Size() {
    CEngineAutoLock guard(&m_lock);
    return m_items.size();
}
