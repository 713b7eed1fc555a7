#include "browser/qrcode/ScanletController.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "browser/qrcode/OverhangView.h"
#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"

namespace browser {

using namespace platform;

std::shared_ptr<ScanletController> ScanletController::create(std::weak_ptr<ZXingDelegate> delegate,
                                                             const std::string& guideTips, bool showCancel,
                                                             bool showTorch, bool showScanAnimation) {
    auto controller = std::shared_ptr<ScanletController>(new ScanletController());
    controller->initWithDelegate(std::move(delegate), guideTips, showCancel, showTorch, showScanAnimation);
    return controller;
}

void ScanletController::initWithDelegate(std::weak_ptr<ZXingDelegate> delegate, const std::string& guideTips,
                                         bool showCancel, bool showTorch, bool showScanAnimation) {
    _delegate = std::move(delegate);
    _oneDMode = showScanAnimation;
    _showCancel = showCancel;
    _showTorch = showTorch && hasTorch();
    setWantsFullScreenLayout(true);
    _beepSound = -1;
    _decoding = false;
    _backgroundView = View::make<OverhangView>(Rect(30, 40, 238, 238));
    _backgroundView->setBackgroundColor(colorForHex(kBackgroundColor));
    view()->addSubview(_backgroundView);
    const Rect bg = _backgroundView->bounds();
    _overlayView = OverlayView::create(Rect(bg.width() / 2 - 98.5, bg.height() / 2 - 98.5, 197, 197),
                                       _showCancel, _showTorch, _oneDMode);
    _overlayView->setDelegate(std::static_pointer_cast<ScanletController>(shared_from_this()));
    _overlayView->setDisplayedMessage(guideTips);
    std::weak_ptr<ScanletController> weak = std::static_pointer_cast<ScanletController>(shared_from_this());
    NotificationCenter::defaultCenter()->addObserver(
        ApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [weak](const Notification&) {
            if (auto self = weak.lock()) self->onOrientationChanged();
        },
        this);
}

void ScanletController::onOrientationChanged() { setPrevLayerOrientation(); }

void ScanletController::setPrevLayerOrientation() {
    if (_prevLayer)
        _prevLayer->setOrientation(
            static_cast<int>(Application::sharedApplication()->statusBarOrientation()));
}

ScanletController::~ScanletController() {
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_beepSound != -1) SystemSound::dispose(static_cast<SystemSoundID>(_beepSound));
    if (_captureSession) _captureSession->setSampleBufferDelegate({});
    if (_captureSession) _captureSession->stopRunning();
    if (_overlayView) _overlayView->setScan(false);
}

void ScanletController::initCapture() {
    _captureSession = CaptureSession::create();
    _captureSession->setSessionPreset(AVCaptureSessionPresetMedium);
    _captureSession->setAlwaysDiscardsLateVideoFrames(true);
    _captureSession->setSampleBufferDelegate(std::static_pointer_cast<ScanletController>(shared_from_this()));
    if (!_prevLayer) {
        _prevLayer = CaptureVideoPreviewLayer::create(_captureSession);
        _prevLayer->setFrame(_backgroundView->bounds());
        _prevLayer->setMasksToBounds(true);  // the wider camera picture is cropped to the square
        setPrevLayerOrientation();
        _backgroundView->layer().addSublayer(_prevLayer);
    }
    std::string error;
    if (!_captureSession->startRunning(&error))
        log::warn("ScanletController: the camera does not start: {}", error);
    if (_torchWanted) _captureSession->setTorchMode(AVCaptureTorchModeOn);
}

void ScanletController::restartCapture() {
    if (_captureSession && _captureSession->isRunning()) return;
    if (_captureSession) stopCapture();
    _decoding = true;
    initCapture();
    _backgroundView->addSubview(_overlayView);
    _overlayView->setPoints({});
    _overlayView->setScan(true);
}

void ScanletController::pauseCapture() {
    if (!_captureSession || !_captureSession->isRunning()) return;
    _overlayView->removeFromSuperview();
    stopCapture();
}

void ScanletController::stopCapture() {
    _decoding = false;
    if (_captureSession) {
        _captureSession->stopRunning();
        _captureSession->setSampleBufferDelegate({});
    }
    if (_prevLayer) {
        _prevLayer->removeFromSuperlayer();
        _prevLayer.reset();
    }
    _captureSession.reset();
}

void ScanletController::captureOutputDidOutputSampleBuffer(CaptureSession&, const CaptureFrame& frame) {
    if (!_decoding) return;
    // The centre of the frame, of the view's size, clipped to the frame.
    const Rect bounds = view()->bounds();
    const int W = frame.width, H = frame.height;
    const int w = static_cast<int>(bounds.width()), h = static_cast<int>(bounds.height());
    const int x0 = std::max(0, (W - w) / 2), y0 = std::max(0, (H - h) / 2);
    const int cw = std::min(w, W - x0), ch = std::min(h, H - y0);
    if (cw <= 0 || ch <= 0) return;
    auto decoder = Decoder::create(_readers, std::static_pointer_cast<ScanletController>(shared_from_this()));
    ++_decodedFrames;
    if (decoder->decodeFrame(frame.bgra.data(), W, H, frame.bytesPerRow, Rect(x0, y0, cw, ch)))
        _decoding = false;
}

void ScanletController::decoderDidDecodeImage(Decoder& decoder, const std::shared_ptr<Image>&,
                                              const std::shared_ptr<Image>&,
                                              const TwoDDecoderResult& result) {
    presentResultForString(result.text);
    presentResultPoints(result.points);
    std::weak_ptr<ScanletController> weak = std::static_pointer_cast<ScanletController>(shared_from_this());
    RunLoop::main().postAfter(0, [weak, text = result.text] {
        if (auto self = weak.lock()) self->notifyDelegate(text);
    });
    decoder.setDelegate({});
}

