#pragma once
// Small media files made with the ffmpeg program at test time.
#include <cstdint>
#include <cstdlib>
#include <fstream>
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

// An H.264/AAC MP4 of 2 s at 160x120, 10 frames per second, a key frame each second: red for the first
// second, blue for the second, with a 440 Hz tone throughout.
inline const char* kRedThenBlue =
    "-f lavfi -i color=c=red:s=160x120:r=10:d=1 -f lavfi -i color=c=blue:s=160x120:r=10:d=1 "
    "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
    "-filter_complex '[0:v][1:v]concat=n=2:v=1:a=0[v]' -map '[v]' -map 2:a "
    "-c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac ";

inline bool makeRedThenBlue(const std::string& path) {
    std::string command = std::string("ffmpeg -nostdin -loglevel error -y ") + kRedThenBlue + "'" + path + "'";
    return std::system(command.c_str()) == 0;
}

// The same clip as an HLS list "index.m3u8" of 1 s MPEG-TS segments in `folder`.
inline bool makeRedThenBlueHLS(const std::string& folder) {
    std::string command = std::string("ffmpeg -nostdin -loglevel error -y ") + kRedThenBlue +
                          "-f hls -hls_time 1 -hls_playlist_type vod -hls_segment_filename '" + folder +
                          "/%d.ts' '" + folder + "/index.m3u8'";
    return std::system(command.c_str()) == 0;
}

// A movie of `seconds` (H.264/AAC, 160x120, 10 frames per second, a 440 Hz tone) as an HLS list
// "list.m3u8" of 2 s MPEG-TS segments in `folder`, which is made.
inline bool makeMovieHLS(const std::string& folder, double seconds) {
    std::string command = "mkdir -p '" + folder +
                          "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10 "
                          "-f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
                          std::to_string(seconds) +
                          " -c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac -f hls -hls_time 2 -hls_list_size 0 "
                          "-hls_playlist_type vod '" +
                          folder + "/list.m3u8'";
    return std::system(command.c_str()) == 0;
}

// A WAV file that opens but whose sound is in a coding no decoder knows (format tag 0x7A7A): 2 s of 8-bit
// mono bytes at 8 kHz.
inline bool makeUndecodableWav(const std::string& path) {
    auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    };
    std::string wav = "RIFF";
    le(wav, 36 + 16000, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 0x7A7A, 2);
    le(wav, 1, 2);
    le(wav, 8000, 4);
    le(wav, 8000, 4);
    le(wav, 1, 2);
    le(wav, 8, 2);
    wav += "data";
    le(wav, 16000, 4);
    wav += std::string(16000, '\x55');
    std::ofstream out(path, std::ios::binary);
    out << wav;
    return static_cast<bool>(out);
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
