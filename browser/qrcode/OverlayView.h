#pragma once
// The scanner's viewfinder: green corner marks around a square crop area, a hint above it, the points a
// reader reports, a scan line bouncing one point every 0.01 s, and optional cancel and torch buttons (below
// and above the square, outside it, yet taking taps).
#include <memory>
#include <string>
#include <vector>

#include "browser/qrcode/OverhangView.h"

namespace platform {
class Button;
class GraphicsContext;
class Label;
class Timer;
}  // namespace platform

namespace browser {

class UserActionDelegate {
public:
    virtual ~UserActionDelegate() = default;
    virtual void cancelled() = 0;
    // Switches the torch; answers whether it is now on.
    virtual bool swtichTorch() = 0;
};

class OverlayView : public OverhangView {
public:
    static constexpr const char* kDefaultMessage = "请将二维码放到取景框里";
    static constexpr const char* kCornerColor = "9DF556";
    static constexpr const char* kScanLineColor = "ECFFC2";
    static constexpr double kScanInterval = 0.01;

    static std::shared_ptr<OverlayView> create(const platform::Rect& frame, bool cancelEnabled,
                                               bool torchEnabled, bool oneDMode);

    void setScan(bool on);
    void moveScanLine();
    void drawRect(const platform::Rect& rect) override;
    void drawRect(const platform::Rect& rect, platform::GraphicsContext& context);
    void drawVirtualRect(const platform::Rect& rect, platform::GraphicsContext& context);
    void drawScanLine(platform::GraphicsContext& context);
    // A point of the decoded (landscape) frame in the viewfinder.
    platform::Point map(platform::Point point) const;
    void setPoint(platform::Point point);
    void setPoints(const std::vector<platform::Point>& points);
    void onCancel();
    void onFlashLight();

    const std::vector<platform::Point>& points() const { return _points; }
    std::shared_ptr<UserActionDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UserActionDelegate> delegate) { _delegate = std::move(delegate); }
    bool oneDMode() const { return _oneDMode; }
    const platform::Rect& cropRect() const { return _cropRect; }
    const std::string& displayedMessage() const { return _displayedMessage; }
    void setDisplayedMessage(const std::string& message) {
        _displayedMessage = message;
        _hasMessage = true;
    }
    const std::shared_ptr<platform::View>& scanLine() const { return _scanLine; }
    double curYPos() const { return _curYPos; }
    bool isMovingDown() const { return _isMovingDown; }
    bool isScanning() const { return _scanTimer != nullptr; }
    std::shared_ptr<platform::Button> cancelButton() const { return _cancelButton.lock(); }
    std::shared_ptr<platform::Button> flashButton() const { return _flashButton.lock(); }

private:
    std::vector<platform::Point> _points;
    std::weak_ptr<platform::Button> _cancelButton, _flashButton;
    std::weak_ptr<UserActionDelegate> _delegate;
    bool _oneDMode = false;
    platform::Rect _cropRect;
    std::string _displayedMessage;
    bool _hasMessage = false;  // an empty hint set by the owner draws nothing
    std::shared_ptr<platform::View> _scanLine;
    double _curYPos = 0;
    bool _isMovingDown = true;
    std::shared_ptr<platform::Timer> _scanTimer;
};

}  // namespace browser
