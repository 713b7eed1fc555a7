// Looks for a code in a picture or a raw camera frame. The crop area is first sampled down to a
// grey subset, which ZXing then reads. Asynchronous calls tell the delegate before decoding
// starts, pass it candidate points during the search and post the outcome to the main run loop;
// synchronous ones only return it. "Asynchronous" concerns the reporting alone, as the decoding
// itself runs on the calling thread. The subset and the image are kept between calls, so the
// delegate can still be given them when the outcome arrives.
#define ZX_USE_UTF8 1
#include "browser/qrcode/Decoder.h"

#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace browser {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("qrcode.decoder");
    return instance;
}

// Grey values of the first pixels of a BGRA run, 16 at a time where SSE2 is there; answers how many were
// done. The weights (77, 150, 29) sum to 256, so every product and sum fits 16 unsigned bits.
unsigned greyFromBGRA(const std::uint8_t* bgra, std::uint8_t* out, unsigned count) {
    unsigned done = 0;
#ifdef __SSE2__
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i wr = _mm_set1_epi16(77), wg = _mm_set1_epi16(150), wb = _mm_set1_epi16(29);
    // Takes one colour channel from eight pixels: the shift brings it to the low byte, the mask
    // drops the rest, and the pack narrows to 16 bits. Shifts of 16, 8 and 0 select red, green and
    // blue.
    auto channels = [&](const std::uint8_t* at, int shift) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, shift), low),
                               _mm_and_si128(_mm_srli_epi32(b, shift), low));
    };
    auto eight = [&](const std::uint8_t* at) {
        const __m128i sum = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(channels(at, 16), wr), _mm_mullo_epi16(channels(at, 8), wg)),
            _mm_mullo_epi16(channels(at, 0), wb));
        // A logical shift, since white sums to 255 * 256 = 65280, which a signed shift would treat
        // as negative.
        return _mm_srli_epi16(sum, 8);
    };
    // Stops before a partial group of 16 so that it never reads or writes past the run; the caller
    // finishes the remaining pixels.
    for (; done + 16 <= count; done += 16) {
        const __m128i grey = _mm_packus_epi16(eight(bgra + 4 * done), eight(bgra + 4 * done + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), grey);
    }
#else
    (void)bgra;
    (void)out;
    (void)count;
#endif
    return done;
}

}  // namespace

std::shared_ptr<Decoder> Decoder::create(FormatReaders readers, std::weak_ptr<DecoderDelegate> delegate) {
    std::shared_ptr<Decoder> decoder(new Decoder());
    decoder->_readers = std::move(readers);
    decoder->_delegate = std::move(delegate);
    return decoder;
}

// A missing image gives an empty crop, which ends as an ordinary reported failure. The return
// value says whether a code was found; the matching report reaches the delegate later.
bool Decoder::decodeImage(const std::shared_ptr<platform::Image>& image) {
    return decodeImage(
        image, platform::Rect(0, 0, image ? image->pixelWidth() : 0, image ? image->pixelHeight() : 0));
}

bool Decoder::decodeImage(const std::shared_ptr<platform::Image>& image, const platform::Rect& cropRect) {
    _image = image;
    _cropRect = cropRect;
    // Must come before willDecodeImage, which hands the delegate the image of this subset.
    prepareSubset();
    willDecodeImage();
    return decode(true);
}

std::optional<std::string> Decoder::syncDecodeImage(const std::shared_ptr<platform::Image>& image) {
    return syncDecodeImage(
        image, platform::Rect(0, 0, image ? image->pixelWidth() : 0, image ? image->pixelHeight() : 0));
}

std::optional<std::string> Decoder::syncDecodeImage(const std::shared_ptr<platform::Image>& image,
                                                    const platform::Rect& cropRect) {
    _image = image;
    _cropRect = cropRect;
    prepareSubset();
    // No delegate call is made on this path; the text comes straight from the finished decode.
    return decode(false) ? _resultString : std::nullopt;
}

bool Decoder::decodeFrame(const std::uint8_t* bgra, int width, int height, int bytesPerRow,
                          const platform::Rect& cropRect, bool asynchronous) {
    // A frame has no image object, so the delegate receives a null image along with the subset.
    // The frame's pixels are turned to grey within this call, so the buffer need not outlive it.
    _image.reset();
    _cropRect = cropRect;
    prepareSubset(bgra, width, height, bytesPerRow, false);
    if (asynchronous) willDecodeImage();
    return decode(asynchronous);
}

void Decoder::prepareSubset() {
    // Cleared even without an image, so that a following decode fails instead of reading the
    // previous picture.
    _subsetData.clear();
    _subsetWidth = _subsetHeight = _subsetBytesPerRow = 0;
    _subsetImage.reset();
    _lastSubset.reset();
    if (!_image) return;
    cairo_surface_t* source = _image->surface();
    cairo_surface_flush(source);
    // In cairo's RGB24 the fourth byte is undefined, so it counts as alpha only for ARGB32.
    const bool hasAlpha = cairo_image_surface_get_format(source) == CAIRO_FORMAT_ARGB32;
    prepareSubset(cairo_image_surface_get_data(source), cairo_image_surface_get_width(source),
                  cairo_image_surface_get_height(source), cairo_image_surface_get_stride(source), hasAlpha);
}

