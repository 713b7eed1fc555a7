/*
 * Runs the sheet in which a microblog post, comment or repost is written, with a character
 * counter, an optional picture and check boxes. Text changes flow through textViewDidChange, which
 * updates the counter and the Send button; the picture arrives through an action sheet and a
 * picker popover. payload gathers the result and doPost hands it to the delegate, which does the
 * posting. If the user is not signed in, doPost stores the payload, closes the sheet and keeps the
 * editor alive by a reference to itself until one of the sign-in callbacks reaches endDetour. The
 * views exist only after loadView and viewDidLoad, so text and title set earlier are kept and
 * applied there.
 */
#include "browser/microblog/views/TweetEditorController.h"

#include <cmath>
#include <cstdlib>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/DataProviderManager.h"
#include "browser/microblog/WeiboModels.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

namespace microblog {
namespace {

constexpr const char* kImages = "ReaderLibraryResources.bundle/Images/WeiboImage/";

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

// Expects the bare file name; the folder in kImages is put in front.
std::shared_ptr<platform::Image> image(const std::string& name) {
    return platform::Image::imageNamed(kImages + name);
}

std::shared_ptr<platform::Label> lineLabel(const platform::Font& font, const platform::Color& colour) {
    auto label = platform::Label::create();
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextAlignment(platform::TextAlignment::Left);
    label->setNumberOfLines(1);
    return label;
}

// Prefers the application delegate's window, since the key window can be a different one; the key
// window is only the fallback.
std::shared_ptr<platform::Window> appWindow() {
    auto app = platform::Application::sharedApplication();
    if (auto d = app->delegate())
        if (auto w = d->window()) return w;
    return app->keyWindow();
}

// Null when there is no window or its root is not a ViewController; callers check for that.
std::shared_ptr<platform::ViewController> rootController() {
    auto window = appWindow();
    return window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController())
                  : nullptr;
}

bool landscapeStatusBar() {
    const auto o = platform::Application::sharedApplication()->statusBarOrientation();
    return o == platform::InterfaceOrientation::LandscapeLeft ||
           o == platform::InterfaceOrientation::LandscapeRight;
}

}  // namespace

// Names the fields that are set, in the fixed order text, picture, comment, repost.
std::vector<std::string> TweetPayload::keys() const {
    std::vector<std::string> out;
    if (text) out.push_back(TweetEditorControllerTweetContentTextKey);
    if (image) out.push_back(TweetEditorControllerTweetContentImageKey);
    if (addComment) out.push_back(TweetEditorControllerTweetContentAddCommentKey);
    if (addTweet) out.push_back(TweetEditorControllerTweetContentAddTweetKey);
    return out;
}

// ---- CheckButton ----

void CheckButton::initWithFrame(const platform::Rect& frame) {
    platform::Button::initWithFrame(frame);
    _checkFrame = platform::ImageView::create();
    _checkFrame->setImage(image("reader_login_unselected.png"));
    addSubview(_checkFrame);
    _check = platform::ImageView::create();
    _check->setImage(image("reader_login_selected.png"));
    addSubview(_check);
    _titleLabel = lineLabel(platform::Font::systemFontOfSize(16), platform::Color::darkGrayColor());
    addSubview(_titleLabel);
    // Registered through the base class on purpose: this class's own addTarget lets only value
    // changes through and would drop the touch event. The state flips before ValueChanged is sent,
    // so listeners read the new value.
    platform::Control::addTarget(
        this,
        [this](platform::Control&, platform::Event* event) {
            setChecked(!_checked);
            sendActionsForControlEvents(platform::ControlEventValueChanged, event);
        },
        platform::ControlEventTouchUpInside);
    layoutSubviews();
}

// Other events are masked out: a request for touch-up and value-changed registers only the latter,
// and one for touch-up alone registers nothing.
void CheckButton::addTarget(const void* target, Action action, unsigned events) {
    if (events & platform::ControlEventValueChanged)
        platform::Control::addTarget(target, std::move(action), platform::ControlEventValueChanged);
}

void CheckButton::setTitle(const std::string& title) {
    _titleLabel->setText(title);
    setNeedsLayout();
}

