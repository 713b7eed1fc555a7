#pragma once
// A queue of compressed packets between the demuxer and one decoder. Each sample's buffer holds a
// pointer to a packet record of its own, allocated once; a queued packet owns a reference to its payload,
// and whoever drops a sample unreferences it.
#include <vector>

#include "playercore/Core/SamplePool.h"

struct AVPacket;

namespace ios_vexo_player {

class CPacketPool : public CSamplePool {
public:
    static constexpr int kCapacity = 360;

    explicit CPacketPool(IDependency* owner = nullptr);
    ~CPacketPool() override;

    // The packet record carried by a sample of this pool.
    static AVPacket* PacketOf(const CMediaSample& sample);
    // Unreferences every queued packet and releases its sample.
    void Drain();
    // Drops up to `count` of the oldest packets; the number dropped.
    int DropOldest(int count);
    int Capacity() const { return kCapacity; }

private:
    std::vector<AVPacket*> m_packets;
};

}  // namespace ios_vexo_player
