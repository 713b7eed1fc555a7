/*
 * Decodes a GIF from a VideoSource with giflib and returns each picture as a complete paletted
 * frame: 768 bytes of colours, then one index byte per texel. initWithSource opens the decoder
 * through resetState and fixes the texture size. dataForNextFrame then reads records up to the
 * next picture, draws it over the canvas kept from earlier pictures and prepares that canvas for
 * the following one. The palette, the kept canvas and the disposal settings therefore carry over
 * between calls, and frames have to be decoded in stream order. Failed reads go to endOrFailure,
 * which chooses between waiting for more data, starting over and stopping.
 */
#include "browser/reader/gif/GifVideo.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace browser {
namespace {

// 256 colours of three bytes each.
constexpr int kPaletteBytes = 768;

// giflib's read callback; UserData is the source that resetState passes to DGifOpen. giflib takes
// a count shorter than requested as a failed read, which is how missing data turns into GIF_ERROR
// further down.
int readThroughSource(GifFileType* gif, GifByteType* buffer, int length) {
    return VideoSourceRead(static_cast<VideoSource*>(gif->UserData), buffer, length);
}

// Writes the map from entry `first` on and drops what would pass entry 255: 32 colours from 240
// copy just 16. Entries outside that span keep their colours.
void copyMap(std::array<std::uint8_t, 768>& palette, const ColorMapObject& map, int first) {
    for (int i = 0; i < map.ColorCount && first + i < 256; ++i) {
        palette[static_cast<std::size_t>((first + i) * 3)] = map.Colors[i].Red;
        palette[static_cast<std::size_t>((first + i) * 3 + 1)] = map.Colors[i].Green;
        palette[static_cast<std::size_t>((first + i) * 3 + 2)] = map.Colors[i].Blue;
    }
}

}  // namespace

GifVideo::GifVideo(VideoSource* source, std::shared_ptr<platform::GLContext> context)
    : Video(source, std::move(context)) {}

// The flags are raised before waiting for the lock, and the decoder is closed under it, so a
// holder of _cacheLock finishes first. With _beingDestroyed set, resetState opens no new decoder.
GifVideo::~GifVideo() {
    _beingDestroyed = true;
    _threadDone = true;
    std::lock_guard lock(_cacheLock);
    if (_gifinfo) DGifCloseFile(_gifinfo, nullptr);
    _gifinfo = nullptr;
}

// The comparison is strict: 100 gives 128, but 128 gives 256. Sides of 1024 and more come back
// unchanged, and initWithSource refuses those above kLargestSide.
int GifVideo::textureSide(int side) {
    for (int power : {128, 256, 512, 1024})
        if (side < power) return power;
    return side;
}

std::shared_ptr<GifVideo> GifVideo::initWithSource(VideoSource* source, std::shared_ptr<platform::GLContext> context) {
    if (!source) return nullptr;
    auto video = std::make_shared<GifVideo>(source, std::move(context));
    video->_disposal = 0;
    video->_trans = false;
    video->resetState();
    // DGifOpen has already read the header and screen size, so a missing decoder means these could
    // not be read, and the sizes below would have no source.
    if (!video->_gifinfo) return nullptr;
    video->_width = textureSide(video->_gifinfo->SWidth);
    video->_height = textureSide(video->_gifinfo->SHeight);
    if (video->_width > kLargestSide || video->_height > kLargestSide) return nullptr;
    video->_prevFrame.reset();
    video->_bpp = 8;
    video->_bestQuality = true;
    return video;
}

// The base is reset before DGifOpen, which reads the header at once from wherever the source
// stands. The kept canvases are dropped here and allocated again at the next graphics control
// extension.
void GifVideo::resetState() {
    Video::resetState();
    if (_gifinfo) DGifCloseFile(_gifinfo, nullptr);
    _gifinfo = nullptr;
    if (!_beingDestroyed) _gifinfo = DGifOpen(_src, &readThroughSource, nullptr);
    _prevFrame.reset();
    _disposeFrame.reset();
    _readingFrame = false;
    _curPalOffs = 0;
    _paletteOffset = 0;
    if (!_beingDestroyed) _curPal.fill(0);
}

void GifVideo::allocTex() {
    VideoTextureDestroy(_tex);
    _tex = VideoTextureCreate(_width, _height, kGLPalette8RGB8);
    _upload_size = VideoTextureDataSize(kGLPalette8RGB8, _width, _height);
}

