// The component's list cells: row heights, the base cell's empty object hook and its clearing on reuse, the
// control cell's minimum height, the centred image, and the progress bar's place in and out of editing
// and its move when the delete confirmation shows.
#include <gtest/gtest.h>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/VXTableViewCell.h"

using platform::Rect;
using platform::TableViewCellStyle;
using namespace vexo;

namespace {

class TableCellsTest : public KesuTest {
protected:
    std::shared_ptr<platform::TableView> table = platform::TableView::create(Rect(0, 0, 768, 400));
};

// A subclass that keeps its record, as the component's list cells do.
class RecordCell : public VXTableViewCell {
public:
    std::shared_ptr<void> object() const override { return _object; }
    void setObject(std::shared_ptr<void> object) override { _object = std::move(object); }

private:
    std::shared_ptr<void> _object;
};

}  // namespace

TEST_F(TableCellsTest, BaseCellHeightSizesAndObject) {
    for (const auto& object :
         {std::shared_ptr<void>(), std::static_pointer_cast<void>(std::make_shared<int>(3))})
        EXPECT_EQ(VXTableViewCell::tableViewRowHeightForObject(*table, object), 44);
    EXPECT_EQ(VXTableViewCell::buttonSize(), (platform::Size{80, 38}));
    EXPECT_EQ(VXTableViewCell::progressViewSize(), (platform::Size{160, 10}));
    auto base = VXTableViewCell::create(TableViewCellStyle::Default, "Cell");
    base->setObject(std::make_shared<int>(1));
    EXPECT_EQ(base->object(), nullptr);

    auto cell = platform::TableViewCell::makeWithStyle<RecordCell>(TableViewCellStyle::Default, "Cell");
    cell->setObject(std::make_shared<int>(7));
    ASSERT_TRUE(cell->object());
    cell->prepareForReuse();
    EXPECT_EQ(cell->object(), nullptr) << "reuse clears the record";
}

TEST_F(TableCellsTest, ControlCellHeights) {
    struct Case {
        double height;
        double expected;
    };
    for (const Case& c : {Case{30, 44}, Case{60, 60}, Case{44, 44}}) {
        auto control = platform::Control::create(Rect(0, 0, 100, c.height));
        EXPECT_EQ(VXTableControlCell::tableViewRowHeightForObject(*table, control), c.expected) << c.height;
    }
    EXPECT_EQ(VXTableControlCell::tableViewRowHeightForObject(*table, nullptr), 44);
    // A view with no height is sized to fit first and then measured.
    struct FitsTo60 : platform::View {
        platform::Size sizeThatFits(platform::Size) const override { return {100, 60}; }
    };
    auto unsized = platform::View::make<FitsTo60>(Rect());
    EXPECT_EQ(VXTableControlCell::tableViewRowHeightForObject(*table, unsized), 60);
    EXPECT_EQ(unsized->frame().height(), 60);

    auto control = platform::Control::create(Rect(0, 0, 10, 10));
    auto cell = VXTableControlCell::create(TableViewCellStyle::Default, "Control", control);
    EXPECT_EQ(cell->control(), control);
    EXPECT_EQ(control->superview(), nullptr) << "the owner places the control";
}

TEST_F(TableCellsTest, CenterImageCell) {
    auto cell = VXTableViewCellCenterImage::create(TableViewCellStyle::Default, "Image");
    cell->imageView()->setImage(platform::Image::blank(20, 20));
    cell->setFrame(Rect(0, 0, 300, 60));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->imageView()->center(), cell->contentView()->center());
}

TEST_F(TableCellsTest, ProgressBarPlaceInAndOutOfEditing) {
    auto cell = VXTableViewProgressCell::create(TableViewCellStyle::Default, "Progress");
    cell->setFrame(Rect(0, 0, 768, 44));
    cell->layoutIfNeeded();
    ASSERT_EQ(cell->progressView()->superview(), cell->contentView());
    EXPECT_EQ(cell->progressView()->progressViewStyle(), platform::ProgressViewStyle::Bar);
    const double h = cell->contentView()->bounds().height();
    EXPECT_EQ(cell->progressView()->frame(), Rect(580, (h - 10) / 2, 160, 10));

    cell->setEditing(true, false);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->progressView()->frame().x(), 490);

    cell->setEditing(false, false);
    cell->setProgressViewLeft(300);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->progressView()->frame().x(), 300);
}

TEST_F(TableCellsTest, ProgressCellInATableAt44Points) {
    auto cell = VXTableViewProgressCell::create(TableViewCellStyle::Default, "Progress");
    cell->setFrame(Rect(0, 0, 768, 44));
    cell->contentView()->setFrame(Rect(0, 0, 768, 44));
    EXPECT_EQ(cell->progressFrame(), Rect(580, 17, 160, 10));
    cell->setEditing(true, false);
    cell->contentView()->setFrame(Rect(0, 0, 768, 44));
    EXPECT_EQ(cell->progressFrame(), Rect(490, 17, 160, 10));
}

TEST_F(TableCellsTest, DeleteConfirmationAnimatesTheBar) {
    auto cell = VXTableViewProgressCell::create(TableViewCellStyle::Default, "Progress");
    cell->setFrame(Rect(0, 0, 768, 44));
    cell->layoutIfNeeded();
    cell->progressView()->setFrame(Rect(0, 0, 1, 1));
    const auto& history = platform::ViewAnimation::recentAnimations();
    const std::uint64_t before = history.empty() ? 0 : history.back().serial;
    cell->setEditing(true, false);
    EXPECT_EQ(cell->progressView()->frame(), Rect(0, 0, 1, 1)) << "other state changes only log";
    cell->showDeleteConfirmation("Delete", [] {});
    EXPECT_EQ(cell->progressView()->frame(), cell->progressFrame());
    advance(1);
    const auto& records = platform::ViewAnimation::recentAnimations();
    ASSERT_FALSE(records.empty());
    ASSERT_GT(records.back().serial, before);
    EXPECT_DOUBLE_EQ(records.back().duration, 0.5);
}
