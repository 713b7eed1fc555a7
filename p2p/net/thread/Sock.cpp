/*
 * Holds what the socket classes share: ownership of the descriptor, the handover between open and
 * closed, and the posting of link events to the socket queue.
 */
#include "p2p/net/thread/Sock.h"

#include <unistd.h>

#include <cstdint>

#include "p2p/core/VexoEvent.h"
#include "p2p/net/thread/FragmentPool.h"

CSock::CSock(int descriptor) : m_sock(descriptor), m_timestamp(VexoGetTickCount()) {
    if (descriptor >= 0) VexoSetNonBlocking(descriptor);
}

CSock::~CSock() { CloseDescriptor(); }

void CSock::CloseDescriptor() {
    // The exchange gives the descriptor to one caller only, so a repeated call finds -1 and cannot
    // close a number the system has since reused.
    int fd = m_sock.exchange(-1);
    if (fd >= 0) VexoCloseSocket(fd);
}

int CSock::Close() {
    // From the state change on, the socket's thread may delete the socket at any time.
    int expected = SOCK_OPEN;
    if (m_state.compare_exchange_strong(expected, SOCK_CLOSED)) return 0;
    CloseDescriptor();
    return -1;
}

void CSock::Touch() { m_timestamp.store(VexoGetTickCount()); }

void CSock::Post(uint8_t event) {
    // The descriptor is the link id, so post before CloseDescriptor, or the event carries -1.
    CFragmentPool::Instance()->Push(m_addr.sin_addr.s_addr, m_addr.sin_port, m_sock.load(), event, nullptr, 0);
}

void CSock::NotifyConnect() { Post(FRAGMENT_CONNECTED); }

void CSock::NotifyUnvalid() { Post(FRAGMENT_DISCONNECTED); }
