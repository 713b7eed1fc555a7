/*
 * Manages the pixel planes behind one AVFrame: the constructor creates the frame struct, Alloc and
 * Realloc attach a block of planes to it, and Free detaches that block while the struct stays for
 * reuse.
 */
#include "playercore/Core/Frame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

namespace ios_vexo_player {

CFrame::CFrame(IDependency* owner)
    : CDependencyObject(owner), pixelFormat(AV_PIX_FMT_YUV420P), m_picture(av_frame_alloc()) {}

CFrame::~CFrame() {
    Free();
    av_frame_free(&m_picture);
}

void CFrame::Free() {
    if (!m_picture) return;
    // av_image_alloc puts all planes in one block that starts at data[0]. The unref below clears
    // that pointer without freeing the block, so the block has to go first.
    if (m_ownsPlanes) av_freep(&m_picture->data[0]);
    m_ownsPlanes = false;
    av_frame_unref(m_picture);
}

int CFrame::Realloc(int32_t w, int32_t h, int32_t format) {
    pixelFormat = format;
    Free();
    return Alloc(w, h);
}

int CFrame::Alloc(int32_t w, int32_t h) {
    if (!m_picture || w <= 0 || h <= 0) return PLAYER_FAILED;
    Free();
    if (av_image_alloc(m_picture->data, m_picture->linesize, w, h, static_cast<AVPixelFormat>(pixelFormat), 16) < 0) {
        av_frame_unref(m_picture);
        return PLAYER_FAILED;
    }
    m_ownsPlanes = true;
    m_picture->width = width = w;
    m_picture->height = height = h;
    m_picture->format = pixelFormat;
    return 0;
}

}  // namespace ios_vexo_player
