#pragma once
// The RealMedia index read by the player itself: for a remote RealMedia file the media library is told
// not to read the index at open (it lies at the end of a file that may still be downloading); the
// demuxer reads it at the first seek through this reader.
#include <cstddef>
#include <cstdint>

struct AVFormatContext;

namespace ios_vexo_player {

// Whether the bytes start a RealMedia file (".RMF").
bool IsRealMediaData(const uint8_t* data, size_t size);
// The index offset from the file's properties chunk found in the first `size` bytes; 0 when there is
// none or it cannot be found there.
int64_t RealMediaIndexOffset(const uint8_t* data, size_t size);
// Reads the chain of "INDX" chunks from `offset` of the context's input and adds each entry to the stream
// with its stream number as a key frame. The number of entries added, or a negative error when the
// first chunk cannot be read. The input is left where the reading ended.
int ReadRealMediaIndex(AVFormatContext* format, int64_t offset);

}  // namespace ios_vexo_player
