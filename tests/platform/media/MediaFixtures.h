#pragma once
// Small media files made with the ffmpeg program at test time.
#include <cstdlib>
#include <string>

namespace mediatest {

// A movie of `seconds` at 160x120, 10 frames per second, with a 440 Hz tone. True when ffmpeg made it.
inline bool makeMovie(const std::string& path, double seconds) {
    std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi "
        "-i sine=frequency=440:sample_rate=22050 -t " +
        std::to_string(seconds) + " -c:v mpeg4 -c:a aac -shortest '" + path + "'";
    return std::system(command.c_str()) == 0;
}

inline bool makeTone(const std::string& path, double seconds) {
    std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=880:sample_rate=8000 -t " +
        std::to_string(seconds) + " -c:a pcm_s16le '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// A mono MP3 tone of `seconds`; `options` are extra ffmpeg output options (tags).
inline bool makeSong(const std::string& path, double seconds, const std::string& options) {
    std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=22050 -t " +
        std::to_string(seconds) + " -c:a libmp3lame " + options + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace mediatest
