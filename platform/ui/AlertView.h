#pragma once
// The alert: a title, a message, optional text fields and a column (or, for two, a row) of buttons over a
// dimmed screen in the alert window. A pressed button tells the delegate clicked, will-dismiss and, after
// the fade, did-dismiss; dismissing in code skips clicked. The system's cancel (Escape while the alert is in
// front, the application ending with it open) tells cancel instead of clicked. Callers may add their own
// subviews (a spinner, a check box) in the alert's coordinates.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/View.h"

namespace platform {

class AlertView;
class Button;
class Label;
class TextField;

enum class AlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, long /*buttonIndex*/) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) {}
    // The alert goes without a button being pressed; will- and did-dismiss follow with the cancel
    // button's index.
    virtual void alertViewCancel(AlertView&) {}
    // Whether the first button after the cancel button is enabled (checked as the text fields change).
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

class AlertView : public View {
public:
    static std::shared_ptr<AlertView> create(const std::string& title, const std::string& message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             const std::string& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles = {});
    void initWithFrame(const Rect& frame) override;

    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    const std::string& message() const { return message_; }
    void setMessage(const std::string& m);
    // Returns the new button's index.
    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long i);
    // -1 when there are no buttons besides the cancel button.
    long firstOtherButtonIndex() const;
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle s);
    // The style's text fields (0 login or text, 1 password); null when the style has no such field.
    std::shared_ptr<TextField> textFieldAtIndex(long index) const;

    void show();
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // The system's cancel: the delegate hears alertViewCancel (no click), then the alert dismisses with
    // the cancel button's index.
    void cancelAlert(bool animated);
    // Cancels the alert in front, if one is shown (Escape); false when there is none.
    static bool cancelFrontmostAlert();
    bool isVisible() const { return visible_; }
    // The alerts on screen, oldest first (the last one is in front).
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    // The alert's button for an index (for inspection and taps).
    std::shared_ptr<Button> buttonAtIndex(long index) const;

    void layoutSubviews() override;
    // Turns the alert's backdrop with the interface (the alert window calls it).
    void orientationChanged(InterfaceOrientation o);

protected:
    // Height a subclass reserves below the message (and text fields), above the buttons; its rows are
    // placed by placeExtraRows at that y and width.
    virtual double extraRowsHeight() const { return 0; }
    virtual void placeExtraRows(double /*x*/, double /*y*/, double /*width*/) {}

private:
    void rebuild();
    void pressed(long index);
    void finishDismiss(long index, bool animated);
    void updateFirstOtherButton();

    std::weak_ptr<AlertViewDelegate> delegate_;
    std::string title_;
    std::string message_;
    std::vector<std::string> buttonTitles_;
    long cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    bool visible_ = false;
    bool dismissing_ = false;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::weak_ptr<View> backdrop_;
};

}  // namespace platform
