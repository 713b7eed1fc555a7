/*
 * Declares the client interface, the captured picture record and the class that joins the client
 * to the graph. CVexoPlayer owns the graph and borrows the node pointers from it, so those are
 * valid only while the graph lives. Client calls go down through the graph or the nodes, and
 * notifications come back through Notify to the registered callbacks. Pause and Notify meet at
 * m_pauseAck, and the callback table has its own lock.
 */
#pragma once
// The process-wide facade of the player core: forwards the client's requests to the graph manager as
// messages, turns the graph's notifications into client events and answers parameter queries.
#include <cstdint>
#include <map>
#include <memory>

#include "playercore/Core/DependencyObject.h"
#include "playercore/Core/Event.h"
#include "playercore/Core/Lock.h"
#include "playercore/Core/ReferenceClock.h"

namespace ios_vexo_player {

// Forward declarations suffice because the constructor and destructor, which need the complete
// graph type for m_graph, are defined in the source file.
class CPlayerGraphManager;
class IFFmpegDemuxer;
class IFFmpegVideoDecoder;
class IFFmpegAudioDecoder;
class IVideoRenderer;
class IAudioRenderer;

class IVexoPlayer {
public:
    // A result of 0 means queued, not loaded; the outcome arrives later as an event.
    virtual int Open(const char* url, double startSeconds, char remote) = 0;
    virtual int Close() = 0;
    virtual int Play() = 0;
    virtual int Seek(double seconds) = 0;
    // Returns after the graph has handled the pause.
    virtual int Pause() = 0;
    virtual int Refresh() = 0;
    virtual int StartPreview(const char* url, double position, int32_t frameCount) = 0;
    virtual int StopPreview() = 0;
    virtual int SetParameter(int32_t id, void* value) = 0;
    // The type behind out depends on id, and out stays unwritten when no value is available.
    virtual int GetParameter(int32_t id, void* out) = 0;
    virtual int RegisterCallback(int32_t eventId, VexoPlayerCallback callback, void* userData, intptr_t reserved) = 0;
    virtual int GetCallback(int32_t eventId, VexoPlayerCallback* callback, void** userData, intptr_t* reserved) = 0;
    virtual int AudioService(int32_t command, int32_t a, int32_t ignored, intptr_t b, int32_t* p) = 0;
    // Pauses first and starts playback again on success; any failure after the pause leaves the
    // player paused.
    virtual int SwitchAudioTrack(int32_t index) = 0;
    virtual int SetOpenGLVersion(int32_t version) = 0;
    virtual int Init(float systemVersion, int32_t deviceClass) = 0;
    virtual int AddReceivedBytes(int32_t count) = 0;
    virtual ~IVexoPlayer() = default;
};

// Picture description handed with PLAYER_EVENT_FRAME_CAPTURED.
struct CapturedFrame {
    int32_t width;
    int32_t height;
    // Bytes from one row to the next, taken from the frame's linesize; rows may be padded, so it
    // can't be worked out from the width.
    int32_t stride;
    int32_t pixelFormat;
    // Borrowed from the decoded frame and not to be freed by the client.
    void* plane;
};

class CVexoPlayer : public IVexoPlayer, public IDependency, public CDependencyObject {
public:
    // *error gets a non-zero value when the graph could not be built or its thread not started.
    explicit CVexoPlayer(int* error, CSystemRefClock::TimeSource timeSource = nullptr);
    ~CVexoPlayer() override;

    int Open(const char* url, double startSeconds, char remote) override;
    int Close() override;
    int Play() override;
    int Seek(double seconds) override;
    int Pause() override;
    int Refresh() override;
    int StartPreview(const char* url, double position, int32_t frameCount) override;
    int StopPreview() override;
    int SetParameter(int32_t id, void* value) override;
    int GetParameter(int32_t id, void* out) override;
    int RegisterCallback(int32_t eventId, VexoPlayerCallback callback, void* userData, intptr_t reserved) override;
    int GetCallback(int32_t eventId, VexoPlayerCallback* callback, void** userData, intptr_t* reserved) override;
    int AudioService(int32_t command, int32_t a, int32_t ignored, intptr_t b, int32_t* p) override;
    int SwitchAudioTrack(int32_t index) override;
    int SetOpenGLVersion(int32_t version) override;
    int Init(float systemVersion, int32_t deviceClass) override;
    int AddReceivedBytes(int32_t count) override;

    using CDependencyObject::Notify;
    int Notify(void* sender, unsigned type, unsigned long a, unsigned long b, void* c) override;
    CallbackData GetCallbackData(int eventId) override;
    int FilterEvent(unsigned type, unsigned long a, unsigned long b, void* c) override;

    CPlayerGraphManager* GraphManager() const { return m_graph.get(); }
    int RefreshRequests() const { return m_refreshRequests; }

private:
    void Raise(int eventId, intptr_t data);
    void PostMessage(int type, int supersedable, int param1 = 0, int param2 = 0);

    // Set by Notify on NOTIFY_PAUSED and waited for in Pause.
    CEvent m_pauseAck;
    CLock m_callbacksLock;
    // Keyed by event id and guarded by m_callbacksLock; a lookup may add an empty entry.
    std::map<int, CallbackData> m_callbacks;
    std::unique_ptr<CPlayerGraphManager> m_graph;
    // This and the next four pointers belong to nodes of m_graph: never delete them here, and test
    // them for null before use.
    IFFmpegDemuxer* m_demuxer = nullptr;
    IFFmpegVideoDecoder* m_videoDecoder = nullptr;
    IFFmpegAudioDecoder* m_audioDecoder = nullptr;
    IVideoRenderer* m_videoRenderer = nullptr;
    IAudioRenderer* m_audioRenderer = nullptr;
    int m_refreshRequests = 0;
};

}  // namespace ios_vexo_player
