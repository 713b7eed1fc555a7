#pragma once
// Turns (a rectangle of) a picture into text: the rectangle is cut into an 8-bit greyscale subset whose
// shorter side is at most 360 px (rows padded to 16 bytes, nearest-pixel sampling) and handed to the
// barcode library with the hybrid binarizer. The asynchronous form reports to its delegate on a later
// turn of the main run loop; the synchronous form answers the text and calls no delegate.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {
class Image;
}

namespace browser {

// The barcode formats a decoder tries, one reader each.
enum class FormatReader { QRCode };
using FormatReaders = std::vector<FormatReader>;

// A decoded text with the points where the reader found the symbol (subset pixels).
struct TwoDDecoderResult {
    std::string text;
    std::vector<platform::Point> points;
};

class Decoder;

class DecoderDelegate {
public:
    virtual ~DecoderDelegate() = default;
    virtual void decoderWillDecodeImage(Decoder&, const std::shared_ptr<platform::Image>& /*image*/,
                                        const std::shared_ptr<platform::Image>& /*subset*/) {}
    virtual void decoderDecodingImage(Decoder&, const std::shared_ptr<platform::Image>&,
                                      const std::shared_ptr<platform::Image>&) {}
    virtual void decoderDidDecodeImage(Decoder&, const std::shared_ptr<platform::Image>& /*image*/,
                                       const std::shared_ptr<platform::Image>& /*subset*/,
                                       const TwoDDecoderResult& /*result*/) {}
    virtual void decoderFailedToDecodeImage(Decoder&, const std::shared_ptr<platform::Image>& /*image*/,
                                            const std::shared_ptr<platform::Image>& /*subset*/,
                                            const std::string& /*reason*/) {}
    // Candidate points a reader found (the corners of every symbol it located), told synchronously on
    // the decoding thread during an asynchronous decode, before the report.
    virtual void decoderFoundPossibleResultPoint(Decoder&, platform::Point) {}
};

class Decoder : public std::enable_shared_from_this<Decoder> {
public:
    static constexpr int kSubsetLimit = 360;
    static constexpr const char* kFailureReasonKey = "Decoder BarcodeDetectionFailure";

    static std::shared_ptr<Decoder> create(FormatReaders readers = {},
                                           std::weak_ptr<DecoderDelegate> delegate = {});

    bool decodeImage(const std::shared_ptr<platform::Image>& image);
    bool decodeImage(const std::shared_ptr<platform::Image>& image, const platform::Rect& cropRect);
    std::optional<std::string> syncDecodeImage(const std::shared_ptr<platform::Image>& image);
    std::optional<std::string> syncDecodeImage(const std::shared_ptr<platform::Image>& image,
                                               const platform::Rect& cropRect);

    // Fills the greyscale subset from image and cropRect (pixel coordinates).
    void prepareSubset();
    // Runs the readers over the prepared subset (and frees it); posts the report when asynchronous.
    bool decode(bool asynchronous);

    // The asynchronous form straight from a camera frame's 32-bit BGRA pixels (alpha ignored): the crop is
    // converted to the greyscale subset in one pass, without an intermediate picture.
    // Answers whether a code was found; only the asynchronous form reports to the delegate.
    bool decodeFrame(const std::uint8_t* bgra, int width, int height, int bytesPerRow,
                     const platform::Rect& cropRect, bool asynchronous = true);
    // Fills the subset from BGRA (or premultiplied ARGB32) pixels and cropRect.
    void prepareSubset(const std::uint8_t* bgra, int width, int height, int bytesPerRow, bool hasAlpha);

    const FormatReaders& readers() const { return _readers; }
    void setReaders(FormatReaders readers) { _readers = std::move(readers); }
    std::shared_ptr<DecoderDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<DecoderDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<platform::Image>& image() const { return _image; }
    const platform::Rect& cropRect() const { return _cropRect; }
    // The subset as a picture, made on first request (delegates get it with every report).
    const std::shared_ptr<platform::Image>& subsetImage();
    const std::vector<std::uint8_t>& subsetData() const { return _subsetData; }
    unsigned subsetWidth() const { return _subsetWidth; }
    unsigned subsetHeight() const { return _subsetHeight; }
    unsigned subsetBytesPerRow() const { return _subsetBytesPerRow; }
    const std::optional<std::string>& resultString() const { return _resultString; }

private:
    Decoder() = default;
    void willDecodeImage();
    void didDecodeImage(const TwoDDecoderResult& result);
    void failedToDecodeImage(const std::string& reason);
    void resultPointCallback(const platform::Point& point);

    FormatReaders _readers;
    std::weak_ptr<DecoderDelegate> _delegate;
    std::shared_ptr<platform::Image> _image;
    platform::Rect _cropRect;
    std::shared_ptr<platform::Image> _subsetImage;
    std::vector<std::uint8_t> _subsetData;
    std::shared_ptr<std::vector<std::uint8_t>> _lastSubset;
    unsigned _subsetWidth = 0, _subsetHeight = 0, _subsetBytesPerRow = 0;
    std::optional<std::string> _resultString;
};

}  // namespace browser
