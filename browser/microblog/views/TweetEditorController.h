#pragma once
// The form in which the reader's user writes a microblog post (kind 0), a repost (1) or a comment (2). It
// decides what may be sent (140 characters, an empty text, a picture), builds the payload and hands it to
// its delegate; without an authorised account it asks for a sign-in first and sends after success.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/microblog/TwitterAuthController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Image;
class ImageView;
class Label;
class NavigationController;
}  // namespace platform
namespace microblog {

class WeiboMessage;

inline constexpr const char* TweetEditorControllerTweetContentTextKey =
    "TweetEditorControllerTweetContentTextKey";
inline constexpr const char* TweetEditorControllerTweetContentImageKey =
    "TweetEditorControllerTweetContentImageKey";
inline constexpr const char* TweetEditorControllerTweetContentAddCommentKey =
    "TweetEditorControllerTweetContentAddCommentKey";
inline constexpr const char* TweetEditorControllerTweetContentAddTweetKey =
    "TweetEditorControllerTweetContentAddTweetKey";

// What the editor hands over; an absent member is an absent key.
struct TweetPayload {
    std::optional<std::string> text;
    std::shared_ptr<platform::Image> image;
    std::optional<bool> addComment;
    std::optional<bool> addTweet;
    std::vector<std::string> keys() const;
};

// A check box with a title; a tap inverts it and sends the value-changed actions.
class CheckButton : public platform::Button {
public:
    static std::shared_ptr<CheckButton> create(const platform::Rect& frame = {}) {
        return make<CheckButton>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setTitle(const std::string& title);
    void setTitleFont(const platform::Font& font);
    bool isChecked() const { return _checked; }
    void setChecked(bool checked);
    void sizeToFit();
    void layoutSubviews() override;
    // Takes only value-changed actions; a registration for any other event is ignored.
    void addTarget(const void* target, Action action, unsigned events);
    const std::shared_ptr<platform::Label>& checkTitleLabel() const { return _titleLabel; }

private:
    bool _checked = false;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::ImageView> _checkFrame;
    std::shared_ptr<platform::ImageView> _check;
};

// The ruled text area.
class NoteView : public platform::TextView {
public:
    static std::shared_ptr<NoteView> create(const platform::Rect& frame = {}) {
        return make<NoteView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& rect) override;
    // The ruled lines for the current content and bounds: none below two.
    std::vector<platform::Rect> ruleRects() const;
};

class TweetEditorController;

class TweetEditorControllerDelegate {
public:
    virtual ~TweetEditorControllerDelegate() = default;
    virtual void tweetEditorDidCanceled(TweetEditorController& editor) = 0;
    virtual void tweetEditorDoPost(TweetEditorController& editor, const TweetPayload& payload) = 0;
};

class TweetEditorController : public platform::ViewController,
                              public platform::TextViewDelegate,
                              public browser::TwitterAuthControllerDelegate,
                              public platform::ActionSheetDelegate,
                              public platform::ImagePickerControllerDelegate,
                              public platform::PopoverControllerDelegate {
public:
    static constexpr double kWidth = 648;
    static constexpr double kHeight = 350;
    static constexpr int kLimit = 140;

    static std::shared_ptr<TweetEditorController> create() { return make<TweetEditorController>(); }
    TweetEditorController();

    int tag = 0;
    std::weak_ptr<TweetEditorControllerDelegate> delegate;
    int editorType() const { return _editorType; }
    void setEditorType(int type) { _editorType = type; }
    const std::shared_ptr<WeiboMessage>& originalTweet() const { return _originalTweet; }
    void setOriginalTweet(std::shared_ptr<WeiboMessage> tweet) { _originalTweet = std::move(tweet); }
    const std::shared_ptr<platform::Image>& imageToUpload() const { return _imageToUpload; }
    void setImageToUpload(std::shared_ptr<platform::Image> image) { _imageToUpload = std::move(image); }
    bool shouldFollowOurOfficialTwitter() const { return _shouldFollow; }
    void setShouldFollowOurOfficialTwitter(bool follow) { _shouldFollow = follow; }
    void setText(const std::string& text);
    void setTitle(const std::string& title) override;

    void show();
    void showFromViewController(const std::shared_ptr<platform::ViewController>& controller);
    // The editor now shown over the application window's root controller; null otherwise.
    static std::shared_ptr<TweetEditorController> findModalController();
    // Gives the editor now shown its send and cancel buttons back (a request was stopped by the user).
    static void reenableModalBarButtons();
    // Turns the navigation item's left (cancel) and right (send) buttons on where asked.
    void enableBarButtons(bool left, bool right);
    void dismissModalViewControllerAnimated(bool animated);
    // A white spinner (tag 10001) at the right of the navigation bar while the post is sent.
    void startSendingAnimation();
    void stopSendingAnimation();

    static int countWeiBoChars(const std::string& text);
    static std::string cleanTextMessage(const std::string& text);
    static std::shared_ptr<platform::Image> compressedImageForImage(
        const std::shared_ptr<platform::Image>& image);

    void loadView() override;
    void viewDidLoad() override;
    // Turns freely, except while the picture sheet or the picker is up.
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return !_lockRotation; }
    void textViewDidChange(platform::TextView& view) override;
    void layoutLabels();

