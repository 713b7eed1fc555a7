#pragma once
// A node whose first end-of-stream report waits until the test lets it go: the test can run a seek's flush
// while the node's thread stands between deciding that its input ended and marking it.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace playback_test {

template <class Node>
class HeldEndOfStream : public Node {
public:
    using Node::Node;

    int EndOfStream() override {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_entered) {
                m_entered = true;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_released; });
            }
        }
        return Node::EndOfStream();
    }
    // Whether the thread reached its first end report within five seconds.
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Runs a seek's flush as the graph runs it (every node's flush begins, then every node's flush ends)
    // while the first end report is held, then lets the report go. The flush waits for the node's turn to
    // finish, or (were the end marked outside the turn) has run by the time the report goes on.
    template <class Upstream>
    void SeekWhileTheEndIsHeld(Upstream& upstream) {
        auto flush = std::async(std::launch::async, [&] {
            upstream.BeginFlush();
            this->BeginFlush();
            upstream.EndFlush();
            this->EndFlush();
        });
        flush.wait_for(std::chrono::milliseconds(300));
        Release();
        flush.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

// A decoder so held; its thread is stopped before the holding part goes, since the thread calls into it.
template <class Decoder>
class HeldEndDecoder : public HeldEndOfStream<Decoder> {
public:
    using HeldEndOfStream<Decoder>::HeldEndOfStream;
    ~HeldEndDecoder() override { this->StopDecoding(); }
};

}  // namespace playback_test
