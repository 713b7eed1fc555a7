/*
 * Opens a file or address with FFmpeg's libavformat and reports its duration, tags and the main
 * facts of its first picture and sound streams. A failure comes back as a text in the result's
 * `error`, with `ok` left unset. Format options can be registered per address beforehand in a
 * table guarded by a mutex; the shorter probe looks them up and passes them to the longer one,
 * which does the work. One deadline covers both opening and scanning the streams.
 */
#include "platform/media/MediaProbe.h"

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cctype>
#include <chrono>

#include "platform/base/AsciiText.h"
#include "platform/base/URL.h"

namespace platform {
namespace {

struct Deadline {
    std::chrono::steady_clock::time_point end;
};

// libavformat calls this during blocking work; a nonzero answer makes it give up with an error.
int interruptCallback(void* opaque) {
    auto* deadline = static_cast<Deadline*>(opaque);
    return std::chrono::steady_clock::now() > deadline->end ? 1 : 0;
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

namespace {
struct AddressOptions {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, std::string>> byAddress;
};
AddressOptions& addressOptions() {
    static AddressOptions options;
    return options;
}
}  // namespace

// Replaces all options stored for the address rather than merging them; an empty map removes the
// entry.
void MediaProbe::setFormatOptionsForAddress(const std::string& address,
                                            const std::map<std::string, std::string>& formatOptions) {
    auto& table = addressOptions();
    std::lock_guard lock(table.mutex);
    if (formatOptions.empty())
        table.byAddress.erase(address);
    else
        table.byAddress[address] = formatOptions;
}

// Returns a copy made under the lock, so the caller can use it while other threads change the
// table.
std::map<std::string, std::string> MediaProbe::formatOptionsForAddress(const std::string& address) {
    auto& table = addressOptions();
    std::lock_guard lock(table.mutex);
    auto it = table.byAddress.find(address);
    return it == table.byAddress.end() ? std::map<std::string, std::string>{} : it->second;
}

MediaInfo MediaProbe::probe(const std::string& pathOrURL, double timeoutSeconds) {
    return probe(pathOrURL, timeoutSeconds, formatOptionsForAddress(pathOrURL));
}

MediaInfo MediaProbe::probe(const std::string& pathOrURL, double timeoutSeconds,
                            const std::map<std::string, std::string>& formatOptions) {
    MediaInfo info;
    std::string target = pathOrURL;
    // A file URL is turned into a plain path; if it cannot be parsed, the text is tried as it
    // stands.
    if (target.rfind("file://", 0) == 0) {
        if (auto url = URL::URLWithString(target)) target = url->path();
    }
    if (target.empty()) {
        info.error = "no media address";
        return info;
    }
    Deadline deadline{std::chrono::steady_clock::now() +
                      std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000))};
    AVFormatContext* context = avformat_alloc_context();
    context->interrupt_callback.callback = &interruptCallback;
    context->interrupt_callback.opaque = &deadline;
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : formatOptions) av_dict_set(&options, key.c_str(), value.c_str(), 0);
    // This option is in microseconds, so 2.5 s becomes 2500000. Being set last, it replaces a
    // "rw_timeout" among the caller's options.
    av_dict_set(&options, "rw_timeout", std::to_string(static_cast<long long>(timeoutSeconds * 1e6)).c_str(),
                0);
    int status = avformat_open_input(&context, target.c_str(), nullptr, &options);
    // Opening leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (status < 0) {
        info.error = avError(status);
        return info;  // avformat_open_input frees the context on failure
    }
    status = avformat_find_stream_info(context, nullptr);
    if (status < 0) {
        info.error = avError(status);
        avformat_close_input(&context);
        return info;
    }
    // Durations count in units of AV_TIME_BASE, a million per second: 90500000 becomes 90.5. An
    // unknown duration leaves the default.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        info.duration = static_cast<double>(context->duration) / AV_TIME_BASE;
    info.formatName = context->iformat ? context->iformat->name : "";
    if (context->bit_rate > 0) info.bitRate = context->bit_rate;
    auto addTags = [&info](const AVDictionary* metadata) {
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
            std::string name = asciiLower(entry->key);
            info.tags.emplace(name, entry->value);  // the first value of a name wins
        }
    };
    // The container's tags are added before those of the sound stream, so they win when both have
    // the same name.
    addTags(context->metadata);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        AVCodecParameters* p = stream->codecpar;
        // Cover art is stored as a video stream too; skipping attached pictures keeps a song with
        // a cover from counting as video.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && !info.hasVideo &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            info.hasVideo = true;
            info.width = p->width;
            info.height = p->height;
            AVRational sar = p->sample_aspect_ratio;
            // Non-square pixels are worked into the width, rounded to the nearest pixel: 720 wide
            // at 16:15 becomes 768, and the height stays.
            if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
                info.width = static_cast<int>(static_cast<double>(p->width) * sar.num / sar.den + 0.5);
            if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
                info.frameRate = av_q2d(stream->avg_frame_rate);
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && !info.hasAudio) {
            info.hasAudio = true;
            // Some formats, such as Ogg, keep their tags on the stream instead of the container.
            addTags(stream->metadata);
            info.sampleRate = p->sample_rate;
            info.channels = p->ch_layout.nb_channels;
        }
    }
    avformat_close_input(&context);
    if (!info.hasVideo && !info.hasAudio) {
        info.error = "no audio or video stream";
        return info;
    }
    info.ok = true;
    return info;
}

}  // namespace platform