void CheckButton::setTitleFont(const platform::Font& font) {
    _titleLabel->setFont(font);
    layoutSubviews();
}

// Does not send ValueChanged; only a tap does, so code can preset the box without waking
// listeners.
void CheckButton::setChecked(bool checked) {
    _checked = checked;
    layoutSubviews();
}

void CheckButton::sizeToFit() {
    _titleLabel->sizeToFit();
    const platform::Rect f = frame();
    // 41 is the 10-point margin, the 21-point box and a 10-point gap, matching the label's x in
    // layoutSubviews. A title 100 wide gives a button 141 wide.
    setFrame({f.origin.x, f.origin.y, _titleLabel->frame().size.width + 41, 21});
    layoutSubviews();
}

void CheckButton::layoutSubviews() {
    platform::Button::layoutSubviews();
    if (!_titleLabel) return;  // the button lays out while it is being built
    // Truncated to whole points so the box is not drawn across half pixels: a height of 30 gives 4
    // and not 4.5.
    const double y = std::trunc((bounds().size.height - 21) / 2);
    _checkFrame->setFrame({10, y, 21, 21});
    _check->setFrame({10, y, 21, 21});
    // The empty box is always visible, and the ticked picture lies over it at the same place, so
    // hiding the tick is enough to uncheck.
    _check->setHidden(!_checked);
    _titleLabel->setFrame({41, y, bounds().size.width - 41, 21});
}

// ---- NoteView ----

void NoteView::initWithFrame(const platform::Rect& frame) {
    platform::TextView::initWithFrame(frame);
    // The font also sets the distance between the ruled lines, because ruleRects takes its line
    // height.
    setFont(platform::Font::fontWithName("Helvetica", 24));
    setBackgroundColor(platform::Color::clearColor());
}

// Covers the content height plus one screenful, so that lines continue below the text. With a line
// height of 28, content of 100 and bounds of 259, 359 / 28 gives n = 12 and 11 lines, the first at
// y = 34.5 and the last at 314.5.
std::vector<platform::Rect> NoteView::ruleRects() const {
    std::vector<platform::Rect> rects;
    const double leading = font().lineHeight();
    // A font without a height would divide by zero below.
    if (leading <= 0) return rects;
    const int n = static_cast<int>((contentSize().height + bounds().size.height) / leading);
    if (n < 2) return rects;
    for (int i = 1; i < n; ++i) rects.push_back({0, leading * i + 6.5, bounds().size.width, 0.5});
    return rects;
}

void NoteView::drawRect(const platform::Rect& rect) {
    platform::TextView::drawRect(rect);
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    context->setFillColor(platform::Color::rgba(0.91796875, 0.90625, 0.85546875, 1));
    for (const platform::Rect& r : ruleRects()) context->fillRect(r);
}

// ---- TweetEditorController ----

TweetEditorController::TweetEditorController() {}

// Counts in halves: a UTF-16 unit below 0x80 is worth one half, any other a whole, and the sum is
// rounded up. "abc" gives (3 + 1) / 2 = 2, and two Chinese characters give (4 + 1) / 2 = 2. A
// character outside the basic plane takes two units and so counts as 2.
int TweetEditorController::countWeiBoChars(const std::string& text) {
    if (text.empty()) return 0;
    int sum = 0;
    for (char16_t unit : platform::utf8ToUtf16(text)) sum += unit < 0x80 ? 1 : 2;
    return (sum + 1) / 2;
}

