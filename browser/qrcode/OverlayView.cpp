/*
 * Builds and draws the viewfinder around one square crop area, which create computes once and
 * which then places the buttons, the scan line, the corner marks, the hint and the reader's
 * points. A timer started by setScan moves the scan line as a view of its own, while setPoint
 * stores a point and asks for the redraw that drawRect carries out. Taps run from the buttons
 * through onCancel or onFlashLight to a weakly held delegate; once that is gone they do nothing.
 */
#include "browser/qrcode/OverlayView.h"

#include "browser/qrcode/LMZXingBaseViewController.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace browser {

using namespace platform;

std::shared_ptr<OverlayView> OverlayView::create(const Rect& frame, bool cancelEnabled, bool torchEnabled,
                                                 bool oneDMode) {
    auto view = View::make<OverlayView>(frame);
    const double W = frame.width(), H = frame.height();
    // The square takes the full width and is centred vertically: a 320 x 480 frame gives (0, 80,
    // 320, 320). In a square frame it fills the view, so both buttons lie outside the bounds and
    // depend on OverhangView for their taps.
    view->_cropRect = Rect(0, (H - W) / 2, W, W);
    view->setBackgroundColor(Color::clearColor());
    view->_oneDMode = oneDMode;
    const Rect& crop = view->_cropRect;
    // The view holds its buttons as subviews, so their callbacks refer back to it weakly; a strong
    // capture would form a cycle that keeps the view alive.
    std::weak_ptr<OverlayView> weak = view;
    if (oneDMode) {
        view->_scanLine = View::create(Rect(crop.x(), crop.y(), crop.width(), 5));
        view->_scanLine->setBackgroundColor(LMZXingBaseViewController::colorForHex(kScanLineColor));
        view->addSubview(view->_scanLine);
        view->_curYPos = crop.y();
        view->_isMovingDown = true;
    }
    if (cancelEnabled) {
        auto cancel = Button::buttonWithType(ButtonType::RoundedRect);
        cancel->setTitle("取消", ControlStateNormal);
        cancel->setFrame(Rect(20, crop.y() + crop.height() + 20, 100, 50));
        cancel->addTarget(
            view.get(),
            [weak](Control&, Event*) {
                if (auto self = weak.lock()) self->onCancel();
            },
            ControlEventTouchUpInside);
        view->addSubview(cancel);
        view->_cancelButton = cancel;
    }
    if (torchEnabled) {
        // The frame ends 8 points above the square and 26 points short of the right edge.
        auto flash = Button::create(Rect(W - 126, crop.y() - 56, 100, 48));
        flash->setTitle("闪光灯", ControlStateNormal);
        // The title stands over the screen's light background, where the button's white would not show.
        flash->setTitleColor(LMZXingBaseViewController::colorForHex(LMZXingBaseViewController::kTitleColor),
                             ControlStateNormal);
        flash->setContentHorizontalAlignment(ContentHorizontalAlignment::Right);
        flash->setImage(Image::imageNamed("flashon.png"), ControlStateNormal);
        flash->setBackgroundColor(Color::clearColor());
        flash->addTarget(
            view.get(),
            [weak](Control&, Event*) {
                if (auto self = weak.lock()) self->onFlashLight();
            },
            ControlEventTouchUpInside);
        view->addSubview(flash);
        view->_flashButton = flash;
    }
    return view;
}

// Does nothing unless create was given oneDMode, since otherwise there is no line to move.
// Switching on twice keeps the first timer. Switching off invalidates the timer before dropping
// it, and the emptied pointer is what makes isScanning answer false.
void OverlayView::setScan(bool on) {
    if (!_oneDMode) return;
    if (on) {
        if (_scanTimer) return;
        std::weak_ptr<OverlayView> weak = std::static_pointer_cast<OverlayView>(sharedView());
        _scanTimer = Timer::scheduledTimer(kScanInterval, true, [weak](Timer&) {
            if (auto self = weak.lock()) self->moveScanLine();
        });
    } else if (_scanTimer) {
        _scanTimer->invalidate();
        _scanTimer.reset();
    }
}

// One timer tick. _curYPos is the line's centre and turns at the crop's edges: with a crop from 80
// to 400, a tick at 400 sets 399 and heads up, and a tick at 80 sets 81 and heads down.
void OverlayView::moveScanLine() {
    const double top = _cropRect.y(), bottom = _cropRect.y() + _cropRect.height();
    if (_isMovingDown) {
        if (_curYPos >= bottom) {
            _curYPos = bottom - 1;
            _isMovingDown = false;
        } else {
            _curYPos += 1;
        }
    } else {
        if (_curYPos <= top) {
            _curYPos = top + 1;
            _isMovingDown = true;
        } else {
            _curYPos -= 1;
        }
    }
    if (_scanLine) _scanLine->setCenter(Point(_cropRect.x() + _cropRect.width() / 2, _curYPos));
}

