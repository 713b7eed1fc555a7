/*
 * Supplies row heights, reuse and layout for a small family of list cells. Reuse runs through the
 * virtual setObject, so a subclass that stores a record can drop it there when the cell is
 * recycled. The progress cell computes its bar's place in one function, used by both normal layout
 * and the delete transition, so the two agree on the position.
 */
#include "vexo/uikit/VXTableViewCell.h"

#include <algorithm>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"

namespace vexo {

namespace {
constexpr double kDefaultRowHeight = 44;
}

double VXTableViewCell::tableViewRowHeightForObject(platform::TableView&, const std::shared_ptr<void>&) {
    return kDefaultRowHeight;
}

void VXTableViewCell::prepareForReuse() {
    // Overrides of setObject have to accept null, since each reuse passes it before the platform's
    // own reset.
    setObject(nullptr);
    TableViewCell::prepareForReuse();
}

std::shared_ptr<VXTableControlCell> VXTableControlCell::create(platform::TableViewCellStyle style,
                                                               const std::string& reuseIdentifier,
                                                               std::shared_ptr<platform::Control> control) {
    auto cell = makeWithStyle<VXTableControlCell>(style, reuseIdentifier);
    cell->_control = std::move(control);
    return cell;
}

// Static, so it hides the base version instead of overriding it: the caller has to name the right
// class.
double VXTableControlCell::tableViewRowHeightForObject(platform::TableView&,
                                                       const std::shared_ptr<platform::View>& view) {
    if (!view) return kDefaultRowHeight;
    double height = UIViewAdditions::height(*view);
    if (height == 0) {
        // Resizes the view itself, not just the measurement. If it comes out 30 high the row is
        // still 44; a view already 60 high is left alone and gives 60.
        view->sizeToFit();
        height = UIViewAdditions::height(*view);
    }
    return std::max(height, kDefaultRowHeight);
}

void VXTableViewCellCenterImage::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // Done after the platform's layout, which places the image view itself and would undo an
    // earlier centring.
    if (imageView()) imageView()->setCenter(contentView()->center());
}

void VXTableViewProgressCell::initWithStyle(platform::TableViewCellStyle style,
                                            const std::string& reuseIdentifier) {
    VXTableViewCell::initWithStyle(style, reuseIdentifier);
    _progressView = platform::ProgressView::withStyle(platform::ProgressViewStyle::Bar);
    _progressView->setProgress(0);
    // The bar has no size until the first layout gives it one.
    _progressView->setFrame(platform::Rect());
    contentView()->addSubview(_progressView);
    _progressViewLeft = 580;
}

platform::Rect VXTableViewProgressCell::progressFrame() const {
    const platform::Size size = VXTableViewCell::progressViewSize();
    // In a content view 44 high, y is (44 - 10) / 2 = 17; with the left edge at 580, x is 580, or
    // 490 while editing.
    const double y = (UIViewAdditions::height(*contentView()) - size.height) / 2;
    const double x = isEditing() ? _progressViewLeft - kEditingShift : _progressViewLeft;
    return {x, y, size.width, size.height};
}

void VXTableViewProgressCell::layoutSubviews() {
    VXTableViewCell::layoutSubviews();
    // Set again on each pass, so a frame given to the bar directly lasts only until the next
    // layout.
    _progressView->setFrame(progressFrame());
}

void VXTableViewProgressCell::willTransitionToState(unsigned stateMask) {
    VXTableViewCell::willTransitionToState(stateMask);
    VXLOG(0x200000, "[willTransitionToState] 222 state:%d\n", static_cast<int>(stateMask));
    // A bit test, because the mask can carry the editing state as well. Transitions without the
    // delete confirmation start no animation here and leave the bar to layoutSubviews.
    if (stateMask & platform::TableViewCellStateShowingDeleteConfirmationMask) {
        UIViewAnimationAdditions::animationToFrame(_progressView, progressFrame());
        VXLOG(0x200000, "[willTransitionToState] !!! state:%d\n", static_cast<int>(stateMask));
    }
}

}  // namespace vexo