// Trims only ASCII blanks; a full-width space stays. Text made of nothing but blanks becomes
// empty, which the editor uses as its test for "no text".
std::string TweetEditorController::cleanTextMessage(const std::string& text) {
    const char* blanks = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::shared_ptr<platform::Image> TweetEditorController::compressedImageForImage(
    const std::shared_ptr<platform::Image>& picture) {
    if (!picture) return nullptr;
    const platform::Size s = picture->size();
    // Up to the area of 300 x 300 the same picture object is returned, whatever its shape, so 1000
    // x 80 passes unchanged.
    if (s.width * s.height <= 90000) return picture;
    // The longer side becomes 300 and the other follows in proportion: 1200 x 800 turns into 300 x
    // 200, and 800 x 1200 into 200 x 300.
    const platform::Size target = s.height < s.width
                                      ? platform::Size{300, std::round(300 * s.height / s.width)}
                                      : platform::Size{std::round(300 * s.width / s.height), 300};
    return picture->withScale(1)->scaledToSize(target);
}

// Before the view is loaded there is no note, so the text is kept in _startText, from which
// viewDidLoad fills the note and payload can read.
void TweetEditorController::setText(const std::string& text) {
    _startText = text;
    if (_note) _note->setText(text);
}

void TweetEditorController::setTitle(const std::string& title) {
    // The base class keeps the title, and viewDidLoad copies it into the label if the label does
    // not exist yet.
    platform::ViewController::setTitle(title);
    if (_titleBarLabel) _titleBarLabel->setText(title);
}

void TweetEditorController::loadView() {
    platform::ViewController::loadView();
    // Made here and not in viewDidLoad, which already positions both of them.
    _note = NoteView::create();
    _imagePreview = platform::ImageView::create();
}

void TweetEditorController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(platform::Color::rgba(0.98828125, 0.984375, 0.96875, 1));
    auto self = std::static_pointer_cast<TweetEditorController>(shared_from_this());

    _titleBarLabel = lineLabel(platform::Font::systemFontOfSize(20), platform::Color::blackColor());
    _titleBarLabel->setTextAlignment(platform::TextAlignment::Center);
    _titleBarLabel->setShadowColor(platform::Color::whiteColor());
    _titleBarLabel->setShadowOffset({0, 1});
    _titleBarLabel->setText(title());
    navigationItem()->setTitleView(_titleBarLabel);

    // The bar buttons: 50 x 30 plates stretched from caps of 17 and 15.
    auto barButton = [](const std::string& title, const std::string& normal, const std::string& pressed,
                        const std::string& disabled) {
        // A missing picture gives a null background and not a crash.
        auto plate = [](const std::string& name) {
            auto picture = image(name);
            return picture ? picture->stretchableImage(17, 15) : nullptr;
        };
        auto button = platform::Button::create({0, 0, 50, 30});
        button->setTitle(title, platform::ControlStateNormal);
        button->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
        button->setBackgroundImage(plate(normal), platform::ControlStateNormal);
        button->setBackgroundImage(plate(pressed), platform::ControlStateHighlighted);
        button->setBackgroundImage(plate(disabled), platform::ControlStateDisabled);
        return button;
    };
    _cancelButton = barButton("取消", "cancel_normal.png", "cancel_pressed.png", "cancel_normal.png");
    _cancelButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { cancel(); },
        platform::ControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(platform::BarButtonItem::create(_cancelButton));
    _sendButton = barButton("发送", "btn_normal.png", "btn_pressed.png", "btn_disable.png");
    _sendButton->setTitleColor(platform::Color::lightGrayColor(), platform::ControlStateDisabled);
    _sendButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { doPost(); },
        platform::ControlEventTouchUpInside);
    // Off until textViewDidChange, called further down, has judged the starting text.
    _sendButton->setEnabled(false);
    navigationItem()->setRightBarButtonItem(platform::BarButtonItem::create(_sendButton));

    // Camera button with the preview inside it; only new posts attach pictures.
    _cameraButton = platform::Button::create();
    auto camera = image("Camera.png");
    _cameraButton->setImage(camera, platform::ControlStateNormal);
    _cameraButton->setImage(image("Camera_pressed.png"), platform::ControlStateHighlighted);
    // The fallback of 90 x 90 keeps the layout usable when the picture is missing.
    const platform::Size c = camera ? camera->size() : platform::Size{90, 90};
    // For comments and reposts the button stays in the view tree with zero width, so the code
    // around it needs no special case.
    const double cameraWidth = _editorType == 0 ? c.width : 0;
    // The right edge is always 10 points from the sheet's edge. With a height of 90, y is (306 -
    // 90) / 2 - 40 = 68.
    _cameraButton->setFrame({kWidth - cameraWidth - 10, (306 - c.height) / 2 - 40, cameraWidth, c.height});
    _imagePreview->setFrame({15, 11, c.width - 29, c.height - 29});
    _imagePreview->setContentMode(platform::ContentMode::ScaleAspectFit);
    _imagePreview->setBackgroundColor(platform::Color::clearColor());
    _cameraButton->addSubview(_imagePreview);
    _cameraButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { pickPhoto(); },
        platform::ControlEventTouchUpInside);
    root->addSubview(_cameraButton);

    // Leaves 10 points between note and camera when there is a camera. Otherwise the zero-width
    // button sits at kWidth - 10, and the extra 10 extends the note to exactly that point.
    const double noteWidth = _cameraButton->frame().origin.x - 20 + (_editorType == 0 ? 0 : 10);
    _note->setFrame({10, 10, noteWidth, 259});
    _note->setDelegate(self);
    _note->setText(_startText);
    root->addSubview(_note);
    for (double x : {10.0, 14.0}) {
        auto margin = platform::View::create({x, 10, 1, 289});
        margin->setBackgroundColor(platform::Color::rgba(0.96875, 0.9140625, 0.86328125, 1));
        root->addSubview(margin);
    }

    // The note gives up 50 points, from 259 to 209, to make room for one line quoting the original
    // post.
    if (_originalTweet) {
        platform::Rect f = _note->frame();
        f.size.height -= 50;
        _note->setFrame(f);
        _originalTweetMessage = lineLabel(platform::Font::systemFontOfSize(16), platform::Color::grayColor());
        // When the original is itself a repost, the inner post's text is quoted; a post without
        // text gives an empty line.
        const auto& source = _originalTweet->retweet() ? _originalTweet->retweet() : _originalTweet;
        _originalTweetMessage->setText(source->text().value_or(""));
        _originalTweetMessage->setFrame({f.origin.x + 10, f.maxY(), f.size.width - 10, 20});
        root->addSubview(_originalTweetMessage);
    }

    _textLimitLabelStart =
        lineLabel(platform::Font::fontWithName("Helvetica", 16), platform::Color::grayColor());
    _textLimitLabelStart->setText(localized("You can input"));
    _textLimit = lineLabel(platform::Font::fontWithName("Helvetica-Bold", 16), platform::Color::blackColor());
    _textLimit->setTag(201);
    _textLimit->setText("140");
    _textLimitLabelEnd =
        lineLabel(platform::Font::fontWithName("Helvetica", 16), platform::Color::grayColor());
    _textLimitLabelEnd->setText(localized("character"));
    root->addSubview(_textLimitLabelStart);
    root->addSubview(_textLimit);
    root->addSubview(_textLimitLabelEnd);

    // Settled before the check boxes are placed, because the first one moves up by 25 when the
    // follow box sits below it.
    _shouldFollow = !DataProvider::isFollowedOruSinaWeibo();
    // Called by hand so that the counter, its colour and the Send button match the starting text.
    // It needs the note, the Send button and all three labels, so it cannot move further up.
    textViewDidChange(*_note);

    if (_editorType == 1 || _editorType == 2) {
        _checkButton = CheckButton::create();
        _checkButton->setTitleFont(platform::Font::systemFontOfSize(16));
        const std::string author =
            _originalTweet && _originalTweet->profile ? _originalTweet->profile->name.value_or("") : "";
        _checkButton->setTitle(_editorType == 1 ? "同时评论给 " + author : "同时转发到我的微博");
        _checkButton->sizeToFit();
        const double h = _checkButton->frame().size.height;
        // With a height of 21 the box lies at y = 275, or at 250 when the follow box takes 275;
        // both share the baseline of 296 used by the counter.
        _checkButton->setFrame({10, 296 - h - (_shouldFollow ? 25 : 0), _checkButton->frame().size.width, h});
        root->addSubview(_checkButton);
    }
    if (_shouldFollow) {
        _checkButtonFollow = CheckButton::create();
        _checkButtonFollow->setTitleFont(platform::Font::systemFontOfSize(16));
        _checkButtonFollow->setTitle("关注Oru鲁摩HD");
        _checkButtonFollow->sizeToFit();
        const double h = _checkButtonFollow->frame().size.height;
        _checkButtonFollow->setFrame({10, 296 - h, _checkButtonFollow->frame().size.width, h});
        root->addSubview(_checkButtonFollow);
    }
    _note->becomeFirstResponder();
    // Puts the cursor ahead of the starting text, so that typing begins before it.
    _note->setSelectedRange({0, 0});
}