void OverlayView::drawRect(const Rect& rect) {
    auto* context = GraphicsContext::current();
    if (context == nullptr) return;
    // Filling in the default also sets the flag, so later draws skip this step.
    if (!_hasMessage) setDisplayedMessage(kDefaultMessage);
    const Color corner = LMZXingBaseViewController::colorForHex(kCornerColor);
    context->setFillColor(corner);
    context->setStrokeColor(corner);
    drawVirtualRect(_cropRect, *context);

    const Font font = Font::systemFontOfSize(18);
    // The hint wraps 10 points short of both sides and ends 15 points above the square, so its
    // height must be measured before its top can be placed.
    Size text = sizeWithFont(_displayedMessage, font, Size(rect.width() - 20, _cropRect.y()),
                             LineBreakMode::WordWrap);
    drawInRect(
        context, _displayedMessage,
        Rect((rect.width() - text.width) / 2, _cropRect.y() - text.height - 15, text.width, text.height),
        font, LineBreakMode::WordWrap, TextAlignment::Center);

    if (!_points.empty()) {
        context->setStrokeColor(Color(0, 1, 0, 1));
        context->setFillColor(Color(0, 1, 0, 1));
        for (const Point& p : _points) {
            // map answers relative to the crop, so the crop's origin is added before the 10 point
            // marker is centred. With a 320 square at y 80, the point (100, 40) maps to (280, 100)
            // and its marker starts at (275, 175).
            Point m = map(p);
            drawRect(Rect(m.x + _cropRect.x() - 5, m.y + _cropRect.y() - 5, 10, 10), *context);
        }
    }
}

void OverlayView::drawRect(const Rect& rect, GraphicsContext& context) {
    context.setLineWidth(5);
    context.strokeRect(rect);
}

// Four separate L-shaped subpaths with arms of 30 points; each moveTo lifts the pen, so a single
// strokePath draws the corners without the sides between them.
void OverlayView::drawVirtualRect(const Rect& r, GraphicsContext& context) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height(), arm = 30;
    context.setLineWidth(10);
    context.moveTo(x, y + arm);
    context.addLineTo(x, y);
    context.addLineTo(x + arm, y);
    context.moveTo(x + w - arm, y);
    context.addLineTo(x + w, y);
    context.addLineTo(x + w, y + arm);
    context.moveTo(x + w, y + h - arm);
    context.addLineTo(x + w, y + h);
    context.addLineTo(x + w - arm, y + h);
    context.moveTo(x + arm, y + h);
    context.addLineTo(x, y + h);
    context.addLineTo(x, y + h - arm);
    context.strokePath();
    context.setLineWidth(1);
}

void OverlayView::drawScanLine(GraphicsContext& context) {
    context.setStrokeColor(LMZXingBaseViewController::colorForHex(kScanLineColor));
    const double y = _cropRect.y() + _cropRect.height() / 2;
    context.moveTo(_cropRect.x(), y);
    context.addLineTo(_cropRect.x() + _cropRect.width(), y);
    context.strokePath();
}

// A quarter turn about the crop's centre. For a 320 square it reduces to (320 - y, x), so the
// frame's origin lands in the top right corner.
Point OverlayView::map(Point point) const {
    const double cw = _cropRect.width(), ch = _cropRect.height();
    return Point(cw / 2 - (point.y - ch / 2), ch / 2 + (point.x - cw / 2));
}

void OverlayView::setPoint(Point point) {
    // Keeps the latest four points: a fifth pushes out the oldest.
    if (_points.size() > 3) _points.erase(_points.begin());
    _points.push_back(point);
    setNeedsDisplay();
}

void OverlayView::setPoints(const std::vector<Point>&) {
    _points.clear();
    setNeedsDisplay();
}

void OverlayView::onCancel() {
    if (auto delegate = _delegate.lock()) delegate->cancelled();
}

void OverlayView::onFlashLight() {
    auto delegate = _delegate.lock();
    if (!delegate) return;
    // The picture follows the delegate's answer rather than a state kept here, so a torch that did
    // not come on leaves flashon.png in place.
    bool on = delegate->swtichTorch();
    if (auto flash = _flashButton.lock())
        flash->setImage(Image::imageNamed(on ? "flashoff.png" : "flashon.png"), ControlStateNormal);
}

}  // namespace browser
