/*
 * Keeps what is known of one remote peer: its id, the pieces it has and how fast data moves. The
 * bit field and its presence flag change together under m_lock, which also covers the id, while
 * status, protocol and counters are atomics read without it. The protocol, derived from the id, in
 * turn decides whether NeedsPiece can answer 1 and how many requests RequestLimit allows.
 */
#include "p2p/core/Peer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "p2p/core/SpeedCounter.h"

CPeer::CPeer(const PeerKey& key, uint32_t address, uint16_t port, bool openedHere, uint8_t udpFlag,
             uint8_t linkKind, const uint8_t* peerId, bool accServer)
    : m_key(key),
      m_udpFlag(udpFlag),
      m_linkKind(linkKind),
      m_address(address),
      m_port(port),
      m_openedHere(openedHere),
      m_accServer(accServer) {
    memset(m_peerId, '0', sizeof(m_peerId));
    std::fill(std::begin(m_requestPiece), std::end(m_requestPiece), -1);
    std::fill(std::begin(m_requestBegin), std::end(m_requestBegin), -1);
    // Without an id SetPeerId does not run, so the protocol stays at its initial 2.
    if (peerId) SetPeerId(peerId);
}

uint32_t CPeer::GetDownloadSpeed() const { return CSpeedCounter::PerSecond(m_downloadCount.load()); }

uint32_t CPeer::GetUploadSpeed() const { return CSpeedCounter::PerSecond(m_uploadCount.load()); }

std::vector<uint8_t> CPeer::GetBitField() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // An empty result can also be a stored field of zero length; HasBitField tells the two apart.
    return m_hasBitField ? m_bitField : std::vector<uint8_t>();
}

void CPeer::CopyBitField(std::vector<uint8_t>& out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hasBitField) {
        out.assign(m_bitField.begin(), m_bitField.end());
    } else {
        out.clear();
    }
}

bool CPeer::CopyBitField(uint8_t* out, uint32_t size) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hasBitField || m_bitField.size() != size) return false;
    if (size) memcpy(out, m_bitField.data(), size);
    return true;
}

bool CPeer::HasBitField() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hasBitField;
}

uint32_t CPeer::GetBitFieldLength() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hasBitField ? static_cast<uint32_t>(m_bitField.size()) : 0;
}

void CPeer::SetBitField(const uint8_t* bytes, uint32_t length) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A null pointer drops the field: nothing is copied whatever length says, and the flag below
    // goes false.
    m_bitField.assign(bytes, bytes + (bytes ? length : 0));
    m_hasBitField = bytes != nullptr;
}

void CPeer::SetHavePiece(uint32_t index) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The field is not grown here: with 2 bytes stored, index 16 is ignored.
    if (!m_hasBitField || index / 8 >= m_bitField.size()) return;
    // Index 10 falls in byte 1 with the mask 0x80 >> 2 = 0x20.
    m_bitField[index / 8] |= static_cast<uint8_t>(0x80u >> (index % 8));
}

int CPeer::HasPiece(uint32_t index) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hasBitField || index / 8 >= m_bitField.size()) return 0;
    return (m_bitField[index / 8] & (0x80u >> (index % 8))) ? 1 : 0;
}

int CPeer::NeedsPiece(uint32_t index) const {
    if (m_status.load() != PEER_READY || m_protocol.load() == 2) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hasBitField) return 0;
    // A piece past the bit field is one the peer does not have.
    if (index / 8 >= m_bitField.size()) return 1;
    return (m_bitField[index / 8] & (0x80u >> (index % 8))) ? 0 : 1;
}

int CPeer::InitEmptyBitField(uint32_t length) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hasBitField) return 0;
    m_status.store(PEER_READY);
    m_bitField.assign(length, 0);
    m_hasBitField = true;
    return 1;
}

int CPeer::InitFullBitField(uint32_t length) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hasBitField) return 0;
    m_status.store(PEER_READY);
    // The spare bits of the last byte are set too. With 10 pieces in 2 bytes HasPiece(12) answers
    // 1, so callers must keep the index below the piece count.
    m_bitField.assign(length, 0xFF);
    m_hasBitField = true;
    return 1;
}

void CPeer::SetPeerId(const uint8_t id[20]) {
    if (!id) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        memcpy(m_peerId, id, 20);
    }
    uint32_t version = 0;
    // Bytes 4 to 7 are read as a decimal number: "0123" gives 123, and a single non-digit makes
    // the whole number 0.
    for (int i = 4; i <= 7; ++i) {
        if (id[i] < '0' || id[i] > '9') {
            version = 0;
            break;
        }
        version = version * 10 + static_cast<uint32_t>(id[i] - '0');
    }
    m_clientVersion.store(version);
    // A protocol already at 1 is kept even when the new id lacks the prefix. Three zeros right
    // after the first four bytes, as in "0001", mark a server.
    if (m_protocol.load() == 1 || memcmp(id, ENGINE_PEER_ID_PREFIX, 4) == 0) {
        m_protocol.store(1);
        m_server.store(memcmp(id + 4, "000", 3) == 0 ? 1 : 0);
    } else {
        m_protocol.store(2);
    }
}

void CPeer::GetPeerId(uint8_t out[20]) const {
    std::lock_guard<std::mutex> guard(m_lock);
    memcpy(out, m_peerId, 20);
}

int CPeer::IsIdTail(const uint8_t tail[12]) const {
    if (!tail) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    return memcmp(m_peerId + 8, tail, 12) == 0 ? 1 : 0;
}

void CPeer::AddDownloaded(int32_t n) {
    if (n > 0) {
        m_downloaded += static_cast<uint64_t>(n);
        m_timeoutCount.store(0);
    }
    m_downloadCount += n;
}

void CPeer::AddUploaded(int32_t n) {
    if (n > 0) m_uploaded += static_cast<uint64_t>(n);
    m_uploadCount += n;
}

int CPeer::RequestLimit() const {
    if (Protocol() != 2) return PEER_OWN_REQUEST_LIMIT;
    // The queue is counted in blocks of 16384 bytes: 819200 bytes per second over 2 seconds gives
    // 100. The product is taken in 64 bits so that a high rate cannot overflow it.
    uint64_t queue = static_cast<uint64_t>(GetDownloadSpeed()) * PEER_BT_QUEUE_SECONDS / 16384;
    if (queue < PEER_BT_REQUEST_MIN) return PEER_BT_REQUEST_MIN;
    return queue > PEER_BT_REQUEST_MAX ? PEER_BT_REQUEST_MAX : static_cast<int>(queue);
}