// Over the limit nothing can be sent. Within it, type 1 may go out empty, while the others need
// text that is not blank or a picture.
void TweetEditorController::updateSendEnabled(bool withinLimit) {
    if (!_sendButton) return;
    if (!withinLimit) {
        _sendButton->setEnabled(false);
        return;
    }
    const bool hasText = !cleanTextMessage(_note->text()).empty();
    _sendButton->setEnabled(_editorType == 1 || hasText || _imagePreview->image() != nullptr);
}

void TweetEditorController::textViewDidChange(platform::TextView&) {
    const std::string text = _note->text();
    // Blank text counts as 0, but once there is real text the blanks around it count too, since
    // payload sends the text untrimmed.
    const int count = cleanTextMessage(text).empty() ? 0 : countWeiBoChars(text);
    const int remaining = kLimit - count;
    // The number has no sign; colour and wording tell the two cases apart. Ten over the limit
    // shows a red 10, while exactly at the limit shows a black 0 and can still be sent.
    _textLimit->setText(std::to_string(std::abs(remaining)));
    if (remaining >= 0) {
        _textLimit->setTextColor(platform::Color::blackColor());
        _textLimitLabelStart->setText(localized("You can input"));
    } else {
        _textLimit->setTextColor(platform::Color::redColor());
        _textLimitLabelStart->setText(localized("Already exceed"));
    }
    updateSendEnabled(remaining >= 0);
    // Needed after each change because the labels' widths depend on their texts.
    layoutLabels();
}

