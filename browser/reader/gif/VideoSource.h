#pragma once
// A byte source for the frame producers, counted by hand: the bytes of a data object (kind 0) or an open
// file (kind 1), read from a position, with a mark where the frame being read began.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/Data.h"

namespace browser {

struct VideoSource {
    std::int32_t kind = 0;  // 0 data, 1 file
    std::shared_ptr<const platform::Data> data;
    std::FILE* file = nullptr;
    std::int32_t position = 0;
    std::int32_t mark = 0;
    bool seekPending = true;
    std::int32_t refCount = 1;
    bool growing = false;  // always false here: a frame that cannot be read completely is a failure
    bool atEnd = false;
    bool counting = false;
    std::int32_t countedBytes = 0;
};

// Kind 0 over a copy of the bytes.
VideoSource* VideoSourceCreate(const platform::Data& data);
// Kind 1 over the file at the path; null when it cannot be opened.
VideoSource* VideoSourceCreateWithFile(const std::string& path);
void VideoSourceRetain(VideoSource* source);
void VideoSourceRelease(VideoSource* source);
void VideoSourceSeek(VideoSource* source, std::int32_t offset);
std::int32_t VideoSourceRead(VideoSource* source, void* buffer, std::int32_t length);
void VideoSourceBeginMark(VideoSource* source);
void VideoSourceClearMark(VideoSource* source);
void VideoSourceRewindToMark(VideoSource* source);
bool VideoSourceRewindIfGrowing(VideoSource* source);
bool VideoSourceReady(const VideoSource* source);
bool VideoSourceAtEnd(VideoSource* source);

}  // namespace browser
