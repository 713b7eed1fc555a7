#pragma once
// A table row's view: a content view holding the style's labels and image view, background and selected
// background, accessory (type or view), selection and highlight, and in editing the editing control
// (delete or insert), the delete confirmation button, the reorder control and the indentation.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform {

class Button;
class ImageView;
class Label;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3
};
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
// The state mask a cell moves to: editing shows the editing control, the delete confirmation its button.
enum TableViewCellStateMask : unsigned {
    TableViewCellStateDefaultMask = 0,
    TableViewCellStateShowingEditControlMask = 1 << 0,
    TableViewCellStateShowingDeleteConfirmationMask = 1 << 1,
};

class TableViewCell : public View {
public:
    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style,
                                                 const std::string& reuseIdentifier) {
        return makeWithStyle<TableViewCell>(style, reuseIdentifier);
    }
    // Makes a cell of class T (a 320 x 44 frame first, then initWithStyle).
    template <class T>
    static std::shared_ptr<T> makeWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier) {
        auto cell = std::make_shared<T>();
        cell->initWithFrame(Rect(0, 0, 320, 44));
        cell->initWithStyle(style, reuseIdentifier);
        return cell;
    }
    // Builds the style's subviews; subclasses extend it (calling the base first).
    virtual void initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier);

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before the table hands the cell out again.
    virtual void prepareForReuse() {}

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // Null for the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(TableViewCellAccessoryType t);
    // Shown instead of the editing accessory type while editing (it may be the accessory view itself).
    const std::shared_ptr<View>& editingAccessoryView() const { return editingAccessoryView_; }
    void setEditingAccessoryView(std::shared_ptr<View> v);
    // The view shown for the accessory now (the custom view, or the one made for the type).
    std::shared_ptr<View> shownAccessoryView() const { return shownAccessory_; }

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    bool isSelected() const { return selected_; }
    void setSelected(bool s) { setSelected(s, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { setHighlighted(h, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    bool isEditing() const { return editing_; }
    void setEditing(bool e) { setEditing(e, false); }
    virtual void setEditing(bool editing, bool animated);
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    bool showsReorderControl() const { return showsReorderControl_; }
    void setShowsReorderControl(bool s);
    bool shouldIndentWhileEditing() const { return indentWhileEditing_; }
    void setShouldIndentWhileEditing(bool i);
    long indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(long l);
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double w);
    bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    // Told before the cell enters editing, shows or hides the delete confirmation, or leaves editing.
    virtual void willTransitionToState(unsigned /*stateMask*/) {}
    unsigned stateMask() const;

    // The editing parts (null when not shown), for inspection and taps.
    std::shared_ptr<Button> editingControl() const { return editingControl_; }
    std::shared_ptr<Button> deleteConfirmationButton() const { return deleteButton_; }
    std::shared_ptr<View> reorderControl() const { return reorderControl_; }

    void layoutSubviews() override;

    // ---- used by the table ----
    // The style the table gives the cell for editing, and whether multiple selection shows check circles.
    void setEditingStyle(TableViewCellEditingStyle s, bool multipleSelection);
    void showDeleteConfirmation(const std::string& title, std::function<void()> confirm);
    void hideDeleteConfirmation();
    void setEditingControlAction(std::function<void()> a) { editingControlAction_ = std::move(a); }
    void setAccessoryButtonAction(std::function<void()> a) { accessoryButtonAction_ = std::move(a); }
    // The line along the cell's bottom edge (none when null).
    void setSeparatorColor(std::optional<Color> color);
    const std::shared_ptr<View>& separatorView() const { return separator_; }

private:
    void rebuildAccessory();
    void rebuildEditingControl();
    void updateLabels();

    TableViewCellStyle style_ = TableViewCellStyle::Default;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> defaultSelectedBackground_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> editingAccessoryView_;
    std::shared_ptr<View> shownAccessory_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool multipleSelection_ = false;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::Delete;
    bool showsReorderControl_ = false;
    bool indentWhileEditing_ = true;
    long indentationLevel_ = 0;
    double indentationWidth_ = 10;
    std::shared_ptr<Button> editingControl_;
    std::shared_ptr<Button> deleteButton_;
    std::shared_ptr<View> reorderControl_;
    std::function<void()> editingControlAction_;
    std::function<void()> accessoryButtonAction_;
    std::function<void()> deleteAction_;
    std::shared_ptr<View> separator_;
};

}  // namespace platform
