/*
 * Adapts a general decoder, limited to the QR Code format, to still pictures. Synchronous calls
 * hand the decoded text straight back, while asynchronous ones return a bool at once and report
 * through the decoder's callbacks, which this object receives as the decoder's delegate and passes
 * on to its own notify delegate.
 */
#include "browser/qrcode/QRImageDecoder.h"

namespace browser {

std::shared_ptr<QRImageDecoder> QRImageDecoder::create() {
    // The constructor is private, which rules out make_shared. The shared pointer must exist
    // before the next step, because the decoder is given it as its delegate.
    std::shared_ptr<QRImageDecoder> self(new QRImageDecoder());
    self->_decoder = Decoder::create({FormatReader::QRCode}, self);
    return self;
}

std::optional<std::string> QRImageDecoder::syncDecode(const std::shared_ptr<platform::Image>& image) {
    return _decoder->syncDecodeImage(image);
}

std::optional<std::string> QRImageDecoder::syncDecode(const std::shared_ptr<platform::Image>& image,
                                                      const platform::Rect& cropRect) {
    return _decoder->syncDecodeImage(image, cropRect);
}

bool QRImageDecoder::asyncDecode(const std::shared_ptr<platform::Image>& image) {
    return _decoder->decodeImage(image);
}

bool QRImageDecoder::asyncDecode(const std::shared_ptr<platform::Image>& image,
                                 const platform::Rect& cropRect) {
    return _decoder->decodeImage(image, cropRect);
}

void QRImageDecoder::decoderDidDecodeImage(Decoder&, const std::shared_ptr<platform::Image>&,
                                           const std::shared_ptr<platform::Image>&,
                                           const TwoDDecoderResult& result) {
    // Only the text is passed on, not the images. The notify delegate is held weakly, so a result
    // that arrives after it is gone, or when none was set, is dropped.
    if (auto delegate = _notifyDelegate.lock()) delegate->successDecodeImage(result.text);
}

void QRImageDecoder::decoderFailedToDecodeImage(Decoder&, const std::shared_ptr<platform::Image>&,
                                                const std::shared_ptr<platform::Image>&,
                                                const std::string& reason) {
    if (auto delegate = _notifyDelegate.lock()) delegate->failDecodeImage(reason);
}

}  // namespace browser