void Decoder::prepareSubset(const std::uint8_t* bgra, int W, int H, int bytesPerRow, bool hasAlpha) {
    _subsetData.clear();
    _subsetWidth = _subsetHeight = _subsetBytesPerRow = 0;
    _subsetImage.reset();
    _lastSubset.reset();
    const double w = _cropRect.width(), h = _cropRect.height();
    if (bgra == nullptr || w < 1 || h < 1) return;
    const double limit = kSubsetLimit;
    // Scales so that the shorter side comes down to the limit, and never enlarges. With limit L, a
    // crop of 2L by 4L takes the larger of 1/2 and 1/4 and becomes L by 2L.
    const double s = std::min(1.0, std::max(limit / w, limit / h));
    _subsetWidth = static_cast<unsigned>(w * s);
    _subsetHeight = static_cast<unsigned>(h * s);
    // Rows are rounded up to 16 bytes: a width of 100 gets a stride of 112. Anything that walks
    // the subset must use the stride, not the width.
    _subsetBytesPerRow = (_subsetWidth + 15) / 16 * 16;
    if (_subsetWidth == 0 || _subsetHeight == 0) return;
    // Pixels outside the picture, and transparent ones, read as white paper.
    _subsetData.assign(static_cast<std::size_t>(_subsetBytesPerRow) * _subsetHeight, 0xFF);

    // Nearest-pixel sampling: the source column of every subset column, -1 outside the picture. Sizes are
    // kept in locals: stores through byte pointers would otherwise make the compiler reload the fields.
    const unsigned width = _subsetWidth, height = _subsetHeight, stride = _subsetBytesPerRow;
    const double x0 = _cropRect.x(), y0 = _cropRect.y();
    std::vector<int> columns(width);
    bool identity = s == 1.0 && x0 == std::floor(x0);
    for (unsigned sx = 0; sx < width; ++sx) {
        // Samples at the centre of each subset pixel. At scale 0.5 from x 0, columns 0 and 1 read
        // source pixels 1 and 3.
        const int px = static_cast<int>(std::floor(x0 + (sx + 0.5) / s));
        columns[sx] = (px >= 0 && px < W) ? px : -1;
        // Stays true only while the source columns follow one another without a gap, as the fast
        // path reads them as one run.
        identity = identity && columns[sx] == columns[0] + static_cast<int>(sx);
    }
    std::uint8_t* const data = _subsetData.data();
    for (unsigned sy = 0; sy < height; ++sy) {
        const int py = static_cast<int>(std::floor(y0 + (sy + 0.5) / s));
        // Skipped rows keep the white they were filled with.
        if (py < 0 || py >= H) continue;
        const std::uint8_t* const row = bgra + static_cast<std::ptrdiff_t>(py) * bytesPerRow;
        std::uint8_t* const out = data + static_cast<std::size_t>(sy) * stride;
        // The test of the first column is needed: a crop starting at x -1 gives columns -1, 0, 1,
        // 2, which pass as consecutive although the first lies outside the picture.
        if (identity && columns[0] >= 0 && !hasAlpha) {
            // The camera's case: a straight run of opaque pixels.
            const std::uint8_t* const p = row + 4 * columns[0];
            unsigned sx = greyFromBGRA(p, out, width);
            // Finishes what the vector part left, or the whole row where SSE2 is absent, with the
            // same weights, so both give equal greys.
            for (; sx < width; ++sx) {
                std::uint32_t v;  // B, G, R, A: little-endian 0xAARRGGBB
                std::memcpy(&v, p + 4 * sx, 4);
                out[sx] = static_cast<std::uint8_t>(
                    (((v >> 16) & 0xFF) * 77u + ((v >> 8) & 0xFF) * 150u + (v & 0xFF) * 29u) >> 8);
            }
            continue;
        }
        for (unsigned sx = 0; sx < width; ++sx) {
            if (columns[sx] < 0) continue;
            const std::uint8_t* p = row + 4 * columns[sx];
            // Adding 255 - alpha to each channel lays the pixel over white: a fully transparent
            // one becomes 255, black at alpha 128 becomes 127. The min below covers channels
            // larger than their alpha, whose sum could pass 255.
            const unsigned paper = hasAlpha ? 255u - p[3] : 0u;  // premultiplied colour over white
            out[sx] = static_cast<std::uint8_t>(
                std::min(255u, ((p[2] + paper) * 77 + (p[1] + paper) * 150 + (p[0] + paper) * 29) >> 8));
        }
    }
}