void ScanletController::decoderFailedToDecodeImage(Decoder& decoder, const std::shared_ptr<Image>&,
                                                   const std::shared_ptr<Image>&, const std::string&) {
    decoder.setDelegate({});
    _overlayView->setPoints({});
}

void ScanletController::decoderFoundPossibleResultPoint(Decoder&, Point point) {
    _overlayView->setPoint(point);
}

void ScanletController::presentResultForString(const std::string& text) {
    _result = ResultParser::parseResult(text);
    if (_beepSound != -1) SystemSound::play(static_cast<SystemSoundID>(_beepSound));
}

void ScanletController::presentResultPoints(const std::vector<Point>& points) {
    _overlayView->setPoints(points);
}

void ScanletController::notifyDelegate(const std::string& text) {
    _capturedData = text;
    auto delegate = _delegate.lock();
    // Without a delegate there is no preview question either: the scanner closes as below.
    std::optional<bool> preview = delegate ? delegate->previewCapturedResult(*this, text) : std::nullopt;
    if (preview.has_value()) {
        if (!*preview) {
            _baseAlert = AlertView::create(kStoreAlertTitle, text,
                                           std::static_pointer_cast<ScanletController>(shared_from_this()),
                                           "拷贝内容", {"确定"});
            _baseAlert->setTag(kStoreAlertTag);
            _baseAlert->show();
            return;
        }
        delegate->zxingControllerDidScanResult(*this, _capturedData);
        return;
    }
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
    cancelled();
    if (delegate) delegate->zxingControllerDidScanResult(*this, _capturedData);
}

void ScanletController::alertViewClickedButtonAtIndex(AlertView& alert, long buttonIndex) {
    if (alert.tag() != kStoreAlertTag) return;
    if (buttonIndex == 0) Pasteboard::generalPasteboard()->setString(_capturedData);
    _decoding = true;
}

void ScanletController::cancelled() {
    stopCapture();
    if (auto delegate = _delegate.lock()) delegate->zxingControllerDidCancel(*this);
}

void ScanletController::hideStatusBar(bool hide) {
    auto application = Application::sharedApplication();
    application->setStatusBarHidden(hide);
    _isStatusBarHidden = application->isStatusBarHidden();
}

void ScanletController::navigationBack() { navigateBack(); }

std::string ScanletController::getPlatform() const { return Device::currentDevice()->machine(); }

bool ScanletController::fixedFocus() const {
    const std::string model = getPlatform();
    return model == "iPhone1,1" || model == "iPhone1,2";
}

namespace {

// A picture of width x height in the source's pixel format whose pixel (x, y) is the source's pixel
// source(x, y).
template <class Source>
std::shared_ptr<Image> remapped(const Image& image, int width, int height, Source source) {
    cairo_surface_t* in = image.surface();
    cairo_surface_flush(in);
    const cairo_format_t format = cairo_image_surface_get_format(in);
    cairo_surface_t* out = cairo_image_surface_create(
        format == CAIRO_FORMAT_RGB24 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
    const unsigned char* from = cairo_image_surface_get_data(in);
    const int fromStride = cairo_image_surface_get_stride(in);
    unsigned char* to = cairo_image_surface_get_data(out);
    const int toStride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(to + static_cast<std::ptrdiff_t>(y) * toStride);
        for (int x = 0; x < width; ++x) {
            const auto [sx, sy] = source(x, y);
            std::memcpy(&row[x], from + static_cast<std::ptrdiff_t>(sy) * fromStride + 4 * sx, 4);
        }
    }
    cairo_surface_mark_dirty(out);
    auto result = Image::fromSurface(out, image.scale());
    cairo_surface_destroy(out);
    return result;
}

}  // namespace

std::shared_ptr<Image> ScanletController::CGImageRotated90(const Image& image) const {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // The top row becomes the right-hand column.
    return remapped(image, h, w, [h](int x, int y) { return std::pair{y, h - 1 - x}; });
}

std::shared_ptr<Image> ScanletController::CGImageRotated180(const Image& image) const {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    return remapped(image, w, h, [w, h](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; });
}

bool ScanletController::hasTorch() const { return CaptureSession::hasCamera(); }

void ScanletController::setTorch(bool on) {
    if (!hasTorch()) return;
    _torchWanted = on;
    if (_captureSession) _captureSession->setTorchMode(on ? AVCaptureTorchModeOn : AVCaptureTorchModeOff);
}

bool ScanletController::torchIsOn() const {
    return hasTorch() && _captureSession && _captureSession->torchMode() == AVCaptureTorchModeOn;
}

bool ScanletController::swtichTorch() {
    setTorch(!torchIsOn());
    return torchIsOn();
}

void ScanletController::viewWillAppear(bool animated) {
    LMZXingBaseViewController::viewWillAppear(animated);
    if (!_soundToPlay.empty() && _beepSound == -1) {
        std::string error;
        SystemSoundID id = SystemSound::create(_soundToPlay, &error);
        if (id == 0) {
            log::warn("Problem loading nearSound.caf");
        } else {
            _beepSound = static_cast<int>(id);
        }
    }
}

void ScanletController::viewDidAppear(bool animated) {
    LMZXingBaseViewController::viewDidAppear(animated);
    restartCapture();
}

void ScanletController::viewDidDisappear(bool animated) {
    LMZXingBaseViewController::viewDidDisappear(animated);
    pauseCapture();
}

}  // namespace browser
