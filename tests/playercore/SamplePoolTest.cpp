/*
 * Exercises the bounded queues that pass samples and pictures from a filling side to a using side:
 * first the bare ring of slots, then the pools whose samples remember the slot they came from. The
 * filler calls GetFree and then Put, the user GetFilled and then Release, and both ends must keep
 * first-in, first-out order. Calls out of order, or with a sample from elsewhere, are expected to
 * fail and leave the queue as it was. The later tests cover what the frame and PCM pools add: a
 * frame tied to each slot, a count of queued bytes and one aligned memory block.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <set>
#include <thread>

#include "playercore/Core/Frame.h"
#include "playercore/Core/FramePool.h"
#include "playercore/Core/MemRing.h"
#include "playercore/Core/PcmPool.h"
#include "playercore/Core/SamplePool.h"

namespace {

using namespace ios_vexo_player;

TEST(MemRing, CommitFillsAndConsumesInOrder) {
    CMemRing ring;
    ASSERT_EQ(ring.Init(8, 3), 0);
    EXPECT_EQ(ring.ReadSlot(), nullptr);
    MemRingSlot* first = ring.WriteSlot();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->size, 8);
    // Commit serves both ends of the ring, and the slot passed in decides which. Given the next
    // slot to fill, it queues it; given the oldest filled slot, it consumes it. The same pointer
    // therefore raises the count here and lowers it from 2 to 1 further down.
    EXPECT_EQ(ring.Commit(first), 0);
    MemRingSlot* second = ring.WriteSlot();
    EXPECT_EQ(ring.Commit(second), 0);
    EXPECT_EQ(ring.Count(), 2);
    // Neither the next slot to fill nor the oldest: refused.
    EXPECT_EQ(ring.Commit(second), -1);
    EXPECT_EQ(ring.ReadSlot(), first);
    EXPECT_EQ(ring.Commit(first), 0);
    EXPECT_EQ(ring.Count(), 1);
    EXPECT_EQ(ring.Init(0, 3), -1);
}

TEST(MemRing, CommitOnAFullRingConsumesTheOldest) {
    CMemRing ring;
    ASSERT_EQ(ring.Init(4, 2), 0);
    MemRingSlot* a = ring.WriteSlot();
    ring.Commit(a);
    MemRingSlot* b = ring.WriteSlot();
    ring.Commit(b);
    // With both slots filled, the next one to write would be `a` again, which is still queued, so
    // there is nothing to hand out.
    EXPECT_EQ(ring.WriteSlot(), nullptr);
    EXPECT_EQ(ring.Count(), 2);
    // Any descriptor, even the newest, consumes the oldest.
    EXPECT_EQ(ring.Commit(b), 0);
    EXPECT_EQ(ring.Count(), 1);
    // Although `b` was passed in, it was `a` that left the ring: `b` is now the oldest filled slot
    // and `a` the next free one.
    EXPECT_EQ(ring.ReadSlot(), b);
    EXPECT_EQ(ring.WriteSlot(), a);
}

TEST(SamplePool, CapacityOneRing) {
    CSamplePool pool;
    SamplePoolProperties props{32, 1, 7};
    SamplePoolProperties actual;
    ASSERT_EQ(pool.SetProperties(&props, &actual), 0);
    EXPECT_EQ(actual.extra, 7);
    CMediaSample sample;
    ASSERT_EQ(pool.GetFree(&sample), 0);
    EXPECT_EQ(sample.bufferSize, 32);
    EXPECT_EQ(sample.kind, SAMPLE_UNSET);
    EXPECT_EQ(sample.timeStamp, -1);
    sample.dataLength = 3;
    ASSERT_EQ(pool.Put(sample), 0);
    CMediaSample other;
    EXPECT_EQ(pool.GetFree(&other), PLAYER_NOT_NOW);
    // On a bare full ring, committing this slot would consume it. Put has to refuse instead, and
    // the GetFilled below shows that the sample is still queued.
    EXPECT_EQ(pool.Put(sample), -1) << "a full pool takes no sample";
    ASSERT_EQ(pool.GetFilled(&other), 0);
    EXPECT_EQ(other.dataLength, 3);
    EXPECT_EQ(pool.Release(other), 0);
    EXPECT_EQ(pool.GetFilled(&other), PLAYER_NOT_NOW);
    ASSERT_EQ(pool.GetFree(&other), 0);
    EXPECT_EQ(other.ringSlot, sample.ringSlot) << "the same slot is free again";
}

TEST(SamplePool, OutOfOrderPutAndReleaseAreRefused) {
    CSamplePool pool;
    // Four slots for three samples leave one free, so the refusals below come from the order of
    // the calls and not from a full pool.
    SamplePoolProperties props{16, 4, 0};
    ASSERT_EQ(pool.SetProperties(&props, nullptr), 0);
    CMediaSample samples[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pool.GetFree(&samples[i]), 0);
        samples[i].timeStamp = 100 + i;
        ASSERT_EQ(pool.Put(samples[i]), 0);
    }
    EXPECT_EQ(pool.Release(samples[2]), -1) << "newest while older ones are queued";
    EXPECT_EQ(pool.Count(), 3);
    CMediaSample stale = samples[0];
    EXPECT_EQ(pool.Put(stale), -1) << "a filled sample is not the next free one";
    // A default-constructed sample belongs to no slot, and each of the three calls that need one
    // must return -1 for it.
    CMediaSample noSlot;
    EXPECT_EQ(pool.Put(noSlot), -1);
    EXPECT_EQ(pool.Release(noSlot), -1);
    EXPECT_EQ(pool.Update(noSlot), -1);

    // First in, first out; Update keeps a partly used head in place.
    CMediaSample head;
    ASSERT_EQ(pool.GetFilled(&head), 0);
    EXPECT_EQ(head.timeStamp, 100);
    head.cursor += 5;
    head.dataLength = 9;
    // GetFilled does not remove the head, so a user that has taken only part of a sample stores
    // its new cursor and length with Update and finds them again on the next GetFilled.
    ASSERT_EQ(pool.Update(head), 0);
    CMediaSample again;
    ASSERT_EQ(pool.GetFilled(&again), 0);
    EXPECT_EQ(again.cursor, head.cursor);
    EXPECT_EQ(again.dataLength, 9);
    pool.ReleaseAll();
    EXPECT_EQ(pool.Count(), 0);
}

TEST(SamplePool, SamplesOwnDistinctBuffersAndForeignSamplesAreRefused) {
    CSamplePool pool;
    CSamplePool otherPool;
    SamplePoolProperties props{64, 3, 0};
    ASSERT_EQ(pool.SetProperties(&props, nullptr), 0);
    ASSERT_EQ(otherPool.SetProperties(&props, nullptr), 0);
    std::set<uint8_t*> payloads;
    CMediaSample sample;
    // Runs until the pool is full. Three distinct addresses in the set then mean that no two slots
    // share a buffer.
    while (pool.GetFree(&sample) == 0) {
        payloads.insert(sample.payload);
        EXPECT_EQ(sample.cursor, sample.payload);
        ASSERT_EQ(pool.Put(sample), 0);
    }
    EXPECT_EQ(payloads.size(), 3u);
    CMediaSample foreign;
    ASSERT_EQ(otherPool.GetFree(&foreign), 0);
    EXPECT_EQ(pool.Update(foreign), -1);
    // The pool is full here, the state in which a bare ring's Commit consumes its oldest slot for
    // any descriptor. Release must therefore check that the sample is its own, or a stranger would
    // push out a queued one.
    EXPECT_EQ(pool.Release(foreign), -1);
}

TEST(SamplePool, BadPropertiesAreRefused) {
    CSamplePool pool;
    SamplePoolProperties zero{16, 0, 0};
    // 64 buffers of 2^30 bytes come to 2^36, which does not fit in a 32-bit int, so the total size
    // has to be checked without overflowing.
    SamplePoolProperties huge{1 << 30, 64, 0};
    EXPECT_EQ(pool.SetProperties(&zero, nullptr), -1);
    EXPECT_EQ(pool.SetProperties(&huge, nullptr), -1);
    EXPECT_EQ(pool.SetProperties(nullptr, nullptr), -1);
    CMediaSample sample;
    // After refused properties the pool has no slots, and GetFree reports that as "not now", just
    // as it does for a full pool.
    EXPECT_EQ(pool.GetFree(&sample), PLAYER_NOT_NOW);
}

TEST(SamplePool, OneProducerOneConsumerKeepOrder) {
    CSamplePool pool;
    SamplePoolProperties props{8, 4, 0};
    ASSERT_EQ(pool.SetProperties(&props, nullptr), 0);
    constexpr int kCount = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kCount;) {
            CMediaSample sample;
            // The pool does not block, so each side yields and tries again. `i` moves on only
            // after a successful Put, so a full pool delays a number but does not skip it.
            if (pool.GetFree(&sample) != 0) {
                std::this_thread::yield();
                continue;
            }
            sample.timeStamp = i;
            // The byte shows that the buffer's contents travel with the descriptor. It wraps at
            // 256, so 300 is stored as 44, and the consumer applies the same cast before
            // comparing.
            sample.payload[0] = static_cast<uint8_t>(i);
            ASSERT_EQ(pool.Put(sample), 0);
            ++i;
        }
    });
    int expected = 0;
    while (expected < kCount) {
        CMediaSample sample;
        if (pool.GetFilled(&sample) != 0) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(sample.timeStamp, expected);
        ASSERT_EQ(sample.payload[0], static_cast<uint8_t>(expected));
        ASSERT_EQ(pool.Release(sample), 0);
        ++expected;
    }
    producer.join();
}

TEST(FramePool, YieldsExactlySixPicturesEachWithItsFrame) {
    CFramePool pool;
    std::set<void*> frames;
    CMediaSample sample;
    int count = 0;
    while (pool.GetFree(&sample) == 0) {
        EXPECT_EQ(sample.kind, SAMPLE_PICTURE);
        frames.insert(sample.codecContext);
        // In this pool codecContext points to the CFrame that belongs to the slot; the set checks
        // that no two slots share one.
        auto* frame = static_cast<CFrame*>(sample.codecContext);
        frame->presentable = 1;
        frame->width = 10;
        ASSERT_EQ(pool.Put(sample), 0);
        ++count;
    }
    EXPECT_EQ(count, 6);
    EXPECT_EQ(frames.size(), 6u);
    // Reset empties the queue and clears `presentable` but leaves the width at 10. ResetAll,
    // further down, also sets the width back to 0.
    pool.Reset();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.FrameAt(0)->presentable, 0);
    EXPECT_EQ(pool.FrameAt(0)->width, 10) << "Reset keeps the picture size";
    pool.ResetAll();
    EXPECT_EQ(pool.FrameAt(0)->width, 0);
}

TEST(Frame, AllocReallocAndFree) {
    CFrame frame;
    EXPECT_EQ(frame.Alloc(0, 10), -1);
    ASSERT_EQ(frame.Alloc(64, 48), 0);
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.Picture()->width, 64);
    EXPECT_NE(frame.Picture()->data[0], nullptr);
    EXPECT_GE(frame.Picture()->linesize[0], 64);
    ASSERT_EQ(frame.Realloc(32, 16, AV_PIX_FMT_RGB565LE), 0);
    EXPECT_EQ(frame.Picture()->format, AV_PIX_FMT_RGB565LE);
    // RGB565 takes two bytes a pixel, so a row of 32 pixels needs at least 64 bytes. The check
    // allows more because rows may be padded for alignment.
    EXPECT_GE(frame.Picture()->linesize[0], 64);
    frame.Free();
    EXPECT_EQ(frame.Picture()->data[0], nullptr);
    // A second Free on an already empty frame must do no harm.
    frame.Free();
}

TEST(PcmPool, CountsQueuedBytes) {
    CPcmPool pool;
    CMediaSample a;
    ASSERT_EQ(pool.GetFree(&a), 0);
    EXPECT_EQ(a.kind, SAMPLE_AUDIO);
    EXPECT_EQ(a.bufferSize, CPcmPool::kBufferSize);
    a.dataLength = 1000;
    ASSERT_EQ(pool.Put(a), 0);
    CMediaSample b;
    ASSERT_EQ(pool.GetFree(&b), 0);
    EXPECT_EQ(b.payload, a.payload + CPcmPool::kBufferSize);
    b.dataLength = 500;
    ASSERT_EQ(pool.Put(b), 0);
    // Consume lowers only the byte count: 1000 + 500 - 300 = 1200. Both samples stay in the ring,
    // since releasing slots is a separate step.
    pool.Consume(300);
    EXPECT_EQ(pool.Count(), 1200);
    EXPECT_EQ(pool.RingCount(), 2);
    pool.ResetAll();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.RingCount(), 0);
}

TEST(PcmPool, ThirtyBuffersInOneAlignedBlock) {
    CPcmPool pool;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.Block()) % 16, 0u);
    int count = 0;
    CMediaSample sample;
    while (pool.GetFree(&sample) == 0) {
        EXPECT_EQ(sample.payload, pool.Block() + static_cast<size_t>(count) * CPcmPool::kBufferSize);
        sample.payload[CPcmPool::kBufferSize - 1] = 1;  // the whole buffer is inside the block
        ASSERT_EQ(pool.Put(sample), 0);
        ++count;
    }
    EXPECT_EQ(count, 30);
}

TEST(PcmPool, AlignedAllocationsForEveryOffset) {
    // Freeing through the stored advance releases the whole underlying allocation (checked by ASan).
    for (size_t size : {1u, 15u, 16u, 17u, 4096u}) {
        uint8_t* block = CPcmPool::AllocAligned16(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_GE(block[-1], 1);
        // The byte in front of the block stores how far the block was moved up from the start of
        // the allocation. It can't be 0, because that byte itself needs room: an allocation that
        // is already aligned moves up by a full 16.
        EXPECT_LE(block[-1], 16);
        // Writing the last byte makes a block that was allocated too short visible to ASan.
        block[size - 1] = 0xAB;
        CPcmPool::FreeAligned16(block);
    }
    CPcmPool::FreeAligned16(nullptr);
}

}  // namespace
