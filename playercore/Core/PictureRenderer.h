#pragma once
// Where presented pictures go. The client's render-event callback hands each picture to a renderer; the
// OpenGL ES renderers draw it, the memory renderer keeps it (headless runs and tests).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct AVFrame;

namespace ios_vexo_player {

class IPictureRenderer {
public:
    virtual ~IPictureRenderer() = default;
    // The picture is valid only during the call.
    virtual void PresentPicture(const AVFrame* picture) = 0;
};

// A render-event callback (VexoPlayerCallback) whose user data is an IPictureRenderer.
void PresentToPictureRenderer(void* renderer, intptr_t picture);

// Keeps the last picture, packed without row padding, and the MD5 (lower-case hex) and time stamp of
// every picture presented.
class CMemoryPictureRenderer : public IPictureRenderer {
public:
    struct Picture {
        int width = 0;
        int height = 0;
        int pixelFormat = -1;
        int64_t pts = 0;
        std::vector<uint8_t> bytes;
    };

    void PresentPicture(const AVFrame* picture) override;

    Picture LastPicture();
    std::vector<std::string> Digests();
    std::vector<int64_t> TimeStamps();
    size_t Count();
    // Waits until `count` pictures were presented or `timeoutMs` passed; whether they were.
    bool WaitForCount(size_t count, int timeoutMs);
    void Clear();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Picture m_last;
    std::vector<std::string> m_digests;
    std::vector<int64_t> m_timeStamps;
};

}  // namespace ios_vexo_player
