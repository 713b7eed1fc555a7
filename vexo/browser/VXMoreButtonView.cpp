/*
 * Arranges the more buttons in a grid whose shape follows the device orientation. Buttons come in
 * through setSubViews, and their subview order decides their cells. A status bar turn reaches
 * layoutInMainThread, which posts a layout to the main run loop, and layoutSubviews then
 * recomputes every gap from the current bounds.
 */
#include "vexo/browser/VXMoreButtonView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/uikit/UIViewAdditions.h"

namespace vexo {

void VXMoreButtonView::initWithFrame(const platform::Rect& frame) {
    ImageView::initWithFrame(frame);
    // Image views in UIKit ignore touches by default; without this the buttons inside would
    // receive no taps.
    setUserInteractionEnabled(true);
    setBackgroundColor(platform::Color::grayColor());
    // The notification centre keeps the handler, so it holds the view weakly; a strong pointer
    // would keep the view alive and the destructor that removes the observer would never run.
    std::weak_ptr<platform::View> weak = sharedView();
    _rotationObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto view = std::static_pointer_cast<VXMoreButtonView>(weak.lock()))
                view->layoutInMainThread();
        },
        this);
}

VXMoreButtonView::~VXMoreButtonView() {
    if (_rotationObserver) platform::NotificationCenter::defaultCenter()->removeObserver(_rotationObserver);
}

void VXMoreButtonView::setSubViews(const std::vector<std::shared_ptr<platform::View>>& buttons) {
    // Adds to what is already there: a second call appends its buttons after the earlier ones.
    for (const auto& button : buttons) addSubview(button);
}

void VXMoreButtonView::layoutInMainThread() {
    std::weak_ptr<platform::View> weak = sharedView();
    // The view may be released before the posted block runs, so the block also holds it weakly.
    platform::RunLoop::main().post([weak] {
        if (auto view = weak.lock()) view->layoutSubviews();
    });
}

void VXMoreButtonView::layoutSubviews() {
    ImageView::layoutSubviews();
    layoutButtonsWidth();
}

void VXMoreButtonView::layoutButtonsWidth() {
    const bool portrait = VXIsPortrait();
    const long rows = portrait ? 2 : 1;
    const long columns = portrait ? 3 : 6;
    const double totalWidth = UIViewAdditions::widthForSubviewsFromIndex(*this, 0, columns - 1);
    const double totalHeight = UIViewAdditions::heightForSubviewsFromIndex(*this, 0, rows - 1);
    // Free width is split into one gap more than there are columns, covering both edges. With a
    // 320 wide panel and a total of 240 for three 80 wide buttons, the gap is 20 and the columns
    // start at 20, 120 and 220.
    const double gx = (bounds().width() - totalWidth) / static_cast<double>(columns + 1);
    const double gy = (bounds().height() - totalHeight) / static_cast<double>(rows + 1);
    const auto& views = subviews();
    for (long row = 0; row < rows; ++row)
        for (long column = 0; column < columns; ++column) {
            // Cells fill row by row: in portrait, row 1 column 0 is index 3. Fewer buttons than
            // cells end the layout early, and views past the sixth keep their frames.
            const long index = columns * row + column;
            if (index >= static_cast<long>(views.size())) return;
            const auto& view = views[static_cast<std::size_t>(index)];
            platform::Rect frame = view->frame();
            // Each position is worked out from the button's own size, so the gaps come out even
            // when all buttons are equally large.
            frame.origin = {gx + (frame.width() + gx) * static_cast<double>(column),
                            gy + (frame.height() + gy) * static_cast<double>(row)};
            view->setFrame(frame);
        }
}

}  // namespace vexo
