/*
 * Lends out samples whose payload holds a pointer to an AVPacket, not the packet data. The packets
 * are allocated once and reused; m_packets keeps them for the destructor to free.
 */
#include "playercore/Core/PacketPool.h"

#include <cstring>

extern "C" {
#include <libavcodec/packet.h>
}

namespace ios_vexo_player {

CPacketPool::CPacketPool(IDependency* owner) : CSamplePool(owner) {
    SamplePoolProperties props{static_cast<int32_t>(sizeof(AVPacket*)), kCapacity, 0};
    if (SetProperties(&props, nullptr) != 0) return;
    CMediaSample sample;
    // Takes the free slots in turn to store a packet pointer in each, and only afterwards does
    // ReleaseAll return them; releasing inside the loop could hand out the same slot again.
    for (int i = 0; i < kCapacity && GetFree(&sample) == 0; ++i) {
        AVPacket* packet = av_packet_alloc();
        m_packets.push_back(packet);
        std::memcpy(sample.payload, &packet, sizeof(packet));
        sample.kind = SAMPLE_PACKET;
        Put(sample);
    }
    ReleaseAll();
}

CPacketPool::~CPacketPool() {
    for (AVPacket* packet : m_packets) av_packet_free(&packet);
}

AVPacket* CPacketPool::PacketOf(const CMediaSample& sample) {
    if (!sample.payload) return nullptr;
    AVPacket* packet = nullptr;
    std::memcpy(&packet, sample.payload, sizeof(packet));
    return packet;
}

void CPacketPool::Drain() { DropOldest(kCapacity); }

int CPacketPool::DropOldest(int count) {
    int dropped = 0;
    CMediaSample sample;
    while (dropped < count && GetFilled(&sample) == 0) {
        // Unref drops the packet's data but keeps the AVPacket itself, which the slot needs for
        // its next use.
        if (AVPacket* packet = PacketOf(sample)) av_packet_unref(packet);
        if (Release(sample) != 0) break;
        ++dropped;
    }
    return dropped;
}

}  // namespace ios_vexo_player
