#pragma once
// The action sheet: a title and a column of buttons (destructive first, cancel last), shown from a
// rectangle or a bar item in a popover, or in a view. On the tablet a tap outside it stands for the cancel
// button, which it does not show. The delegate hears clicked, will-dismiss and did-dismiss.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class ActionSheet;
class BarButtonItem;
class Button;
class Label;
class PopoverController;

enum class ActionSheetStyle { Automatic = -1, Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, long /*buttonIndex*/) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, long /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, long /*buttonIndex*/) {}
};

class ActionSheet : public View {
public:
    // Buttons are numbered: destructive (when given), the others, then cancel (when given).
    static std::shared_ptr<ActionSheet> create(const std::string& title,
                                               std::weak_ptr<ActionSheetDelegate> delegate,
                                               const std::string& cancelButtonTitle,
                                               const std::string& destructiveButtonTitle,
                                               const std::vector<std::string>& otherButtonTitles = {});
    ~ActionSheet() override;

    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    // Kept for callers; a sheet shown in a popover (as on the tablet) has the popover's look.
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle s) { style_ = s; }
    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long i);
    long destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(long i);
    long firstOtherButtonIndex() const;

    void showFromRect(const Rect& rect, const std::shared_ptr<View>& view, bool animated);
    void showFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated);
    void showInView(const std::shared_ptr<View>& view);
    // From a toolbar or tab bar: above the bar.
    void showFromToolbar(const std::shared_ptr<View>& toolbar);
    void showFromTabBar(const std::shared_ptr<View>& tabBar) { showFromToolbar(tabBar); }
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    bool isVisible() const { return visible_; }
    // The sheet's button for an index (null for a button not shown), for inspection and taps.
    std::shared_ptr<Button> buttonAtIndex(long index) const;
    // The popover the sheet is shown in.
    std::shared_ptr<PopoverController> popover() const { return popover_; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

private:
    class Host;
    void rebuild();
    bool showsCancelButton() const;
    void prepare();
    void presented();
    void pressed(long index);
    void finishDismiss(long index, bool animated);

    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::string title_;
    std::vector<std::string> buttonTitles_;
    long cancelIndex_ = -1;
    long destructiveIndex_ = -1;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    bool visible_ = false;
    bool dismissing_ = false;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<PopoverController> popover_;
    std::shared_ptr<class PopoverControllerDelegate> popoverDelegate_;
};

}  // namespace platform
