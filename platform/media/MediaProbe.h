#pragma once
// What FFmpeg learns about a media file or address without decoding it.
#include <cstdint>
#include <map>
#include <string>

namespace platform {

struct MediaInfo {
    bool ok = false;
    std::string error;    // why the media cannot be opened, when !ok
    double duration = 0;  // seconds; 0 when unknown (live streams)
    int width = 0;        // of the first video stream, after its sample aspect ratio
    int height = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    int sampleRate = 0;  // of the first audio stream
    int channels = 0;
    double frameRate = 0;  // of the first video stream
    std::string formatName;
    std::int64_t bitRate = 0;  // bits per second of the whole file; 0 when unknown
    // Metadata tags of the container, then of the first audio stream for names the container lacks
    // (names in lower case, values UTF-8 as FFmpeg gives them).
    std::map<std::string, std::string> tags;
};

class MediaProbe {
public:
    // Opens a file path or a URL ("file://", "http://127.0.0.1:..."). Blocking: call it off the main thread.
    // Network reads give up after `timeoutSeconds`.
    static MediaInfo probe(const std::string& pathOrURL, double timeoutSeconds = 10.0);
    // With demuxer options (for example the HLS demuxer's "extension_picky" = "0" for a trusted play list
    // whose segments carry another extension).
    static MediaInfo probe(const std::string& pathOrURL, double timeoutSeconds,
                           const std::map<std::string, std::string>& formatOptions);
    // Demuxer options that every later probe of exactly this address uses (an empty map forgets them), so
    // that players opening a trusted address get them too.
    static void setFormatOptionsForAddress(const std::string& address,
                                           const std::map<std::string, std::string>& formatOptions);
    static std::map<std::string, std::string> formatOptionsForAddress(const std::string& address);
};

}  // namespace platform
