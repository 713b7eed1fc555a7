#pragma once
// The reader of zam, the video component's own container: a file header, one "STRM" chunk per stream,
// a "DAT " chunk of packets and an "INDX" chunk at the end that is read at the first seek. It plugs into
// the media library as an input format of its own that the demuxer names when the magic matches.
#include <cstddef>
#include <cstdint>

struct AVInputFormat;
struct AVProbeData;

namespace ios_vexo_player {

// 100 when the data starts with "ZAM ", else 0.
int zam_probe(const AVProbeData* probe);
// Whether `size` bytes at `data` start a zam file.
bool IsZamData(const uint8_t* data, size_t size);
// The input format "zam" ("zam format").
const AVInputFormat* ZamInputFormat();
// The marker the decoders see for a zam video stream ("zam_vp8", ...), from the stream's metadata entry
// "zam_marker"; null for anything else. The pointer stays valid for the process.
const char* ZamMarker(const char* name);

}  // namespace ios_vexo_player
