// Feeds arbitrary bytes to the seed parser and checks what must hold for any input: no crash, no read
// outside the buffer, and for an accepted seed the invariants the tasks rely on (the piece table covers
// the length, the info span and the pieces lie inside the buffer, every file path stays in its folder).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "p2p/core/Seed.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > CSeed::kMaxSeedBytes) return 0;
    CSeed seed("fuzz");
    check(seed.SetBuffer(data, static_cast<uint32_t>(size)) == 1);
    if (!seed.Parse()) {
        check(!seed.IsLoaded() && !seed.GetError().empty());
        return 0;
    }
    check(seed.GetPieceCount() > 0 && seed.GetPieceLength() > 0);
    check(static_cast<uint64_t>(seed.GetPieceCount()) * seed.GetPieceLength() >= seed.GetLength());
    const uint8_t* begin = seed.GetBuffer();
    const uint8_t* end = begin + seed.GetBufferLength();
    check(seed.GetPieces() >= begin && seed.GetPieces() + seed.GetPieceCount() * size_t{20} <= end);
    if (seed.GetInfo()) check(seed.GetInfo() >= begin && seed.GetInfo() + seed.GetInfoLength() <= end);
    for (const auto& file : seed.GetFiles()) {
        check(!file.path.empty() && file.path[0] == '/');
        check(file.path.find("/../") == std::string::npos && file.path.find("/./") == std::string::npos);
        check(file.path.size() < 3 || file.path.compare(file.path.size() - 3, 3, "/..") != 0);
    }
    check(seed.GetTorrentName().find('/') == std::string::npos);
    uint8_t hash[20];
    check(seed.GetPiecesHash(hash));
    seed.GetInfoHash(hash);
    seed.IsPieceHash(seed.GetPieceCount() - 1, hash);
    (void)seed.GetFilePath(0);
    return 0;
}
