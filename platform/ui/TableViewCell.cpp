/*
 * Builds a table row and keeps its look in step with selection, highlight and editing.
 * initWithStyle makes the content view and labels and has to run before layout or selection, which
 * use them without a null test. Setters store state, replace the accessory or editing controls
 * where needed, and mostly just request layout. layoutSubviews then takes space from the row's two
 * edges for the controls and gives the content view what is left. updateLabels alone decides
 * whether the row looks selected. Taps on the controls run actions that the owner has stored in
 * the cell.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

namespace {
// Serves as the content's left and right inset, the gap after the image and the space beside an
// accessory or delete button.
constexpr double kMargin = 10;
// Leaves equal space around the editing control: it is 22 wide and placed at x = 8, so it ends at
// 30, with 8 left before the content.
constexpr double kEditingControlWidth = 38;
constexpr double kReorderWidth = 38;
// A minimum slot, not a fixed size: a narrower accessory is centred in it, and a wider one gets
// its own width.
constexpr double kAccessoryWidth = 20;
const Color kDetailBlue = Color::rgb255(56, 84, 135);
const Color kSelectionBlue = Color::rgb255(4, 116, 229);

// Makes a new view for the type, not yet in any superview, or null for None. Only the detail
// button uses buttonAction; the other types are plain labels.
std::shared_ptr<View> accessoryFor(TableViewCellAccessoryType type,
                                   const std::function<void()>& buttonAction) {
    switch (type) {
        case TableViewCellAccessoryType::None:
            return nullptr;
        case TableViewCellAccessoryType::DisclosureIndicator: {
            // The size given here lasts, since layoutSubviews reads it back from the frame and
            // changes just the origin.
            auto l = Label::create(Rect(0, 0, 10, 20));
            l->setText("\u203A");
            l->setFont(Font::boldSystemFontOfSize(20));
            l->setTextColor(Color::grayColor());
            l->setBackgroundColor(std::nullopt);
            return l;
        }
        case TableViewCellAccessoryType::Checkmark: {
            auto l = Label::create(Rect(0, 0, 14, 20));
            l->setText("\u2713");
            l->setFont(Font::boldSystemFontOfSize(16));
            l->setTextColor(kDetailBlue);
            l->setBackgroundColor(std::nullopt);
            return l;
        }
        case TableViewCellAccessoryType::DetailDisclosureButton: {
            auto b = Button::buttonWithType(ButtonType::Custom);
            b->setFrame(Rect(0, 0, 29, 31));
            b->setTitle(std::string("\u203A"), ControlStateNormal);
            b->setTitleColor(Color::whiteColor(), ControlStateNormal);
            b->setBackgroundColor(Color::rgb255(36, 112, 216));
            // Half the width of 29, so the 29 x 31 button is rounded along its whole top and
            // bottom.
            b->layer().setCornerRadius(14.5);
            b->addTarget(
                nullptr,
                [buttonAction](Control&, Event*) {
                    // An empty std::function throws when called, hence the test.
                    if (buttonAction) buttonAction();
                },
                ControlEventTouchUpInside);
            return b;
        }
    }
    return nullptr;
}

}  // namespace

// Call it once per cell, after initWithFrame: it takes the size from bounds and adds subviews
// without removing earlier ones.
void TableViewCell::initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier) {
    style_ = style;
    reuseIdentifier_ = reuseIdentifier;
    setBackgroundColor(Color::whiteColor());
    Rect b = bounds();
    contentView_ = View::create(b);
    // The content view and labels are clear so that the selection background, which sits below
    // them, shows through.
    contentView_->setBackgroundColor(std::nullopt);
    addSubview(contentView_);
    imageView_ = ImageView::create();
    contentView_->addSubview(imageView_);
    textLabel_ = Label::create();
    textLabel_->setBackgroundColor(std::nullopt);
    // Takes effect when updateLabels sets the label highlighted, keeping the text readable on the
    // selection colour.
    textLabel_->setHighlightedTextColor(Color::whiteColor());
    contentView_->addSubview(textLabel_);
    switch (style) {
        case TableViewCellStyle::Default:
            textLabel_->setFont(Font::boldSystemFontOfSize(20));
            break;
        case TableViewCellStyle::Subtitle:
            textLabel_->setFont(Font::boldSystemFontOfSize(18));
            break;
        case TableViewCellStyle::Value1:
            textLabel_->setFont(Font::boldSystemFontOfSize(17));
            break;
        case TableViewCellStyle::Value2:
            textLabel_->setFont(Font::boldSystemFontOfSize(12));
            textLabel_->setTextColor(kDetailBlue);
            // Right-aligned so that the text ends beside the detail label, which starts 6 after
            // this label's column.
            textLabel_->setTextAlignment(TextAlignment::Right);
            break;
    }
    // The Default style leaves detailTextLabel_ null. layoutSubviews uses that label without a
    // test in the other three styles, so this condition and that switch must stay in agreement.
    if (style != TableViewCellStyle::Default) {
        detailTextLabel_ = Label::create();
        detailTextLabel_->setBackgroundColor(std::nullopt);
        detailTextLabel_->setHighlightedTextColor(Color::whiteColor());
        if (style == TableViewCellStyle::Subtitle) {
            detailTextLabel_->setFont(Font::systemFontOfSize(14));
            detailTextLabel_->setTextColor(Color::grayColor());
        } else if (style == TableViewCellStyle::Value1) {
            detailTextLabel_->setFont(Font::systemFontOfSize(17));
            detailTextLabel_->setTextColor(kDetailBlue);
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        } else {
            detailTextLabel_->setFont(Font::boldSystemFontOfSize(15));
        }
        contentView_->addSubview(detailTextLabel_);
    }
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 puts it below everything else, including a selection background that is already
    // showing. Null just removes the old view.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    // The old view has to go first: once the member is overwritten, updateLabels no longer knows
    // of it and couldn't remove it. The new view is inserted by updateLabels, and only if the row
    // is lit.
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    updateLabels();
    setNeedsLayout();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    // The same type keeps the accessory shown and placed: a cell that sets it again while it lays itself
    // out would otherwise get a new, unplaced accessory at its top left.
    if (t == accessoryType_) return;
    accessoryType_ = t;
    rebuildAccessory();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    // A custom view takes precedence over the accessory type, and null brings the type's view
    // back.
    accessoryView_ = std::move(v);
    rebuildAccessory();
}

void TableViewCell::setEditingAccessoryView(std::shared_ptr<View> v) {
    editingAccessoryView_ = std::move(v);
    rebuildAccessory();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType t) {
    if (t == editingAccessoryType_) return;
    editingAccessoryType_ = t;
    rebuildAccessory();
}

// Replaces the shown accessory with the one for the current mode. Outside editing the normal view
// or type counts; in editing only the editing pair does, so a row with a Checkmark and no editing
// accessory shows nothing there.
void TableViewCell::rebuildAccessory() {
    if (shownAccessory_) shownAccessory_->removeFromSuperview();
    // The cell owns the accessory and the accessory's button owns this closure, so a strong
    // pointer here would form a cycle and the cell would never be freed.
    std::weak_ptr<View> weak = sharedView();
    auto tapped = [weak] {
        auto v = weak.lock();
        // A null pointer stays null through the cast, so the one test below covers a cell that is
        // gone. The local v keeps a live cell alive while the action runs, and the action is read
        // at tap time, so one set later still applies.
        auto* cell = static_cast<TableViewCell*>(v.get());
        if (cell && cell->accessoryButtonAction_) cell->accessoryButtonAction_();
    };
    if (editing_)
        shownAccessory_ =
            editingAccessoryView_ ? editingAccessoryView_ : accessoryFor(editingAccessoryType_, tapped);
    else
        shownAccessory_ = accessoryView_ ? accessoryView_ : accessoryFor(accessoryType_, tapped);
    if (shownAccessory_) addSubview(shownAccessory_);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    updateLabels();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    updateLabels();
}

// Works out whether the row is lit and brings the labels, the selection background and the check
// circle in line with that. Repeated calls with the same state give the same result.
void TableViewCell::updateLabels() {
    bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    // Multiple selection in editing shows check circles instead of the selection colour.
    if (editing_ && multipleSelection_)
        lit = highlighted_ && selectionStyle_ != TableViewCellSelectionStyle::None;
    textLabel_->setHighlighted(lit);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(lit);
    std::shared_ptr<View> bg = selectedBackgroundView_;
    if (!bg) {
        if (!defaultSelectedBackground_) defaultSelectedBackground_ = View::create();
        // Coloured anew on each call because setSelectionStyle only stores its value; a new style
        // therefore shows at the next selection or highlight change.
        defaultSelectedBackground_->setBackgroundColor(
            selectionStyle_ == TableViewCellSelectionStyle::Gray ? Color::grayColor() : kSelectionBlue);
        bg = defaultSelectedBackground_;
    }
    // Applies after a custom background has been set, so that both are never shown at once.
    if (defaultSelectedBackground_ && defaultSelectedBackground_ != bg)
        defaultSelectedBackground_->removeFromSuperview();
    if (lit) {
        // Position 1 lies just above the background view, and 0 is right when there is none; both
        // are below the content view. The superview test avoids inserting a view that is already
        // in place.
        if (bg->superview().get() != this) insertSubview(bg, backgroundView_ ? 1 : 0);
        // Sized here because setSelected and setHighlighted request no layout.
        bg->setFrame(bounds());
    } else {
        bg->removeFromSuperview();
    }
    // Changes only the glyph, so selecting a row doesn't replace the button under the user's
    // finger.
    if (editingControl_ && multipleSelection_)
        editingControl_->setTitle(std::string(selected_ ? "\u2714" : "\u25CB"), ControlStateNormal);
}

unsigned TableViewCell::stateMask() const {
    // Derived from the members rather than stored. In editing with the delete button shown it
    // gives 1 | 2 = 3.
    return (editing_ ? TableViewCellStateShowingEditControlMask : 0u) |
           (deleteButton_ ? TableViewCellStateShowingDeleteConfirmationMask : 0u);
}

void TableViewCell::setEditing(bool editing, bool) {
    if (editing_ == editing) return;
    // Called while editing_ still has its old value, so an override can compare isEditing() with
    // the mask it receives.
    willTransitionToState(editing ? TableViewCellStateShowingEditControlMask : TableViewCellStateDefaultMask);
    editing_ = editing;
    // Must follow the change of editing_, since hideDeleteConfirmation builds its mask from it. A
    // cell that leaves editing with its delete button shown is told of mask 0 twice, once above
    // and once from there.
    if (!editing) hideDeleteConfirmation();
    // These three read editing_, so they come after it has been set.
    rebuildEditingControl();
    rebuildAccessory();
    updateLabels();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle s, bool multipleSelection) {
    editingStyle_ = s;
    multipleSelection_ = multipleSelection;
    // The control is replaced even if nothing changed. updateLabels then runs because
    // multipleSelection_ also decides whether a selected row is lit.
    rebuildEditingControl();
    updateLabels();
}

void TableViewCell::setShowsReorderControl(bool s) {
    showsReorderControl_ = s;
    rebuildEditingControl();
}

void TableViewCell::setShouldIndentWhileEditing(bool i) {
    // Only layoutSubviews reads this value, so a layout is enough and no control has to be
    // rebuilt.
    indentWhileEditing_ = i;
    setNeedsLayout();
}
void TableViewCell::setIndentationLevel(long l) {
    indentationLevel_ = l;
    setNeedsLayout();
}
void TableViewCell::setIndentationWidth(double w) {
    indentationWidth_ = w;
    setNeedsLayout();
}

// Drops both controls and makes those that the present state calls for, so leaving editing simply
// ends with none.
void TableViewCell::rebuildEditingControl() {
    if (editingControl_) editingControl_->removeFromSuperview();
    editingControl_.reset();
    if (reorderControl_) reorderControl_->removeFromSuperview();
    reorderControl_.reset();
    // With multiple selection a row gets a control even if its editing style is None, because the
    // check circle has to be shown.
    if (editing_ && (multipleSelection_ || editingStyle_ != TableViewCellEditingStyle::None)) {
        editingControl_ = Button::buttonWithType(ButtonType::Custom);
        // Multiple selection comes first: a check mark or an empty circle. Otherwise Delete gives
        // a minus sign, and Insert is the only style left for the plus.
        std::string glyph = multipleSelection_ ? (selected_ ? "\u2714" : "\u25CB")
                            : editingStyle_ == TableViewCellEditingStyle::Delete ? "\u2212"
                                                                                 : "+";
        editingControl_->setTitle(glyph, ControlStateNormal);
        editingControl_->setTitleColor(Color::whiteColor(), ControlStateNormal);
        if (!multipleSelection_) {
            editingControl_->setBackgroundColor(editingStyle_ == TableViewCellEditingStyle::Delete
                                                    ? Color::rgb255(204, 30, 30)
                                                    : Color::rgb255(40, 170, 40));
            // Half of the 22 x 22 frame, which makes a circle.
            editingControl_->layer().setCornerRadius(11);
        } else {
            // Replaces the white set above, because this variant has no filled background behind
            // the glyph.
            editingControl_->setTitleColor(kSelectionBlue, ControlStateNormal);
        }
        editingControl_->setFrame(Rect(0, 0, 22, 22));
        // Weak for the same reason as in rebuildAccessory: the cell owns the button that holds
        // this closure.
        std::weak_ptr<View> weak = sharedView();
        editingControl_->addTarget(
            nullptr,
            [weak](Control&, Event*) {
                auto v = weak.lock();
                auto* cell = static_cast<TableViewCell*>(v.get());
                if (cell && cell->editingControlAction_) cell->editingControlAction_();
            },
            ControlEventTouchUpInside);
        addSubview(editingControl_);
    }
    if (editing_ && showsReorderControl_) {
        reorderControl_ = View::create(Rect(0, 0, kReorderWidth, 30));
        reorderControl_->setBackgroundColor(std::nullopt);
        for (int i = 0; i < 3; ++i) {
            // The bars lie at y = 9, 14 and 19 and are 2 high, so they end at 21 and leave 9 above
            // and below in the height of 30. Across, 9 + 20 + 9 makes the width of 38.
            auto line = View::create(Rect(9, 9 + 5 * i, 20, 2));
            line->setBackgroundColor(Color::grayColor());
            // A touch on a bar then goes to the reorder control itself.
            line->setUserInteractionEnabled(false);
            reorderControl_->addSubview(line);
        }
        addSubview(reorderControl_);
    }
    setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> confirm) {
    // Clears an earlier button and its action, so a second call replaces the confirmation instead
    // of stacking two.
    hideDeleteConfirmation();
    // The bit is added by hand because deleteButton_ is not set yet: a cell in editing is told 1 |
    // 2 = 3.
    willTransitionToState(stateMask() | TableViewCellStateShowingDeleteConfirmationMask);
    deleteAction_ = std::move(confirm);
    deleteButton_ = Button::buttonWithType(ButtonType::Custom);
    deleteButton_->setTitle(title, ControlStateNormal);
    deleteButton_->titleLabel()->setFont(Font::boldSystemFontOfSize(14));
    deleteButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
    deleteButton_->setBackgroundColor(Color::rgb255(204, 30, 30));
    deleteButton_->layer().setCornerRadius(5);
    Size fit = deleteButton_->sizeThatFits({200, 30});
    // The title gets 10 on each side, with 64 as the least width: a title 40 wide gives 60 and is
    // raised to 64, one 70 wide gives 90.
    deleteButton_->setFrame(Rect(0, 0, std::max(64.0, fit.width + 20), 30));
    std::weak_ptr<View> weak = sharedView();
    deleteButton_->addTarget(
        nullptr,
        [weak](Control&, Event*) {
            auto v = weak.lock();
            auto* cell = static_cast<TableViewCell*>(v.get());
            if (!cell) return;
            // Runs a copy because the action may hide the confirmation, which clears deleteAction_
            // and would destroy the function while it is still running.
            auto action = cell->deleteAction_;
            if (action) action();
        },
        ControlEventTouchUpInside);
    addSubview(deleteButton_);
    // Hidden rather than removed, so hideDeleteConfirmation can show the same view again.
    if (shownAccessory_) shownAccessory_->setHidden(true);
    setNeedsLayout();
    // Lays out at once, as the button was created at the origin and is moved to the right edge
    // only by layoutSubviews.
    layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
    // Makes the call harmless when no button is shown, so callers needn't check first.
    if (!deleteButton_) return;
    // The bit is cleared by hand because deleteButton_ is still set at this point.
    willTransitionToState(stateMask() & ~TableViewCellStateShowingDeleteConfirmationMask);
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    deleteAction_ = nullptr;
    if (shownAccessory_) shownAccessory_->setHidden(false);
    setNeedsLayout();
}

// Keeps one line view and recolours it on later calls; no colour removes it.
void TableViewCell::setSeparatorColor(std::optional<Color> color) {
    if (!color) {
        if (separator_) separator_->removeFromSuperview();
        separator_.reset();
        return;
    }
    if (!separator_) {
        separator_ = View::create();
        separator_->setUserInteractionEnabled(false);
        addSubview(separator_);
    }
    separator_->setBackgroundColor(*color);
    setNeedsLayout();
}

// Narrows left and right as each part takes its space. A 320 x 44 row with a disclosure label 10
// wide gives it a slot of 20 plus a margin of 10, so right becomes 290, the label sits at x = 295
// and the content is 290 wide. An editing control that indents moves left to 38 and cuts the
// content to 252.
void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    if (separator_) {
        separator_->setFrame(Rect(0, b.height() - 1, b.width(), 1));
        // Repeated in each layout because controls added since the last one would otherwise lie
        // over the line.
        bringSubviewToFront(separator_.get());
    }
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this)
        selectedBackgroundView_->setFrame(b);
    if (defaultSelectedBackground_ && defaultSelectedBackground_->superview().get() == this)
        defaultSelectedBackground_->setFrame(b);
    double left = 0, right = b.width();
    if (editingControl_) {
        editingControl_->setFrame(Rect(8, (b.height() - 22) / 2, 22, 22));
        // Without indentation the control is still placed at the left, but the content keeps its
        // full width beneath it.
        if (indentWhileEditing_) left = kEditingControlWidth;
    }
    if (reorderControl_) {
        right -= kReorderWidth;
        reorderControl_->setFrame(Rect(right, (b.height() - 30) / 2, kReorderWidth, 30));
    }
    // The delete button takes the accessory's place, so only one of the two uses up width.
    if (deleteButton_) {
        Rect f = deleteButton_->frame();
        right -= f.width() + kMargin;
        deleteButton_->setFrame(Rect(right, (b.height() - f.height()) / 2, f.width(), f.height()));
    } else if (shownAccessory_) {
        Rect f = shownAccessory_->frame();
        // The slot is at least 20 wide, and the offset below centres a smaller view in it.
        double w = std::max(f.width(), kAccessoryWidth);
        right -= w + kMargin;
        shownAccessory_->setFrame(
            Rect(right + (w - f.width()) / 2, (b.height() - f.height()) / 2, f.width(), f.height()));
    }
    left += indentationLevel_ * indentationWidth_;
    // Deep indentation or wide controls can bring left past right; the width then stops at 0.
    contentView_->setFrame(Rect(left, 0, std::max(0.0, right - left), b.height()));

    // The style's labels in the content view.
    Rect c = contentView_->bounds();
    double x = kMargin;
    if (imageView_->image()) {
        Size s = imageView_->image()->size();
        // Shrinks a tall image to the row and never enlarges a small one. A 60 x 60 image in a row
        // 44 high becomes 44 x 44, and the text then starts at 10 + 44 + 10 = 64. The next line's
        // test avoids dividing by a height of 0.
        double h = std::min(s.height, c.height());
        double w = s.height > 0 ? s.width * h / s.height : 0;
        imageView_->setFrame(Rect(x, (c.height() - h) / 2, w, h));
        x += w + kMargin;
    } else {
        imageView_->setFrame(Rect(0, 0, 0, 0));
    }
    double width = std::max(0.0, c.width() - x - kMargin);
    Size text = textLabel_->sizeThatFits({width, c.height()});
    switch (style_) {
        case TableViewCellStyle::Default:
            textLabel_->setFrame(Rect(x, 0, width, c.height()));
            break;
        case TableViewCellStyle::Subtitle: {
            Size detail = detailTextLabel_->sizeThatFits({width, c.height()});
            bool hasDetail = !detailTextLabel_->text().empty();
            double total = text.height + (hasDetail ? detail.height : 0);
            // Centres title and detail as one block: heights of 22 and 18 in a row of 44 give y =
            // 2. An empty detail counts as 0, which centres the title alone.
            double y = (c.height() - total) / 2;
            textLabel_->setFrame(Rect(x, y, width, text.height));
            detailTextLabel_->setFrame(Rect(x, y + text.height, width, hasDetail ? detail.height : 0));
            break;
        }
        case TableViewCellStyle::Value1: {
            Size detail = detailTextLabel_->sizeThatFits({width, c.height()});
            // The detail gets its width first and the title takes the rest. With width 300 and a
            // detail of 80, the title has at most 300 - 80 - 10 = 210.
            double dw = std::min(detail.width, width);
            double tw = std::min(text.width, std::max(0.0, width - dw - kMargin));
            textLabel_->setFrame(Rect(x, (c.height() - text.height) / 2, tw, text.height));
            detailTextLabel_->setFrame(
                Rect(c.width() - kMargin - dw, (c.height() - detail.height) / 2, dw, detail.height));
            break;
        }
        case TableViewCellStyle::Value2: {
            // A fixed title column lines the details up from row to row. With width 300 the detail
            // starts 67 + 6 = 73 after x and is 227 wide; in a very narrow row its frame width
            // stops at 0.
            double column = std::min(67.0, width);
            textLabel_->setFrame(Rect(x, (c.height() - text.height) / 2, column, text.height));
            Size detail = detailTextLabel_->sizeThatFits({width - column - 6, c.height()});
            detailTextLabel_->setFrame(Rect(x + column + 6, (c.height() - detail.height) / 2,
                                            std::max(0.0, width - column - 6), detail.height));
            break;
        }
    }
}

}  // namespace platform
