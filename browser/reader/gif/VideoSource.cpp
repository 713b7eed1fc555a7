/*
 * Gives decoders one way to read, seek and test for the end over either memory or a C file. Each
 * source starts with one reference owned by its creator, and the last release closes the file and
 * frees it. Reads advance position, and a mark remembers where to return to.
 */
#include "browser/reader/gif/VideoSource.h"

#include <algorithm>
#include <cstring>

namespace browser {

VideoSource* VideoSourceCreate(const platform::Data& data) {
    auto* source = new VideoSource;
    source->kind = 0;
    source->data = std::make_shared<const platform::Data>(data);
    return source;
}

VideoSource* VideoSourceCreateWithFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    auto* source = new VideoSource;
    source->kind = 1;
    source->file = file;
    return source;
}

void VideoSourceRetain(VideoSource* source) {
    if (source) ++source->refCount;
}

void VideoSourceRelease(VideoSource* source) {
    if (!source || --source->refCount > 0) return;
    if (source->file) std::fclose(source->file);
    delete source;
}

// In memory the offset is stored unchecked, and VideoSourceRead returns 0 for one outside the
// data. For a file the position is read back, so it reflects where the stream really stands.
void VideoSourceSeek(VideoSource* source, std::int32_t offset) {
    if (source->kind == 0) {
        source->position = offset;
        return;
    }
    std::fseek(source->file, offset, SEEK_SET);
    source->position = static_cast<std::int32_t>(std::ftell(source->file));
    source->seekPending = false;
    source->atEnd = false;
}

std::int32_t VideoSourceRead(VideoSource* source, void* buffer, std::int32_t length) {
    if (length <= 0) return 0;
    // Counts the bytes asked for, not those delivered, so even a read that returns nothing makes
    // countedBytes positive.
    if (source->counting) source->countedBytes += length;
    std::int32_t count = 0;
    if (source->kind == 1) {
        if (source->seekPending) VideoSourceSeek(source, source->position);
        count = static_cast<std::int32_t>(std::fread(buffer, 1, static_cast<std::size_t>(length), source->file));
        if (count < length) source->atEnd = true;
    } else {
        // With 100 bytes, position 90 and a length of 20, available is 10: 10 bytes are copied,
        // and the next read returns 0.
        const std::int64_t available = static_cast<std::int64_t>(source->data->length()) - source->position;
        if (available <= 0 || source->position < 0) return 0;
        count = static_cast<std::int32_t>(std::min<std::int64_t>(length, available));
        std::memcpy(buffer, source->data->bytes() + source->position, static_cast<std::size_t>(count));
    }
    source->position += count;
    return count;
}

void VideoSourceBeginMark(VideoSource* source) {
    // A second call while counting keeps the first mark.
    if (source->counting) return;
    source->counting = true;
    source->countedBytes = 0;
    source->mark = source->position;
}

void VideoSourceClearMark(VideoSource* source) {
    source->counting = false;
    source->mark = 0;
    source->countedBytes = 0;
}

void VideoSourceRewindToMark(VideoSource* source) {
    VideoSourceSeek(source, source->mark);
    source->mark = source->position;
}

bool VideoSourceRewindIfGrowing(VideoSource* source) {
    if (!source->growing) return false;
    source->counting = false;
    VideoSourceSeek(source, source->mark);
    source->mark = source->position;
    return true;
}

bool VideoSourceReady(const VideoSource* source) { return !source->growing || source->countedBytes < 1; }

bool VideoSourceAtEnd(VideoSource* source) {
    if (source->kind == 1) {
        // A file reports its end only after a read came up short; reading exactly the last byte is
        // not enough. Memory reports it as soon as position reaches the length.
        if (!source->seekPending) return source->atEnd;
        VideoSourceSeek(source, source->position);
        return std::feof(source->file) != 0;
    }
    return source->position >= static_cast<std::int32_t>(source->data->length());
}

}  // namespace browser
