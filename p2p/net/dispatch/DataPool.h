#pragma once

// Internal messages and their queue. An internal message is a link's key, its kind, a flag and the
// message bytes: a 32-bit big-endian length, a type byte and the body, or a 68-byte handshake as it is.

#include <cstdint>
#include <deque>

#include "p2p/core/EngineLock.h"
#include "p2p/net/thread/Fragment.h"

// Link kinds.
enum LinkKind { LINK_TCP = 1, LINK_UDP = 2, LINK_TUDP = 3 };

struct _DATA {
    uint32_t ip = 0;
    uint16_t port = 0;
    uint16_t zero = 0;
    int32_t id = -1;
    int32_t length = 0;
    uint8_t kind = 0;
    uint8_t flag = 0;
    char* data = nullptr;  // new[]; the holder frees it with FreeData

    _KEY Key() const {
        _KEY key;
        key.ip = ip;
        key.port = port;
        key.id = id;
        return key;
    }
};

// A message with a heap copy of the bytes.
_DATA MakeData(const _KEY& key, uint8_t kind, uint8_t flag, const char* bytes, int32_t length);
void FreeData(_DATA* message);

// The queue of internal messages for the message pool's threads, under its own lock.
class CDataPool {
public:
    CDataPool() = default;
    virtual ~CDataPool();
    CDataPool(const CDataPool&) = delete;
    CDataPool& operator=(const CDataPool&) = delete;

    // With out: moves the oldest message to out (the caller frees its data) and answers 1. With a null out:
    // stores the oldest message's length and answers 1; a message with a negative length is dropped
    // (length -1, answer 0). 0 for an empty queue.
    virtual int Get(_DATA* out, int32_t* length);
    // The queue owns the message's data from now on.
    virtual int Put(_DATA* message);
    size_t Size();

private:
    CEngineLock m_lock;
    std::deque<_DATA> m_items;
};