// giflib raises ImageCount with each picture descriptor it reads, so this is the number met so
// far, not the total, and it starts again after a reset.
int GifVideo::frameNum() const { return _gifinfo ? _gifinfo->ImageCount : 1; }

// Gives the part of the texture the GIF covers: a width of 200 in a 256 texture gives 0.78125.
void GifVideo::frameClipScale(float* scale) const {
    if (!_gifinfo) {
        Video::frameClipScale(scale);
        return;
    }
    scale[0] = static_cast<float>(_gifinfo->SWidth) / static_cast<float>(_width);
    scale[1] = static_cast<float>(_gifinfo->SHeight) / static_cast<float>(_height);
}

platform::Size GifVideo::frameSize() const {
    if (!_gifinfo) return Video::frameSize();
    return {static_cast<double>(_gifinfo->SWidth), static_cast<double>(_gifinfo->SHeight)};
}

// While the source is growing, nothing is returned and shouldStop stays untouched, so the caller
// can ask again. A looping video is reset and read anew; recurseCount bounds this, since a stream
// that fails every time would otherwise recurse without end. Starting from 0, the retries run with
// 1, 2 and 3, and a failure at 3 gives up.
std::optional<VideoFrame> GifVideo::endOrFailure(float* displayTime, bool* shouldStop, int recurseCount) {
    if (VideoSourceRewindIfGrowing(_src)) return std::nullopt;
    VideoSourceClearMark(_src);
    if (_loop) {
        resetState();
        if (recurseCount <= 2) return dataForNextFrame(displayTime, shouldStop, recurseCount + 1);
        return std::nullopt;
    }
    *shouldStop = true;
    return std::nullopt;
}

