/*
 * Draws a dark box in the middle of the overlay, sized on each pass from the texts, the margin and
 * the mode. The view's state belongs to the main thread; progress is the exception, kept in an
 * atomic, with redraws asked from other threads posted to the main run loop. A function given to
 * showWhileExecuting runs on the worker thread, which then posts a block that joins it, frees the
 * overlay for the next run and hides it. A delayed hide is remembered by its task number, where 0
 * means none is pending.
 */
#include "kit/ProgressOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"
#include "platform/ui/StringDrawing.h"

namespace kit {

using namespace platform;

std::shared_ptr<ProgressOverlay> ProgressOverlay::showHUDAddedTo(const std::shared_ptr<View>& view,
                                                                 bool animated) {
    auto overlay = View::make<ProgressOverlay>(view->bounds());
    overlay->setBackgroundColor(Color::clearColor());
    overlay->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->addSubview(overlay);
    overlay->show(animated);
    return overlay;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::overlayForView(const std::shared_ptr<View>& view) {
    auto overlay = View::make<ProgressOverlay>(view->bounds());
    overlay->setBackgroundColor(Color::clearColor());
    overlay->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    overlay->setHidden(true);
    return overlay;
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
ProgressOverlay::~ProgressOverlay() {
    if (_worker.joinable()) _worker.join();
}

void ProgressOverlay::setProgress(float progress) {
    _progress.store(std::clamp(progress, 0.0f, 1.0f));
    if (RunLoop::isMainThread()) {
        setNeedsDisplay();
        return;
    }
    // Only the first call since the last redraw posts a block. A worker that reports a hundred
    // steps before the main loop turns causes one redraw, which shows the latest value.
    if (_redrawPosted.exchange(true)) return;
    std::weak_ptr<ProgressOverlay> weak = std::static_pointer_cast<ProgressOverlay>(sharedView());
    RunLoop::main().post([weak] {
        if (auto self = weak.lock()) {
            // Cleared before the redraw is asked for, so a value stored from now on can post a
            // block of its own.
            self->_redrawPosted = false;
            self->setNeedsDisplay();
        }
    });
}

bool ProgressOverlay::showWhileExecuting(std::function<void()> work, bool animated) {
    if (_executing) return false;
    if (_worker.joinable()) _worker.join();
    _executing = true;
    show(animated);
    // The overlay lives until the worker has reported back to the main thread.
    auto self = std::static_pointer_cast<ProgressOverlay>(sharedView());
    // The function must not throw, since an exception that leaves a thread's function ends the
    // program. An empty function is allowed: the overlay shows and then hides.
    _worker = std::thread([self, work = std::move(work), animated]() mutable {
        if (work) work();
        RunLoop::main().post([self, animated] {
            // The worker has little left to do after posting, so this wait is short. It comes
            // before _executing is cleared because a new thread may not be assigned over a
            // joinable one.
            if (self->_worker.joinable()) self->_worker.join();
            self->_executing = false;
            self->hide(animated);
        });
    });
    return true;
}

void ProgressOverlay::setLabelText(const std::string& text) {
    _labelText = text;
    setNeedsDisplay();
}

void ProgressOverlay::setDetailsLabelText(const std::string& text) {
    _detailsText = text;
    setNeedsDisplay();
}

void ProgressOverlay::show(bool) {
    _showing = true;
    setHidden(false);
    setAlpha(1);
}

void ProgressOverlay::hide(bool) {
    // Drops a delayed hide that is still pending, which could otherwise hide the overlay after it
    // has been shown again.
    if (_hideTask != 0) RunLoop::main().cancel(_hideTask);
    _hideTask = 0;
    _showing = false;
    setHidden(true);
    if (_removeOnHide) removeFromSuperview();
}

void ProgressOverlay::hide(bool animated, double afterDelay) {
    // The newest delay replaces the earlier one: a hide after 5 seconds followed by one after 2
    // leaves only the second.
    if (_hideTask != 0) RunLoop::main().cancel(_hideTask);
    std::weak_ptr<ProgressOverlay> weak = std::static_pointer_cast<ProgressOverlay>(sharedView());
    _hideTask = RunLoop::main().postAfter(afterDelay, [weak, animated] {
        if (auto self = weak.lock()) {
            // This task is already running, so its number is forgotten before hide, which would
            // try to cancel it.
            self->_hideTask = 0;
            self->hide(animated);
        }
    });
}

void ProgressOverlay::layoutSubviews() { setNeedsDisplay(); }

void ProgressOverlay::drawRect(const Rect& rect) {
    auto* context = GraphicsContext::current();
    if (context == nullptr) return;
    // Two margins lie inside the box and two outside. With a margin of 20, a 320 wide area leaves
    // 240 for text, so text widens the box to 280 at most.
    const double maxWidth = rect.width() - 4 * _margin;
    Size label = _labelText.empty()
                     ? Size()
                     : sizeWithFont(_labelText, _labelFont, Size(maxWidth, 40), LineBreakMode::WordWrap);
    Size details = _detailsText.empty()
                       ? Size()
                       : sizeWithFont(_detailsText, _detailsFont, Size(maxWidth, rect.height()),
                                      LineBreakMode::WordWrap);
    const double indicator = _mode == ProgressOverlayMode::Text ? 0 : 37;
    // In a 320 by 480 area with margin 20, a label of 100 by 20, no details and an indicator of
    // 37, the box is 140 wide and 37 + 20 + 40 = 97 high, and stands at x 90, y 191.5.
    const double width = std::max({label.width, details.width, indicator}) + 2 * _margin;
    const double height = indicator + label.height + details.height + 2 * _margin;
    const Rect box((rect.width() - width) / 2, (rect.height() - height) / 2, width, height);
    context->setFillColor(Color(0, 0, 0, 0.8));
    context->fillRect(box);
    if (_mode == ProgressOverlayMode::Determinate) {
        // A ring with the done share filled as a pie from twelve o'clock, clockwise.
        const Point centre(box.midX(), box.y() + _margin + indicator / 2);
        // 18.5 - 2 gives 16.5, so the ring's stroke of 2 stays inside the indicator's square. The
        // pie's 14.5 leaves a gap of 1 to the stroke's inner edge.
        const double radius = indicator / 2 - 2;
        context->setStrokeColor(Color::whiteColor());
        context->setLineWidth(2);
        context->strokeEllipseInRect(Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius));
        const double done = _progress.load();
        if (done > 0) {
            Path pie;
            pie.moveTo(centre);
            // A share of 0.25 runs from -90 degrees to 0, which is three o'clock.
            pie.addArc(centre, radius - 2, -M_PI / 2, -M_PI / 2 + done * 2 * M_PI, true);
            pie.closePath();
            context->setFillColor(Color::whiteColor());
            context->beginPath();
            pie.addToContext(*context);
            context->fillPath();
        }
    }
    context->setFillColor(Color::whiteColor());
    double y = box.y() + _margin + indicator;
    if (!_labelText.empty()) {
        drawInRect(context, _labelText, Rect(box.x() + _margin, y, width - 2 * _margin, label.height),
                   _labelFont, LineBreakMode::WordWrap, TextAlignment::Center);
        y += label.height;
    }
    if (!_detailsText.empty()) {
        drawInRect(context, _detailsText, Rect(box.x() + _margin, y, width - 2 * _margin, details.height),
                   _detailsFont, LineBreakMode::WordWrap, TextAlignment::Center);
    }
}

}  // namespace kit