// Works from right to left: the last label is fixed 10 points from the right edge with its bottom
// at 296, and each label before it ends 10 points ahead of its neighbour. The frames therefore
// have to be set in this order.
void TweetEditorController::layoutLabels() {
    for (auto* label : {_textLimitLabelEnd.get(), _textLimit.get(), _textLimitLabelStart.get()})
        label->sizeToFit();
    const platform::Size end = _textLimitLabelEnd->frame().size;
    _textLimitLabelEnd->setFrame({kWidth - end.width - 10, 296 - end.height, end.width, end.height});
    const double y = _textLimitLabelEnd->frame().origin.y;
    const platform::Size limit = _textLimit->frame().size;
    _textLimit->setFrame(
        {_textLimitLabelEnd->frame().origin.x - 10 - limit.width, y, limit.width, limit.height});
    const platform::Size start = _textLimitLabelStart->frame().size;
    _textLimitLabelStart->setFrame(
        {_textLimit->frame().origin.x - 10 - start.width, y, start.width, start.height});
}

void TweetEditorController::imagePickerDidFinishPickingImage(
    const std::shared_ptr<platform::Image>& picture) {
    if (!picture) return;
    // Asking for the view loads it if necessary; without that the preview and the Send button
    // might not exist yet.
    view();
    // The full picture is kept for sending; only the preview uses the reduced one.
    _imageToUpload = picture;
    auto preview = compressedImageForImage(picture);
    _imagePreview->setImage(preview);
    const platform::Size p = preview->size(), v = _imagePreview->bounds().size;
    // A picture smaller than the preview on both axes is shown at its own size, since fitting
    // would enlarge and blur it.
    _imagePreview->setContentMode(p.width < v.width && p.height < v.height
                                      ? platform::ContentMode::Center
                                      : platform::ContentMode::ScaleAspectFit);
    // A picture alone is enough to post. If there is text, the button stays as the length check
    // left it, so a picture does not unlock text that is too long.
    if (cleanTextMessage(_note->text()).empty()) _sendButton->setEnabled(true);
}

void TweetEditorController::deleteSelectedImage() {
    _imagePreview->setImage(nullptr);
    _imageToUpload.reset();
    // With neither text nor picture there is nothing left to send.
    if (cleanTextMessage(_note->text()).empty()) _sendButton->setEnabled(false);
}

