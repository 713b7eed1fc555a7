/*
 * Turns each presented AVFrame into a tightly packed copy, hashes it and records the result for
 * other threads to read or wait on. The callback adapter casts its user data to IPictureRenderer,
 * so that exact base pointer must be registered. The getters return copies made under the mutex,
 * which stay valid while more pictures arrive.
 */
#include "playercore/Core/PictureRenderer.h"

#include <chrono>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

namespace ios_vexo_player {

void PresentToPictureRenderer(void* renderer, intptr_t picture) {
    if (!renderer || !picture) return;
    static_cast<IPictureRenderer*>(renderer)->PresentPicture(reinterpret_cast<const AVFrame*>(picture));
}

void CMemoryPictureRenderer::PresentPicture(const AVFrame* picture) {
    if (!picture || picture->width <= 0 || picture->height <= 0) return;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    // Alignment 1 removes row padding, so the digest depends on the pixels and not on the
    // decoder's line size.
    const int size = av_image_get_buffer_size(format, picture->width, picture->height, 1);
    if (size <= 0) return;
    Picture copy;
    copy.width = picture->width;
    copy.height = picture->height;
    copy.pixelFormat = picture->format;
    copy.pts = picture->pts;
    copy.bytes.resize(static_cast<size_t>(size));
    av_image_copy_to_buffer(copy.bytes.data(), size, picture->data, picture->linesize, format, picture->width,
                            picture->height, 1);
    uint8_t digest[16];
    av_md5_sum(digest, copy.bytes.data(), size);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest) {
        // The high four bits come first: byte 0xA7 adds "a", then "7".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    {
        // Copying and hashing are done before the lock is taken. The three updates share one lock,
        // so digest i and time stamp i belong to the same picture.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_digests.push_back(hex);
        m_timeStamps.push_back(copy.pts);
        m_last = std::move(copy);
    }
    m_changed.notify_all();
}

CMemoryPictureRenderer::Picture CMemoryPictureRenderer::LastPicture() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

std::vector<std::string> CMemoryPictureRenderer::Digests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_digests;
}

std::vector<int64_t> CMemoryPictureRenderer::TimeStamps() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeStamps;
}

size_t CMemoryPictureRenderer::Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_digests.size();
}

bool CMemoryPictureRenderer::WaitForCount(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before waiting, so a count already reached returns at once. Clear
    // sets the count back to zero.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_digests.size() >= count; });
}

void CMemoryPictureRenderer::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last = Picture();
    m_digests.clear();
    m_timeStamps.clear();
}

}  // namespace ios_vexo_player