const std::shared_ptr<platform::Image>& Decoder::subsetImage() {
    // Before decoding the pixels are in _subsetData, afterwards in _lastSubset. The image is built
    // on first request and cached until the next prepareSubset; without pixels the result is null.
    const std::vector<std::uint8_t>* pixels = !_subsetData.empty() ? &_subsetData : _lastSubset.get();
    if (_subsetImage || pixels == nullptr || pixels->empty()) return _subsetImage;
    cairo_surface_t* grey = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(_subsetWidth),
                                                       static_cast<int>(_subsetHeight));
    unsigned char* greyPixels = cairo_image_surface_get_data(grey);
    const int greyStride = cairo_image_surface_get_stride(grey);
    for (unsigned y = 0; y < _subsetHeight; ++y) {
        auto* out =
            reinterpret_cast<std::uint32_t*>(greyPixels + static_cast<std::ptrdiff_t>(y) * greyStride);
        for (unsigned x = 0; x < _subsetWidth; ++x) {
            const std::uint32_t v = (*pixels)[static_cast<std::size_t>(y) * _subsetBytesPerRow + x];
            out[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
        }
    }
    cairo_surface_mark_dirty(grey);
    _subsetImage = platform::Image::fromSurface(grey);
    cairo_surface_destroy(grey);
    return _subsetImage;
}

bool Decoder::decode(bool asynchronous) {
    std::optional<TwoDDecoderResult> found;
    if (!_subsetData.empty()) {
        // The view refers to the pixels without copying them, so _subsetData must stay untouched
        // until the readers are done.
        ZXing::ImageView view(_subsetData.data(), static_cast<int>(_subsetWidth),
                              static_cast<int>(_subsetHeight), ZXing::ImageFormat::Lum,
                              static_cast<int>(_subsetBytesPerRow));
        for (FormatReader reader : _readers) {
            _resultString.reset();
            ZXing::DecodeHints hints;
            hints.setBinarizer(ZXing::Binarizer::LocalAverage);
            switch (reader) {
                case FormatReader::QRCode:
                    hints.setFormats(ZXing::BarcodeFormat::QRCode);
                    break;
            }
            // Symbols that were found but did not decode come back too: their corners are the reader's
            // candidate points.
            hints.setReturnErrors(true);
            ZXing::Results results;
            try {
                results = ZXing::ReadBarcodes(view, hints);
            } catch (const std::invalid_argument&) {
                // One reader's failure does not end the search; the next one still gets its turn.
                continue;  // no code for this reader
            } catch (...) {
                logger().error("Caught unknown exception!");
                continue;
            }
            const ZXing::Result* valid = nullptr;
            for (const auto& result : results) {
                // Points are passed on directly, on the decoding thread and before the outcome is
                // posted. They are in subset coordinates, so they leave out both the crop offset
                // and the scale.
                if (asynchronous) {
                    const auto& corners = result.position();
                    for (int i = 0; i < 4; ++i) resultPointCallback({double(corners[i].x), double(corners[i].y)});
                }
                // Error results are in the list as well, so the first valid one is picked. The
                // pointer refers into results and is used only within this pass of the loop.
                if (!valid && result.isValid()) valid = &result;
            }
            if (!valid) continue;
            TwoDDecoderResult decoded;
            // ZX_USE_UTF8, defined ahead of the ZXing includes, makes text() return a UTF-8
            // std::string rather than a wide one.
            decoded.text = valid->text();
            const auto& position = valid->position();
            for (int i = 0; i < 4; ++i)
                decoded.points.push_back({double(position[i].x), double(position[i].y)});
            _resultString = decoded.text;
            found = std::move(decoded);
        }
    }
    // The subset is consumed; its pixels stay only for a delegate that asks for the subset image.
    _lastSubset = std::make_shared<std::vector<std::uint8_t>>(std::move(_subsetData));
    // A moved-from vector has no guaranteed contents, and subsetImage relies on this one being
    // empty to turn to _lastSubset.
    _subsetData.clear();
    if (found) {
        if (asynchronous) {
            // The report keeps the decoder alive: the camera scanner lets go of it after the call.
            platform::RunLoop::main().post(
                [self = shared_from_this(), result = *found] { self->didDecodeImage(result); });
        }
        return true;
    }
    if (asynchronous) {
        // The message is looked up before posting and captured by value, so the block depends on
        // nothing local to this call.
        std::string reason = platform::Bundle::mainBundle()->localizedStringForKey(kFailureReasonKey);
        platform::RunLoop::main().post(
            [self = shared_from_this(), reason] { self->failedToDecodeImage(reason); });
    }
    return false;
}

void Decoder::resultPointCallback(const platform::Point& point) {
    if (auto delegate = _delegate.lock()) delegate->decoderFoundPossibleResultPoint(*this, point);
}

void Decoder::willDecodeImage() {
    if (auto delegate = _delegate.lock()) delegate->decoderWillDecodeImage(*this, _image, subsetImage());
}

void Decoder::didDecodeImage(const TwoDDecoderResult& result) {
    // Runs from the posted block, after decode has returned, which is why _lastSubset has to keep
    // the pixels. If the delegate is gone by then, the report is dropped and no subset image is
    // built.
    if (auto delegate = _delegate.lock())
        delegate->decoderDidDecodeImage(*this, _image, subsetImage(), result);
}

void Decoder::failedToDecodeImage(const std::string& reason) {
    if (auto delegate = _delegate.lock())
        delegate->decoderFailedToDecodeImage(*this, _image, subsetImage(), reason);
}

}  // namespace browser