void TweetEditorController::pickPhoto() {
    std::vector<std::string> titles;
    // The camera entry may be absent, so the positions of the others shift; the click handler
    // compares titles and not indexes for that reason.
    if (platform::ImagePickerController::isSourceTypeAvailable(
            platform::ImagePickerControllerSourceType::Camera))
        titles.push_back(localized("ImagePickerTypeCamera"));
    titles.push_back(localized("ImagePickerPhotoLibrary"));
    if (_imagePreview->image()) titles.push_back(localized("deleteSelectedImage"));
    auto self = std::static_pointer_cast<TweetEditorController>(shared_from_this());
    _sheet = platform::ActionSheet::create("选择图片", self, "", "", titles);
    platform::Rect rect = _cameraButton->bounds();
    // In landscape the sheet points at a single point above the button's middle: for 90 x 90 that
    // is (45, -10).
    if (landscapeStatusBar()) rect = {rect.size.width / 2, rect.size.height / 2 - 55, 1, 1};
    _sheet->showFromRect(rect, _cameraButton, true);
    // Held while the sheet or the picker hangs on the camera button; each path that closes them
    // has to release it.
    _lockRotation = true;
}

void TweetEditorController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long index) {
    // A negative index means that no button was chosen.
    if (index < 0) return;
    const std::string title = sheet.buttonTitleAtIndex(index);
    if (title == localized("ImagePickerTypeCamera") || title == localized("ImagePickerPhotoLibrary")) {
        auto picker = platform::ImagePickerController::create();
        picker->setSourceType(title == localized("ImagePickerTypeCamera")
                                  ? platform::ImagePickerControllerSourceType::Camera
                                  : platform::ImagePickerControllerSourceType::PhotoLibrary);
        auto self = std::static_pointer_cast<TweetEditorController>(shared_from_this());
        picker->setDelegate(self);
        // An earlier popover is closed without animation before its last reference is replaced.
        if (_popover) _popover->dismissPopoverAnimated(false);
        _popover = platform::PopoverController::create(picker);
        _popover->setDelegate(self);
        _popover->presentPopoverFromRect(_cameraButton->frame(), view(), platform::PopoverArrowDirectionRight,
                                         true);
        _lockRotation = true;
    } else if (title == localized("deleteSelectedImage")) {
        deleteSelectedImage();
        // No picker follows, whatever the button's place in the sheet: rotation is free again.
        _lockRotation = false;
    }
}

void TweetEditorController::actionSheetDidDismissWithButtonIndex(platform::ActionSheet&, long index) {
    // Entries 0 and 1 may have opened a picker, in which case the visible popover keeps the lock.
    // Without a camera, entry 1 is the delete entry; no popover is visible then and the lock goes.
    if (index != 0 && index != 1)
        _lockRotation = false;
    else if (!_popover || !_popover->isPopoverVisible())
        _lockRotation = false;
}

void TweetEditorController::imagePickerControllerDidFinishPickingMediaWithInfo(
    platform::ImagePickerController&, const platform::ImagePickerMediaInfo& info) {
    // A null picture is ignored there, but the popover still closes and the lock is still
    // released.
    imagePickerDidFinishPickingImage(info.originalImage);
    if (_popover) _popover->dismissPopoverAnimated(true);
    _lockRotation = false;
}

void TweetEditorController::imagePickerControllerDidCancel(platform::ImagePickerController&) {
    if (_popover) _popover->dismissPopoverAnimated(true);
    _lockRotation = false;
}

void TweetEditorController::popoverControllerDidDismissPopover(platform::PopoverController&) {
    _lockRotation = false;
}

// Also works before the view is loaded, using the starting text. The blank test uses the trimmed
// text, yet the text goes out as typed.
TweetPayload TweetEditorController::payload() const {
    TweetPayload out;
    const std::string text = _note ? _note->text() : _startText;
    if (!cleanTextMessage(text).empty()) out.text = text;
    // The preview decides whether there is a picture, but the full-size one is what goes out.
    if (_imagePreview && _imagePreview->image()) out.image = _imageToUpload;
    // The same check box means "also comment" for type 1 and "also repost" for type 2, so only the
    // matching field is filled.
    if (_editorType == 1) out.addComment = _checkButton && _checkButton->isChecked();
    if (_editorType == 2) out.addTweet = _checkButton && _checkButton->isChecked();
    return out;
}