std::optional<VideoFrame> GifVideo::dataForNextFrame(float* displayTime, bool* shouldStop, int recurseCount) {
    if (!_gifinfo || !VideoSourceReady(_src)) return std::nullopt;
    if (!_readingFrame) {
        VideoSourceBeginMark(_src);
        bool extensionFailed = false;
        while (!_readingFrame) {
            const std::int32_t before = _src->position;
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(_gifinfo, &type) == GIF_ERROR)
                return endOrFailure(displayTime, shouldStop, recurseCount);
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(_gifinfo, &code, &block) == GIF_ERROR)
                    return endOrFailure(displayTime, shouldStop, recurseCount);
                // block[0] is the byte count, so at least 4 is needed before the flags, delay and
                // transparent index in bytes 1 to 4 are read.
                if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                    _trans = (block[1] & 1) != 0;
                    if (_trans) _transindex = block[4];
                    // The delay is in hundredths of a second, low byte first: 44 and 1 give 300,
                    // shown for 3 seconds. Anything below 10 becomes 0.1 seconds.
                    const int delay = block[2] + 256 * block[3];
                    *displayTime = delay < 10 ? 0.1f : static_cast<float>(delay) * 0.01f;
                    // Disposal sits in bits 2 to 4 of the flags: a flag byte of 9 means
                    // transparency on and disposal 2. The value 4 is handled as 3, restore what
                    // was there before.
                    _disposal = (block[1] >> 2) & 7;
                    if (_disposal == 4) _disposal = 3;
                    const std::size_t canvas = static_cast<std::size_t>(_width) * _height;
                    if (!_prevFrame) _prevFrame.emplace(canvas, 0);
                    if (!_disposeFrame) _disposeFrame.emplace(canvas, 0);
                }
                // The remaining sub-blocks have to be read through, or the next record type would
                // be taken from inside the extension.
                while (block) {
                    if (DGifGetExtensionNext(_gifinfo, &block) == GIF_ERROR) {
                        extensionFailed = true;
                        break;
                    }
                }
            } else if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(_gifinfo) == GIF_ERROR)
                    return endOrFailure(displayTime, shouldStop, recurseCount);
                _readingFrame = true;
                // The mark moves to the start of this picture's record, so a rewind for missing
                // pixels repeats the descriptor but not the extensions already applied.
                _src->mark = before;
            } else if (type == TERMINATE_RECORD_TYPE) {
                if (extensionFailed) return endOrFailure(displayTime, shouldStop, recurseCount);
                return std::nullopt;
            }
        }
    }

    const GifImageDesc& image = _gifinfo->Image;
    // A frame larger than the largest texture is a corrupt stream: its pixels are never allocated.
    if (image.Width <= 0 || image.Height <= 0 || image.Width > kLargestSide || image.Height > kLargestSide) {
        _readingFrame = false;
        return endOrFailure(displayTime, shouldStop, recurseCount);
    }
    const int iw = image.Width, ih = image.Height;
    std::vector<GifPixelType> pixels(static_cast<std::size_t>(iw) * ih);
    // giflib counts pixels rather than rows, so one call can fetch the whole picture.
    if (DGifGetLine(_gifinfo, pixels.data(), iw * ih) == GIF_ERROR) {
        _readingFrame = false;
        if (_src->growing) {
            VideoSourceRewindToMark(_src);
            return std::nullopt;
        }
        VideoSourceClearMark(_src);
        return endOrFailure(displayTime, shouldStop, recurseCount);
    }
    _readingFrame = false;

    // The canvas is the texture's width × height; the picture fills its top left.
    const std::size_t canvasSize = static_cast<std::size_t>(_width) * _height;
    // A 200 × 100 GIF has a 256 × 128 texture, so its frame takes 768 + 32768 = 33536 bytes.
    VideoFrame frame(kPaletteBytes + canvasSize, 0);
    std::uint8_t* canvas = frame.data() + kPaletteBytes;
    if (_prevFrame)
        std::memcpy(canvas, _prevFrame->data(), canvasSize);
    else
        std::memset(canvas, _gifinfo->SBackGroundColor, canvasSize);
    // Disposal 3 needs the canvas as it was before this picture, so it is saved ahead of the
    // drawing.
    if (_disposal == 3 && _disposeFrame) std::memcpy(_disposeFrame->data(), canvas, canvasSize);

    if (image.ColorMap) {
        const int n = image.ColorMap->ColorCount;
        // Local colour maps are stacked downwards from the top of the palette, so pixels left by
        // the previous picture keep their entries. With nothing stacked, 16 colours go to 240; 32
        // more then go to 208, and index 5 of that picture is stored as 213. When the room runs
        // out, the map goes to entry 0 and the stacking starts over.
        int first = 256 - n - _curPalOffs;
        if (first >= 0) {
            _curPalOffs += n;
        } else {
            first = 0;
            _curPalOffs = 0;
        }
        copyMap(_curPal, *image.ColorMap, first);
        _paletteOffset = first;
    } else if (_gifinfo->SColorMap) {
        copyMap(_curPal, *_gifinfo->SColorMap, 0);
        _curPalOffs = 0;
        _paletteOffset = 0;
    }
    std::memcpy(frame.data(), _curPal.data(), kPaletteBytes);

    // Pixels outside the canvas are not drawn.
    for (int r = 0; r < ih; ++r) {
        const int y = image.Top + r;
        if (y < 0 || y >= _height) continue;
        for (int c = 0; c < iw; ++c) {
            const int x = image.Left + c;
            if (x < 0 || x >= _width) continue;
            const int index = pixels[static_cast<std::size_t>(r) * iw + c];
            // The transparent index refers to the picture's own map, so it is compared before the
            // palette offset is added.
            if (_trans && index == _transindex) continue;
            canvas[static_cast<std::size_t>(y) * _width + x] = static_cast<std::uint8_t>(index + _paletteOffset);
        }
    }

    // The returned frame is finished; this prepares the canvas for the next picture. Just the
    // picture's rectangle is undone: disposal 2 fills it with the background index, 3 puts the
    // saved pixels back, and other values leave the picture standing.
    if (_prevFrame) {
        std::memcpy(_prevFrame->data(), canvas, canvasSize);
        // The rectangle is clipped to the canvas: a picture 20 wide at 250 in a 256 canvas covers
        // columns 250 to 255. One wholly outside gives an empty range, and the loops do not run.
        const int left = std::max(0, image.Left), top = std::max(0, image.Top);
        const int right = std::min(_width, image.Left + iw), bottom = std::min(_height, image.Top + ih);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * _width + x;
                if (_disposal == 2)
                    (*_prevFrame)[at] = static_cast<std::uint8_t>(_gifinfo->SBackGroundColor);
                else if (_disposal == 3 && _disposeFrame)
                    (*_prevFrame)[at] = (*_disposeFrame)[at];
            }
        }
    }
    VideoSourceClearMark(_src);
    return frame;
}

}  // namespace browser
