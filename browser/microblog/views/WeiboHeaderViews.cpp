/*
 * Builds the two author headers of a post: a wrapped title line for the reposting user and a
 * one-line signature. Each setWeiboMessage fills the labels from a message and asks for a new
 * layout. The signature keeps its label sizes in their frames, so text must be set and fitted
 * before sizeThatFits or layoutSubviews reads them. The title leaves its measuring and wrapping to
 * the compact label, which reserves room at the start of the text for the avatar.
 */
#include "browser/microblog/views/WeiboHeaderViews.h"

#include <algorithm>

#include "browser/microblog/StringAdditions.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/reader/views/UrlImageView.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace microblog {
namespace {

constexpr const char* kFontName = "STHeitiSC-Light";
constexpr double kGap = 5;
constexpr double kLineWidth = 40;
constexpr double kAvatarSide = 24;

std::shared_ptr<platform::Label> makeLabel(double size, const platform::Color& color) {
    auto label = platform::Label::create();
    label->setFont(platform::Font::fontWithName(kFontName, size));
    label->setTextColor(color);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

std::string text(const OptionalText& t) { return t.value_or(std::string()); }

// Adds one part with its own font and colour, which lets a single label mix the author, content
// and time styles.
void append(platform::AttributedString& out, const std::string& part, const platform::Font& font,
            const platform::Color& color) {
    platform::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    out.append(platform::AttributedString(part, attributes));
}

}  // namespace

std::string weiboSharedWord() {
    return platform::Bundle::mainBundle()->localizedStringForKey("Weibo Shared");
}
std::string weiboForwardWord() {
    return platform::Bundle::mainBundle()->localizedStringForKey("Weibo Forward");
}

// ---- WeiboCompactLabel ----

void WeiboCompactLabel::initWithFrame(const platform::Rect& frame) {
    RTAttributedLabel::initWithFrame(frame);
    // Passing 0 names no link type, so addresses in the title are not turned into links
    // automatically.
    setAutomaticallyAddLinksForType(0);
}

// Joins placeholder, author, forward word, content and time into one attributed text. The line
// spacing is read from the label, so setFlineSpacing has to be called first, as WeiboTitleView
// does.
void WeiboCompactLabel::setWeiboContent(const std::string& content, const std::string& author,
                                        const std::string& time, platform::Size prefix) {
    platform::AttributedString out("\xEF\xBF\xBC");
    auto placeholder = std::make_shared<platform::RunDelegate>();
    placeholder->width = prefix.width;
    // Ascent and descent add up to the prefix height: for 34x8 they are 5 and 3, so the
    // placeholder claims little height and the fonts decide the line.
    placeholder->ascent = prefix.height - 3;
    placeholder->descent = 3;
    // Set while the text holds nothing but the placeholder, so the range covers it and not the
    // author's name.
    out.setRunDelegate(placeholder, {0, out.length()});
    append(out, author, platform::Font::fontWithName(kFontName, 16), platform::Color::rgb255(45, 186, 211));
    const std::string word = weiboForwardWord();
    // Content that is just the forward word is not preceded by the same word again.
    const std::string middle = content == word ? "   " + content : "  " + word + " " + content;
    append(out, middle, platform::Font::fontWithName(kFontName, 14), platform::Color::rgb255(56, 56, 57));
    append(out, "  | " + time, platform::Font::fontWithName(kFontName, 14),
           platform::Color::rgb255(155, 155, 155));
    platform::ParagraphStyle style;
    style.lineSpacing = flineSpacing();
    style.lineBreakMode = platform::LineBreakMode::WordWrap;
    // Applied after the last append, so the range covers the complete text.
    out.setParagraphStyle(style, {0, out.length()});
    setAttributedText(out);
}

// ---- WeiboSignatureView ----

void WeiboSignatureView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _name = makeLabel(16, platform::Color::rgb255(0, 173, 204));
    addSubview(_name);
    _status = makeLabel(16, platform::Color::rgb255(136, 136, 136));
    _status->setText(weiboSharedWord());
    _status->sizeToFit();
    addSubview(_status);
    _timeLabel = makeLabel(14, platform::Color::lightGrayColor());
    addSubview(_timeLabel);
    _photo = browser::UrlImageView::create();
    _photo->setBackgroundColor(platform::Color::clearColor());
    addSubview(_photo);
    _spliteView = platform::View::create();
    _spliteView->setBackgroundColor(platform::Color::lightGrayColor());
    addSubview(_spliteView);
    _horizontalView = platform::View::create({0, 8, kLineWidth, 1});
    _horizontalView->setBackgroundColor(platform::Color::rgb255(155, 155, 155));
    addSubview(_horizontalView);
}