// The editor does not close itself here; that is left to the delegate.
void TweetEditorController::cancel() {
    if (auto d = delegate.lock()) d->tweetEditorDidCanceled(*this);
}

// Without a delegate nothing happens, not even the follow request. The follow state is asked again
// because it may have changed since viewDidLoad, for example through the sign-in.
void TweetEditorController::sendPayload(const TweetPayload& p) {
    auto d = delegate.lock();
    if (!d) return;
    d->tweetEditorDoPost(*this, p);
    if (!DataProvider::isFollowedOruSinaWeibo() && _checkButtonFollow && _checkButtonFollow->isChecked())
        DataProviderManager::sharedInstance()->followOfficialTwitterAccount();
}

void TweetEditorController::doPost() {
    if (!delegate.lock()) return;
    // Both buttons go off so that a second tap cannot post twice or cancel midway;
    // enableBarButtons turns them on again.
    _sendButton->setEnabled(false);
    _cancelButton->setEnabled(false);
    TweetPayload p = payload();
    if (DataProvider::isSinaWeiboAuthorized()) {
        sendPayload(p);
        return;
    }
    // Sign in first: the editor goes away, the sign-in sheet comes 2 s later and the post after success.
    _selfDuringDetour = std::static_pointer_cast<TweetEditorController>(shared_from_this());
    // Taken before the sheet closes, so that the post goes out exactly as it stood when Send was
    // pressed.
    _pendingPayload = std::move(p);
    // Closing the sheet can drop the last outside reference to the editor; _selfDuringDetour
    // carries it through the wait and the sign-in.
    if (auto root = rootController()) root->dismissModalViewControllerAnimated(false);
    std::weak_ptr<TweetEditorController> weak = _selfDuringDetour;
    // The timer holds only a weak pointer, as ownership lies with _selfDuringDetour, which
    // endDetour clears.
    platform::Timer::scheduledTimer(2.0, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->authSinWeibo();
    });
}

// Each of the three delegate callbacks finishes through endDetour; without one of them the
// self-reference would keep the editor alive.
void TweetEditorController::authSinWeibo() {
    _auth = browser::TwitterAuthController::create();
    if (_pendingPayload) _auth->setContext(*_pendingPayload);
    _auth->setDelegate(std::static_pointer_cast<TweetEditorController>(shared_from_this()));
    _auth->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
    _auth->show();
}

// The controller is dismissed before _auth lets go of it, and must not be used after that, since
// _auth may hold its last reference.
void TweetEditorController::endDetour(browser::TwitterAuthController& controller) {
    controller.dismissModalViewControllerAnimated(true);
    _pendingPayload.reset();
    _auth.reset();
    _selfDuringDetour.reset();  // may free the editor: last
}

void TweetEditorController::twitterAuthControllerAuthSucceeded(browser::TwitterAuthController& controller) {
    // Keeps the editor alive until this method returns, even though endDetour drops the
    // self-reference.
    auto keep = std::static_pointer_cast<TweetEditorController>(shared_from_this());
    // Has to come before endDetour, which clears the payload.
    if (_pendingPayload) sendPayload(*_pendingPayload);
    endDetour(controller);
}

void TweetEditorController::twitterAuthControllerDidCanceled(browser::TwitterAuthController& controller) {
    auto keep = std::static_pointer_cast<TweetEditorController>(shared_from_this());
    // The stored post is discarded and nothing is sent; a failed sign-in ends the same way.
    endDetour(controller);
}

void TweetEditorController::twitterAuthControllerAuthFailed(browser::TwitterAuthController& controller,
                                                            const std::string&) {
    auto keep = std::static_pointer_cast<TweetEditorController>(shared_from_this());
    endDetour(controller);
}

void TweetEditorController::show() { showFromViewController(rootController()); }

