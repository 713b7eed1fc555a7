#pragma once
// A player delegate that records what it is told, for the player object's tests.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vexo/player/VXFFmpegPlayerDelegate.h"

class RecordingDelegate : public vexo::VXFFmpegPlayerDelegate {
public:
    explicit RecordingDelegate(bool takesFrames = true) : m_takesFrames(takesFrames) {}

    void setPrepareTexture(uint32_t tw, uint32_t th, uint32_t fw, uint32_t fh) override {
        record("setPrepareTexture " + std::to_string(tw) + " " + std::to_string(th) + " " +
               std::to_string(fw) + " " + std::to_string(fh));
    }
    bool respondsToRefreshWithVideoFrameBufferData() const override { return m_takesFrames; }
    void refreshWithVideoFrameBufferData(const AVFrame*) override { record("frame"); }
    void playbackDidFinish() override { record("playbackDidFinish"); }
    void notifySeekPos(int64_t position) override { record("notifySeekPos " + std::to_string(position)); }
    void notifyReadIndex(int64_t position) override { record("notifyReadIndex " + std::to_string(position)); }
    void encounterError(const vexo::_EMSG* message) override {
        record("encounterError " + std::to_string(message->code) +
               (message->reserved1 || message->reserved2 ? " with pointers" : ""));
    }
    void waitNetworkData(void*) override { record("waitNetworkData"); }
    void updateBufferingProgress(const int32_t* percent) override {
        record("updateBufferingProgress " + std::to_string(*percent));
    }
    void resumeFromWaitNetworkData(void*) override { record("resumeFromWaitNetworkData"); }
    void loadFinished(void*) override { record("loadFinished"); }
    void closeFinished(void*) override { record("closeFinished"); }
    void getDownloadSpeed(int32_t* speed) override {
        record("getDownloadSpeed");
        *speed = 321;
    }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    int count(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_lock);
        int n = 0;
        for (const auto& c : m_calls) n += c == call;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.clear();
    }

private:
    void record(std::string call) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    bool m_takesFrames;
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};