void WeiboSignatureView::setWeiboMessage(const std::shared_ptr<WeiboMessage>& message) {
    if (!message) return;
    _weiboMessage = message;
    const auto& retweet = message->retweet();
    // For a repost the signature names the original author, while the time below still comes from
    // the message itself.
    const auto profile = retweet ? retweet->profile : message->profile;
    // A retweet without a profile has no author to sign for, so the whole signature is hidden
    // instead of showing the reposting user.
    _hiddenAll = retweet && !retweet->profile;
    if (profile) {
        if (profile->profile_image_url) _photo->setStrUrl(*profile->profile_image_url);
        _photo->sizeToFit();
        platform::Rect f = _photo->frame();
        // The avatar has a fixed square size, whatever size the picture was fitted to.
        f.size = {kAvatarSide, kAvatarSide};
        _photo->setFrame(f);
        _name->setText(text(profile->name));
    } else {
        _name->setText("");
    }
    // The fitted width is needed beyond display: sizeThatFits and layoutSubviews take it from the
    // label's frame.
    _name->sizeToFit();
    _status->setText(weiboSharedWord());
    _status->sizeToFit();
    _timeLabel->setText(weiboDisplayDateStringFromWeiboDateString(message->created_date).value_or(""));
    _timeLabel->sizeToFit();
    applyVisibility();
    setNeedsLayout();
}

// Changes the width that sizeThatFits reports, so a caller that sizes the view must measure again
// afterwards.
void WeiboSignatureView::setShowTimeLabel(bool show) {
    _showTimeLabel = show;
    applyVisibility();
    setNeedsLayout();
}

void WeiboSignatureView::setShowNameLabelLine(bool show) {
    _showNameLabelLine = show;
    applyVisibility();
    setNeedsLayout();
}

// Combines the flags in one place, so the order of setter calls doesn't matter. _hiddenAll wins
// over both show flags, and the divider follows the time label.
void WeiboSignatureView::applyVisibility() {
    _horizontalView->setHidden(_hiddenAll || !_showNameLabelLine);
    _photo->setHidden(_hiddenAll);
    _name->setHidden(_hiddenAll);
    _status->setHidden(_hiddenAll);
    _timeLabel->setHidden(_hiddenAll || !_showTimeLabel);
    _spliteView->setHidden(_hiddenAll || !_showTimeLabel);
}

// Must agree with the positions in layoutSubviews. With name 60, status 80, time 100 and both
// flags on, it gives 20 + 80 + 65 + 24 + 40 + 1 + 100 = 330, exactly where the time label ends
// there. Hidden labels still count through their frames.
platform::Size WeiboSignatureView::sizeThatFits(platform::Size size) const {
    _nameWidth = _name->frame().size.width + kGap;
    double width = (_showTimeLabel ? 20 : 10) + _status->frame().size.width + _nameWidth + kAvatarSide;
    if (_showNameLabelLine) width += kLineWidth;
    if (_showTimeLabel) width += 1 + _timeLabel->frame().size.width;
    return {width, size.height};
}

// Places the parts from left to right, each from the right edge of the one before, so the order of
// these lines matters. With a name 60 wide, the avatar spans 45 to 69, the name starts at 74 and
// the status at 139.
void WeiboSignatureView::layoutSubviews() {
    _nameWidth = _name->frame().size.width + kGap;
    _horizontalView->setFrame({0, 8, kLineWidth, 1});
    _photo->setFrame({kLineWidth + kGap, _showNameLabelLine ? -5.0 : 3.0, kAvatarSide, kAvatarSide});
    const double nameX = _photo->frame().maxX() + kGap;
    _name->setFrame({nameX, 0, _name->frame().size.width, _name->frame().size.height});
    const double statusX = nameX + _nameWidth + (_showNameLabelLine ? 0 : kGap);
    _status->setFrame({statusX, 0, _status->frame().size.width, _status->frame().size.height});
    _spliteView->setFrame({_status->frame().maxX() + kGap, 0, 1, 18});
    _timeLabel->setFrame({_spliteView->frame().maxX() + kGap, 0, _timeLabel->frame().size.width,
                          _timeLabel->frame().size.height});
}

// ---- WeiboTitleView ----

void WeiboTitleView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _photo = browser::UrlImageView::create({0, -5, kAvatarSide, kAvatarSide});
    _photo->setBackgroundColor(platform::Color::clearColor());
    _label = WeiboCompactLabel::create(bounds());
    _label->setBackgroundColor(platform::Color::clearColor());
    addSubview(_label);
    // Added after the label, so the avatar is drawn over the space that the placeholder keeps
    // free.
    addSubview(_photo);
}

void WeiboTitleView::setWeiboMessage(const std::shared_ptr<WeiboMessage>& message) {
    if (!message) return;
    _weiboMessage = message;
    _photo->setFrame({0, -5, kAvatarSide, kAvatarSide});
    if (message->profile && message->profile->profile_image_url)
        _photo->setStrUrl(*message->profile->profile_image_url);
    _label->setFlineSpacing(4);
    _label->setLineBreakMode(platform::LineBreakMode::WordWrap);
    // The prefix of 34 is the 24 point avatar plus 10 points of space before the name. A missing
    // profile gives an empty name, and the rest of the line is still built.
    _label->setWeiboContent(text(message->text()), message->profile ? text(message->profile->name) : "",
                            weiboDisplayDateStringFromWeiboDateString(message->created_date).value_or(""),
                            {34, 8});
    setNeedsLayout();
}

// The label's size is the view's size, so the page can make the title as high as its wrapped text
// needs.
platform::Size WeiboTitleView::sizeThatFits(platform::Size size) const { return _label->sizeThatFits(size); }

void WeiboTitleView::layoutSubviews() {
    _photo->setFrame({0, -5, kAvatarSide, kAvatarSide});
    // The label starts at the view's left edge, which keeps its placeholder under the avatar.
    _label->setFrame(bounds());
}

}  // namespace microblog
