#pragma once
// The player's graph manager: builds the five-node playback graph from the node factory, owns the nodes
// and reports load, unload, play, pause and failures to the facade.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "playercore/Core/GraphManager.h"

namespace ios_vexo_player {

class CBufferingManager;

// 1 when a stream of width x height pixels at `bitRate` bit/s is heavy for the device class: the video
// decoder may then switch deblocking off when it falls far behind.
int HeavyStreamRule(int deviceClass, int width, int height, int bitRate);

class CPlayerGraphManager : public CGraphManager {
public:
    // *error gets -1 when the graph cannot be built (a node type is not registered or the graph refuses
    // a node or an edge), -3 without a buffering watcher, or the thread's creation error.
    CPlayerGraphManager(IDependency* owner, int* error, CSystemRefClock::TimeSource timeSource = nullptr);
    // Stops the graph thread, closes the graph on the calling thread (a last unload notification) and
    // deletes the nodes.
    ~CPlayerGraphManager() override;

    int Init(float systemVersion, int deviceClass);
    // Counts bytes received from the network and hands them to the buffering watcher.
    int AddReceivedBytes(int count);
    CBufferingManager* BufferingManager() const { return m_buffering.get(); }
    long long ReceivedBytes() const { return m_receivedBytes.load(); }
    CMediaObject* FindNode(const _GUID& id) const;

    float SystemVersion() const { return m_systemVersion.load(); }
    int DeviceClass() const { return m_deviceClass.load(); }

    // Marks one side's end; true for exactly one call per run to the end: the one that completes both
    // sides (an absent side counts as ended). Repeated or late ends of a finished run answer false.
    bool MarkAudioEnded();
    bool MarkVideoEnded();
    // Marks a side the media does not have (known at load); never finishes playback by itself.
    void MarkAudioAbsent();
    void MarkVideoAbsent();
    // Forgets every mark: a new load.
    void ClearEnded();
    // Forgets the ends but keeps the absent sides: a seek lets the streams run to their end again.
    void RearmEnded();

protected:
    void OnPreLoad(const Message& message) override;
    void OnConfigureStreams(const Message& message) override;
    void OnLoadDone(const Message& message) override;
    void OnBeforeUnload(const Message& message) override;
    void OnUnloaded(const Message& message) override;
    void OnBeforePlay(const Message& message) override;
    void OnAfterPlay(const Message& message) override;
    void OnBeforePause(const Message& message) override;
    void OnAfterPause(const Message& message) override;
    void OnSeekFlush(const Message& message) override;
    void OnFailure(const Message& message, int result) override;

private:
    bool BuildGraph();
    bool IsRemote() const;

    std::vector<CMediaObject*> m_nodes;
    std::unique_ptr<CBufferingManager> m_buffering;
    std::atomic<float> m_systemVersion{5.1f};
    std::atomic<int> m_deviceClass{0};
    std::atomic<long long> m_receivedBytes{0};
    // Written by the facade on the renderer threads and the audio output's thread, cleared on the graph
    // thread: each end is marked and the finish decided under one lock.
    bool SettleFinished();
    std::mutex m_endedLock;
    bool m_audioEnded = false;
    bool m_videoEnded = false;
    bool m_audioAbsent = false;
    bool m_videoAbsent = false;
    bool m_finished = false;
};

}  // namespace ios_vexo_player
