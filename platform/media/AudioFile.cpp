/*
 * Turns what MediaProbe finds in a local audio file into a dictionary of texts. The target is
 * checked first, then probed; the tags then go through one ordered table, and duration and bit
 * rate are added last, when they are above zero. Nothing is kept between calls.
 */
#include "platform/media/AudioFile.h"

#include <cstdio>

#include "platform/media/MediaProbe.h"

namespace platform {
namespace {

// FFmpeg's tag names (ID3, Vorbis comments, MP4 atoms and RIFF INFO all arrive under these) and the keys
// the information dictionary uses for them; the first name a file has wins for a key.
const std::pair<const char*, const char*> kTagKeys[] = {
    {"artist", kAFInfoDictionary_Artist},
    {"album_artist", kAFInfoDictionary_Artist},
    {"title", kAFInfoDictionary_Title},
    {"album", kAFInfoDictionary_Album},
    {"genre", kAFInfoDictionary_Genre},
    {"date", kAFInfoDictionary_Year},
    {"year", kAFInfoDictionary_Year},
    {"track", kAFInfoDictionary_TrackNumber},
    {"composer", kAFInfoDictionary_Composer},
    {"lyricist", kAFInfoDictionary_Lyricist},
    {"comment", kAFInfoDictionary_Comments},
    {"copyright", kAFInfoDictionary_Copyright},
    {"encoder", kAFInfoDictionary_EncodingApplication},
};

bool isLocal(const std::string& target) {
    return target.find("://") == std::string::npos || target.rfind("file://", 0) == 0;
}

}  // namespace

std::optional<Value> AudioFile::infoDictionary(const std::string& pathOrFileURL, std::string* error) {
    if (pathOrFileURL.empty() || !isLocal(pathOrFileURL)) {
        if (error) *error = "not a local audio file: \"" + pathOrFileURL + "\"";
        return std::nullopt;
    }
    MediaInfo info = MediaProbe::probe(pathOrFileURL);
    if (!info.ok || !info.hasAudio) {
        if (error) *error = info.ok ? "no audio in the file" : info.error;
        return std::nullopt;
    }
    Value dictionary = Value::dictionary();
    for (const auto& [tag, key] : kTagKeys) {
        auto it = info.tags.find(tag);
        // Table order decides: when both "artist" and "album_artist" are set the first stays,
        // while an empty "artist" leaves the key to "album_artist".
        if (it == info.tags.end() || it->second.empty() || dictionary.find(key)) continue;
        dictionary.set(key, Value(it->second));
    }
    char text[64];
    if (info.duration > 0) {
        std::snprintf(text, sizeof text, "%.3f", info.duration);
        dictionary.set(kAFInfoDictionary_ApproximateDurationInSeconds, Value(std::string(text)));
    }
    if (info.bitRate > 0) {
        // Integer division drops the rest: 128500 bits per second gives "128 kbps".
        std::snprintf(text, sizeof text, "%lld kbps", static_cast<long long>(info.bitRate / 1000));
        dictionary.set(kAFInfoDictionary_NominalBitRate, Value(std::string(text)));
    }
    return dictionary;
}

}  // namespace platform
