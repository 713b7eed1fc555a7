#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The media extensions a shared file may carry, each with its leading "." and the list ending in ".".
extern const char g_strMediaExtList[];

// Progress of the seed build, read by status queries on other threads: the percentage done, the file
// being built, and the flag that lets the build go on (clearing it stops the build within one piece).
extern std::atomic<int> g_iMakeSeedPercent;
extern std::atomic<bool> g_bMakeSeedContinue;
std::string GetMakeSeedFile();
void SetMakeSeedFile(const std::string& path);

// Piece length for a content length: 16 KiB up to 2 MiB, then 1024 x the highest power of two (4096
// down to 1) set in the integer square root of length / 4096, computed in single precision.
uint32_t ChoosePieceSize(uint64_t length);

// Builds the seed of a local file and writes it to seedBasePath + ".torrent": a media file, or one of the
// engine's own data files (40 hexadecimal digits of the content hash + ".data" or ".zdata"), whose
// digests are taken over the scrambled bytes and must reproduce the hash in its name. The creation date
// comes from the engine settings' clock. 0 when written, -1 on failure (no seed file is left behind).
int MakeSeed(const std::string& filePath, const std::string& fileName, const std::string& seedBasePath,
             const std::string& adurl, const std::string& trackerUrl, const std::string& textadurl,
             const std::string& pauseadurl);
