#pragma once
// Decodes QR codes in still pictures (the photo album's) with one decoder kept for every picture.
#include <memory>
#include <optional>
#include <string>

#include "browser/qrcode/Decoder.h"

namespace browser {

class QRDecodeDelegate {
public:
    virtual ~QRDecodeDelegate() = default;
    virtual void successDecodeImage(const std::string& /*text*/) {}
    virtual void failDecodeImage(const std::string& /*reason*/) {}
};

class QRImageDecoder : public DecoderDelegate, public std::enable_shared_from_this<QRImageDecoder> {
public:
    static std::shared_ptr<QRImageDecoder> create();

    std::optional<std::string> syncDecode(const std::shared_ptr<platform::Image>& image);
    std::optional<std::string> syncDecode(const std::shared_ptr<platform::Image>& image,
                                          const platform::Rect& cropRect);
    // The text or the failure reaches the notify delegate on a later turn of the main run loop.
    bool asyncDecode(const std::shared_ptr<platform::Image>& image);
    bool asyncDecode(const std::shared_ptr<platform::Image>& image, const platform::Rect& cropRect);

    std::shared_ptr<QRDecodeDelegate> notifyDelegate() const { return _notifyDelegate.lock(); }
    void setNotifyDelegate(std::weak_ptr<QRDecodeDelegate> delegate) {
        _notifyDelegate = std::move(delegate);
    }
    const std::shared_ptr<Decoder>& decoder() const { return _decoder; }

    void decoderDidDecodeImage(Decoder&, const std::shared_ptr<platform::Image>&,
                               const std::shared_ptr<platform::Image>&,
                               const TwoDDecoderResult& result) override;
    void decoderFailedToDecodeImage(Decoder&, const std::shared_ptr<platform::Image>&,
                                    const std::shared_ptr<platform::Image>&,
                                    const std::string& reason) override;

private:
    QRImageDecoder() = default;
    std::shared_ptr<Decoder> _decoder;
    std::weak_ptr<QRDecodeDelegate> _notifyDelegate;
};

}  // namespace browser
