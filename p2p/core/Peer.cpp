#include "p2p/core/Peer.h"

#include <cstring>

CPeer::CPeer(const PeerKey& key, uint32_t address, uint16_t port, bool foundByTracker, bool overUdp,
             uint8_t connectionType, const uint8_t* peerId)
    : m_foundByTracker(foundByTracker),
      m_overUdp(overUdp),
      m_connectionType(connectionType),
      m_key(key),
      m_address(address),
      m_port(port) {
    if (peerId) memcpy(m_peerId, peerId, 20);
}

uint32_t CPeer::GetDownloadSpeed() const {
    int32_t sum = m_receivedWindow.load();
    return sum < 10 ? 0 : static_cast<uint32_t>(sum / 10);
}

uint32_t CPeer::GetUploadSpeed() const {
    int32_t sum = m_sentWindow.load();
    return sum < 10 ? 0 : static_cast<uint32_t>(sum / 10);
}

std::vector<uint8_t> CPeer::GetBitField() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hasBitField ? m_bitField : std::vector<uint8_t>();
}

bool CPeer::HasBitField() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hasBitField;
}

void CPeer::SetBitField(const uint8_t* bytes, uint32_t length) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bitField.assign(bytes, bytes + (bytes ? length : 0));
    m_hasBitField = bytes != nullptr;
}

void CPeer::SetHavePiece(uint32_t index) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hasBitField || index / 8 >= m_bitField.size()) return;
    m_bitField[index / 8] |= static_cast<uint8_t>(0x80u >> (index % 8));
}

void CPeer::SetPeerId(const uint8_t id[20]) {
    if (!id) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        memcpy(m_peerId, id, 20);
    }
    uint32_t version = 0;
    for (int i = 4; i <= 7; ++i) {
        if (id[i] < '0' || id[i] > '9') {
            version = 0;
            break;
        }
        version = version * 10 + static_cast<uint32_t>(id[i] - '0');
    }
    m_clientVersion.store(version);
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

void CPeer::AddDownloaded(int32_t n) {
    if (n > 0) {
        m_receivedTotal += static_cast<uint64_t>(n);
        m_timeoutCount.store(0);
    }
    m_receivedWindow += n;
}

void CPeer::AddUploaded(int32_t n) {
    if (n > 0) m_sentTotal += static_cast<uint64_t>(n);
    m_sentWindow += n;
}

int CPeer::InitEmptyBitField(uint32_t length) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hasBitField) return 0;
    m_status.store(2);
    m_bitField.assign(length, 0);
    m_hasBitField = true;
    return 1;
}

int CPeer::InitFullBitField(uint32_t length) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hasBitField) return 0;
    m_status.store(2);
    m_bitField.assign(length, 0xFF);
    m_hasBitField = true;
    return 1;
}

int CPeer::HasPiece(uint32_t index) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hasBitField || index / 8 >= m_bitField.size()) return 0;
    return (m_bitField[index / 8] & (0x80u >> (index % 8))) ? 1 : 0;
}

int CPeer::NeedsPiece(uint32_t index) const {
    if (m_status.load() != 2 || m_protocol.load() == 2) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hasBitField || index / 8 >= m_bitField.size()) return 0;
    return (m_bitField[index / 8] & (0x80u >> (index % 8))) ? 0 : 1;
}