    // The picture came from the picker: kept full size, previewed shrunk.
    void imagePickerDidFinishPickingImage(const std::shared_ptr<platform::Image>& image);
    void deleteSelectedImage();
    // The picture sheet: camera (when there is one), library, and delete (when a picture is attached).
    void pickPhoto();
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long index) override;
    void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, long index) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        platform::ImagePickerController& picker, const platform::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
    void popoverControllerDidDismissPopover(platform::PopoverController& popover) override;
    bool lockRotation() const { return _lockRotation; }
    const std::shared_ptr<platform::ActionSheet>& pictureSheet() const { return _sheet; }
    const std::shared_ptr<platform::PopoverController>& popover() const { return _popover; }
    void cancel();
    void doPost();
    TweetPayload payload() const;

    void twitterAuthControllerDidCanceled(browser::TwitterAuthController& controller) override;
    void twitterAuthControllerAuthSucceeded(browser::TwitterAuthController& controller) override;
    void twitterAuthControllerAuthFailed(browser::TwitterAuthController& controller,
                                         const std::string& message) override;

    const std::shared_ptr<NoteView>& note() const { return _note; }
    const std::shared_ptr<platform::Label>& textLimit() const { return _textLimit; }
    const std::shared_ptr<platform::Label>& textLimitLabelStart() const { return _textLimitLabelStart; }
    const std::shared_ptr<platform::Label>& textLimitLabelEnd() const { return _textLimitLabelEnd; }
    const std::shared_ptr<platform::Button>& sendButton() const { return _sendButton; }
    const std::shared_ptr<platform::Button>& cancelButton() const { return _cancelButton; }
    const std::shared_ptr<platform::Button>& cameraButton() const { return _cameraButton; }
    const std::shared_ptr<platform::ImageView>& imagePreview() const { return _imagePreview; }
    const std::shared_ptr<CheckButton>& checkButton() const { return _checkButton; }
    const std::shared_ptr<CheckButton>& followButton() const { return _checkButtonFollow; }
    const std::shared_ptr<platform::Label>& originalTweetMessage() const { return _originalTweetMessage; }
    const std::shared_ptr<browser::TwitterAuthController>& authController() const { return _auth; }

private:
    void updateSendEnabled(bool withinLimit);
    void sendPayload(const TweetPayload& payload);
    void authSinWeibo();
    void endDetour(browser::TwitterAuthController& controller);

    int _editorType = 0;
    std::shared_ptr<WeiboMessage> _originalTweet;
    std::shared_ptr<NoteView> _note;
    std::shared_ptr<platform::Label> _textLimit, _textLimitLabelEnd, _textLimitLabelStart,
        _originalTweetMessage;
    std::shared_ptr<platform::Label> _titleBarLabel;
    std::shared_ptr<platform::Button> _cameraButton, _sendButton, _cancelButton;
    std::shared_ptr<platform::ImageView> _imagePreview;
    std::shared_ptr<CheckButton> _checkButton, _checkButtonFollow;
    bool _shouldFollow = false;
    std::shared_ptr<platform::Image> _imageToUpload;
    std::string _startText;
    // While the sign-in detour runs: the editor keeps itself, the sign-in sheet and the payload.
    std::shared_ptr<TweetEditorController> _selfDuringDetour;
    std::shared_ptr<browser::TwitterAuthController> _auth;
    std::optional<TweetPayload> _pendingPayload;
    std::shared_ptr<platform::ActionSheet> _sheet;
    std::shared_ptr<platform::PopoverController> _popover;
    bool _lockRotation = false;
};

}  // namespace microblog