// Presents first and positions afterwards, because the sheet gets its container view only by being
// presented. Does nothing without a controller to present from.
void TweetEditorController::showFromViewController(
    const std::shared_ptr<platform::ViewController>& controller) {
    if (!controller) return;
    auto navigation = platform::NavigationController::create(
        std::static_pointer_cast<platform::ViewController>(shared_from_this()));
    navigation->setModalTransitionStyle(modalTransitionStyle());
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    // The bar's backdrop, stretched over its whole width.
    auto bar = navigation->navigationBar();
    if (auto backdrop = image("navigationbar_bg.png")) {
        auto backdropView = platform::ImageView::create(bar->bounds());
        backdropView->setImage(backdrop->stretchableImage(18, 0));
        backdropView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        // Index 0 puts the backdrop behind the bar's title and buttons.
        bar->insertSubview(backdropView, 0);
    }
    controller->presentModalViewController(navigation, true);
    auto rootView = controller->view();
    const platform::Size b = rootView->bounds().size;
    // Rounded up to whole points to keep text sharp. In landscape the sheet sits 20 points from
    // the top and is not centred vertically.
    const double x = std::ceil((b.width - kWidth) / 2);
    const double y = landscapeStatusBar() ? 20 : std::ceil((b.height - kHeight) / 2);
    auto sheet = navigation->view();
    // The container is what gets sized when there is one; otherwise the sheet itself takes the
    // frame.
    if (auto container = sheet->superview()) {
        container->setBackgroundColor(platform::Color::clearColor());
        container->setFrame({x, y, kWidth, kHeight});
    } else {
        sheet->setFrame({x, y, kWidth, kHeight});
    }
}

void TweetEditorController::startSendingAnimation() {
    auto navigation = navigationController();
    if (!navigation) return;
    auto bar = navigation->navigationBar();
    // The tag finds the spinner of an earlier call, so repeated sends reuse one and do not stack
    // them up.
    auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicatorView>(bar->viewWithTag(10001));
    if (!spinner) {
        spinner = platform::ActivityIndicatorView::create();
        spinner->setActivityIndicatorViewStyle(platform::ActivityIndicatorViewStyle::White);
        spinner->setTag(10001);
        spinner->setHidesWhenStopped(true);
        bar->addSubview(spinner);
    }
    const platform::Size b = bar->bounds().size;
    // The spinner ends 20 points from the right edge; in a bar 44 high its y is 12.
    spinner->setFrame({b.width - 40, (b.height - 20) / 2, 20, 20});
    spinner->startAnimating();
}

// The spinner stays in the bar, hidden by its own setting, ready for the next start.
void TweetEditorController::stopSendingAnimation() {
    auto navigation = navigationController();
    if (!navigation) return;
    if (auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicatorView>(
            navigation->navigationBar()->viewWithTag(10001)))
        spinner->stopAnimating();
}

// Finds an open editor only if it is the first controller of a navigation controller presented by
// the root, which is how show sets it up; otherwise null.
std::shared_ptr<TweetEditorController> TweetEditorController::findModalController() {
    auto root = rootController();
    if (!root) return nullptr;
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(root->modalViewController());
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<TweetEditorController>(navigation->viewControllers().front());
}

void TweetEditorController::reenableModalBarButtons() {
    if (auto editor = findModalController()) editor->enableBarButtons(true, true);
}

// A false flag leaves that side as it is and does not disable it.
void TweetEditorController::enableBarButtons(bool left, bool right) {
    auto item = navigationItem();
    if (!item) return;
    for (const auto& barItem : {left ? item->leftBarButtonItem() : nullptr,
                                right ? item->rightBarButtonItem() : nullptr}) {
        if (!barItem) continue;
        barItem->setEnabled(true);
        // doPost disables the button inside the bar item, so enabling the item alone would not be
        // enough.
        if (auto control = std::dynamic_pointer_cast<platform::Control>(barItem->customView()))
            control->setEnabled(true);
    }
}

// The argument is ignored: closing is animated with a flip in each case, and without a navigation
// controller nothing happens.
void TweetEditorController::dismissModalViewControllerAnimated(bool) {
    if (auto navigation = navigationController()) {
        navigation->setModalTransitionStyle(platform::ModalTransitionStyle::FlipHorizontal);
        navigation->dismissViewControllerAnimated(true);
    }
}

}  // namespace microblog
