#pragma once
// Audio file information as the platform's audio file services report it: the file's information
// dictionary, read with FFmpeg from the file's tags.
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace platform {

// Keys of the information dictionary (its values are texts).
inline constexpr const char* kAFInfoDictionary_Artist = "artist";
inline constexpr const char* kAFInfoDictionary_Title = "title";
inline constexpr const char* kAFInfoDictionary_Album = "album";
inline constexpr const char* kAFInfoDictionary_Genre = "genre";
inline constexpr const char* kAFInfoDictionary_Year = "year";
inline constexpr const char* kAFInfoDictionary_TrackNumber = "track number";
inline constexpr const char* kAFInfoDictionary_Composer = "composer";
inline constexpr const char* kAFInfoDictionary_Lyricist = "lyricist";
inline constexpr const char* kAFInfoDictionary_Comments = "comments";
inline constexpr const char* kAFInfoDictionary_Copyright = "copyright";
inline constexpr const char* kAFInfoDictionary_EncodingApplication = "encoding application";
inline constexpr const char* kAFInfoDictionary_ApproximateDurationInSeconds =
    "approximate duration in seconds";
inline constexpr const char* kAFInfoDictionary_NominalBitRate = "nominal bit rate";

class AudioFile {
public:
    // The information dictionary of a local audio file (a path or a "file:" URL): the tags the file has,
    // under the keys above, plus its approximate duration ("%.3f" seconds) and nominal bit rate ("128 kbps")
    // when known. A key is absent when the file has no such tag. nullopt, with a reason, when the file
    // cannot be read or holds no audio.
    static std::optional<Value> infoDictionary(const std::string& pathOrFileURL,
                                               std::string* error = nullptr);
};

}  // namespace platform
