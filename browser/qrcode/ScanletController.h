#pragma once
// The camera scanner: runs the capture session while its screen is visible, cuts the centre of every
// frame to the view's size and decodes it (until a code is found), draws the viewfinder overlay, switches
// the torch and hands the decoded text to its ZXingDelegate one run-loop turn later.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "browser/qrcode/Decoder.h"
#include "browser/qrcode/LMZXingBaseViewController.h"
#include "browser/qrcode/OverlayView.h"
#include "browser/qrcode/ResultParser.h"
#include "platform/device/CaptureSession.h"
#include "platform/ui/AlertView.h"

namespace platform {
class View;
}

namespace browser {

class ScanletController;

class ZXingDelegate {
public:
    virtual ~ZXingDelegate() = default;
    virtual void zxingControllerDidScanResult(ScanletController& controller, const std::string& text) = 0;
    virtual void zxingControllerDidCancel(ScanletController& controller) = 0;
    virtual void zxingControllerDidFail(ScanletController& controller) = 0;
    // Whether the text goes on to zxingControllerDidScanResult; nullopt: the delegate does not answer it.
    virtual std::optional<bool> previewCapturedResult(ScanletController&, const std::string& /*text*/) {
        return std::nullopt;
    }
};

class ScanletController : public LMZXingBaseViewController,
                          public DecoderDelegate,
                          public UserActionDelegate,
                          public platform::AlertViewDelegate,
                          public platform::CaptureSessionDelegate {
public:
    static constexpr const char* kBackgroundColor = "3A3532";
    static constexpr const char* kStoreAlertTitle = "请扫描App Store或ipa链接的二维码";
    static constexpr long kStoreAlertTag = 2;

    static std::shared_ptr<ScanletController> create(std::weak_ptr<ZXingDelegate> delegate,
                                                     const std::string& guideTips, bool showCancel,
                                                     bool showTorch, bool showScanAnimation);
    ~ScanletController() override;

    // Capture.
    void restartCapture();
    void pauseCapture();
    void stopCapture();
    void initCapture();
    // Gives the preview the status bar's orientation (1 to 4; anything else counts as 1).
    void setPrevLayerOrientation();
    void onOrientationChanged();
    void captureOutputDidOutputSampleBuffer(platform::CaptureSession& session,
                                            const platform::CaptureFrame& frame) override;

    // Torch.
    void setTorch(bool on);
    bool torchIsOn() const;
    bool hasTorch() const;
    bool swtichTorch() override;

    // Results.
    void presentResultForString(const std::string& text);
    void presentResultPoints(const std::vector<platform::Point>& points);
    void notifyDelegate(const std::string& text);
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;

    void decoderDidDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>&,
                               const std::shared_ptr<platform::Image>&,
                               const TwoDDecoderResult& result) override;
    void decoderFailedToDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>&,
                                    const std::shared_ptr<platform::Image>&,
                                    const std::string& reason) override;
    void decoderFoundPossibleResultPoint(Decoder& decoder, platform::Point point) override;

    void cancelled() override;
    // Shows or hides the status bar and records the state that results.
    void hideStatusBar(bool hide);
    bool isStatusBarHidden() const { return _isStatusBarHidden; }
    void navigationBack();
    // The device model: the system value "hw.machine".
    std::string getPlatform() const;
    // Whether the camera cannot focus: the first two phone models ("iPhone1,1", "iPhone1,2").
    bool fixedFocus() const;
    // A copy turned a quarter turn clockwise (its width and height swapped), or half a turn; pixels are
    // copied one for one, with no smoothing.
    std::shared_ptr<platform::Image> CGImageRotated90(const platform::Image& image) const;
    std::shared_ptr<platform::Image> CGImageRotated180(const platform::Image& image) const;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    const std::shared_ptr<platform::CaptureSession>& captureSession() const { return _captureSession; }
    const std::shared_ptr<platform::CaptureVideoPreviewLayer>& prevLayer() const { return _prevLayer; }
    // The last decoded text as the result parser read it.
    const std::optional<ParsedResult>& result() const { return _result; }
    std::shared_ptr<ZXingDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ZXingDelegate> delegate) { _delegate = std::move(delegate); }
    const std::string& soundToPlay() const { return _soundToPlay; }
    void setSoundToPlay(const std::string& path) { _soundToPlay = path; }
    const std::shared_ptr<OverlayView>& overlayView() const { return _overlayView; }
    const std::shared_ptr<platform::View>& backgroundView() const { return _backgroundView; }
    bool oneDMode() const { return _oneDMode; }
    bool showTorch() const { return _showTorch; }
    bool showCancel() const { return _showCancel; }
    const FormatReaders& readers() const { return _readers; }
    void setReaders(FormatReaders readers) { _readers = std::move(readers); }
    const std::string& capturedData() const { return _capturedData; }
    bool isDecoding() const { return _decoding; }
    const std::shared_ptr<platform::AlertView>& baseAlert() const { return _baseAlert; }
    std::uint64_t decodedFrames() const { return _decodedFrames; }

protected:
    ScanletController() = default;
    void initWithDelegate(std::weak_ptr<ZXingDelegate> delegate, const std::string& guideTips,
                          bool showCancel, bool showTorch, bool showScanAnimation);

private:
    FormatReaders _readers;
    std::optional<ParsedResult> _result;
    std::shared_ptr<OverlayView> _overlayView;
    std::shared_ptr<platform::View> _backgroundView;
    int _beepSound = -1;
    std::atomic<bool> _showCancel{false};
    std::string _soundToPlay;
    std::weak_ptr<ZXingDelegate> _delegate;
    std::atomic<bool> _oneDMode{false};
    std::shared_ptr<platform::CaptureSession> _captureSession;
    std::shared_ptr<platform::CaptureVideoPreviewLayer> _prevLayer;
    bool _decoding = false;
    std::shared_ptr<platform::AlertView> _baseAlert;
    std::atomic<bool> _showTorch{false};
    std::string _capturedData;
    bool _torchWanted = false;
    std::uint64_t _decodedFrames = 0;
    std::atomic<bool> _isStatusBarHidden{false};
};

}  // namespace browser
