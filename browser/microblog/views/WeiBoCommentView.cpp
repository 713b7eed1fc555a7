/*
 * Runs the comment panel of a post, with its paging, refresh and slide state and its row text,
 * plus the avatar button and the tiled lines. Replies enter through commentValueChanged, which
 * replaces or extends _marrayComment; the row methods read that list, and _bReachEnd decides
 * whether a see-more row follows it. Requests go out to a weakly held delegate, from a tap on that
 * row or from the pull header, to which the panel passes its scroll events. _bRefreshComment,
 * isMoreComment_ and _showBeeing carry the state from request to reply, and commentValueChanged or
 * egoRefreshEnd clears them. setVerticalFrame or setHorizontalFrame has to run before use, because
 * layoutPanel attaches the data source and delegates.
 */
#include "browser/microblog/views/WeiBoCommentView.h"

#include <algorithm>

#include "browser/microblog/SinaWeiboRequest.h"
#include "browser/microblog/StringAdditions.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/base/Log.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace microblog {
namespace {

constexpr const char* kFontName = "STHeitiSC-Light";
const platform::Color kHighlight = platform::Color::rgb255(34, 151, 200);
constexpr const char* kCommentsWord = "评论";
// Row labels start at x 82, so this width ends them at 305 and leaves 20 points free in the
// 325-point panel. Row drawing and row height both measure with it and have to agree.
constexpr double kLabelWidth = 223;

// Loads a tile once and shares it through the global dictionary. A failed load is not stored, so
// the next call tries again, and the result can be null.
std::shared_ptr<platform::Image> tileImage(const char* key, const char* file) {
    auto image = browser::GlobalDictionary::objectForKey<platform::Image>(key);
    if (!image) {
        image = platform::Image::imageNamed(file);
        if (image) browser::GlobalDictionary::setObject(image, key);
    }
    return image;
}

// A missing picture counts as height 0, so the layout closes up around it instead of failing.
double imageHeight(const std::shared_ptr<platform::ImageView>& view) {
    return view->image() ? view->image()->size().height : 0;
}

// The set holds ASCII and full-width punctuation. The \r matters most: commentRowText puts it
// between comment and time, so a mention at the very end of a comment stops before the time.
bool isMentionDelimiter(char16_t c) {
    static const std::u16string delimiters = u" ,:?#*()}{@，：？!！.。（）\r";
    return delimiters.find(c) != std::u16string::npos;
}

}  // namespace

// ---- dash lines ----

void VerticalDashLine::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    // Loads the tile ahead of drawing; tileRects and drawRect only look it up and never load it
    // themselves.
    tileImage(kImageKey, "StartViewResources.bundle/Images/line_v.png");
}

// The number of tiles follows from the length of the view, so a new frame needs a new drawing.
void VerticalDashLine::setFrame(const platform::Rect& frame) {
    platform::View::setFrame(frame);
    setNeedsDisplay();
}

// Lays tiles from the top until the height is covered; the last one may reach past the end. With a
// height of 25 and a 10-point tile they start at 0, 10 and 20, and the last ends at 30.
std::vector<platform::Rect> VerticalDashLine::tileRects() const {
    std::vector<platform::Rect> rects;
    auto tile = browser::GlobalDictionary::objectForKey<platform::Image>(kImageKey);
    // A tile without height would make the step 0 and the loop below endless.
    if (!tile || tile->size().height <= 0) return rects;
    const double step = tile->size().height;
    for (double y = 0; y < bounds().size.height; y += step) rects.push_back({0, y, 1, step});
    return rects;
}

void VerticalDashLine::drawRect(const platform::Rect&) {
    auto tile = browser::GlobalDictionary::objectForKey<platform::Image>(kImageKey);
    if (!tile) return;
    for (const platform::Rect& r : tileRects()) tile->drawInRect(r);
}

// Works as the vertical line does, with x in place of y and its own dictionary key, so the two
// tiles do not replace each other.
void HorizontalDashLine::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    tileImage(kImageKey, "StartViewResources.bundle/Images/line_h.png");
}

void HorizontalDashLine::setFrame(const platform::Rect& frame) {
    platform::View::setFrame(frame);
    setNeedsDisplay();
}

std::vector<platform::Rect> HorizontalDashLine::tileRects() const {
    std::vector<platform::Rect> rects;
    auto tile = browser::GlobalDictionary::objectForKey<platform::Image>(kImageKey);
    // The width is the step here, so it must be above 0 for the loop to end.
    if (!tile || tile->size().width <= 0) return rects;
    const double step = tile->size().width;
    for (double x = 0; x < bounds().size.width; x += step) rects.push_back({x, 0, step, 1});
    return rects;
}

void HorizontalDashLine::drawRect(const platform::Rect&) {
    auto tile = browser::GlobalDictionary::objectForKey<platform::Image>(kImageKey);
    if (!tile) return;
    for (const platform::Rect& r : tileRects()) tile->drawInRect(r);
}

// ---- avatars and the column button ----

void WeiBoDetailIcon::setDefaultImage() { setImage(platform::Image::imageNamed("touxiang_48.png")); }

// Builds the label, six avatar slots and the line once; later calls only move them or change their
// pictures. The closing layoutSubviews call places them, since the one made during the base
// class's setup returns early.
void WeiboCommentUserIconsView::initWithFrame(const platform::Rect& frame) {
    platform::Button::initWithFrame(frame);
    _lblTitle = platform::Label::create();
    _lblTitle->setText(kCommentsWord);
    _lblTitle->setFont(platform::Font::fontWithName(kFontName, 16));
    _lblTitle->setTextColor(platform::Color::blackColor());
    _lblTitle->setBackgroundColor(platform::Color::clearColor());
    addSubview(_lblTitle);
    for (int k = 0; k < 6; ++k) {
        auto icon = WeiBoDetailIcon::create();
        // Lets a touch on an avatar count as a touch on the button itself.
        icon->setUserInteractionEnabled(false);
        _arrayImageView.push_back(icon);
        addSubview(icon);
    }
    _vVerticleLine = VerticalDashLine::create();
    addSubview(_vVerticleLine);
    layoutSubviews();
}

void WeiboCommentUserIconsView::layoutSubviews() {
    platform::Button::layoutSubviews();
    if (!_lblTitle) return;  // the button lays out while it is being built
    auto top = platform::Image::imageNamed("comment_top.png");
    const double topHeight = top ? top->size().height : 0;
    _lblTitle->setFrame({13, topHeight, 52, 44});
    const double firstY = _lblTitle->frame().maxY();
    for (size_t k = 0; k < _arrayImageView.size(); ++k)
        _arrayImageView[k]->setFrame({13, firstY + 57.0 * static_cast<double>(k), 52, 52});
    _vVerticleLine->setFrame({0, 10, 1, bounds().size.height - 10});
}

// Addresses past the sixth stay in _arrayIconUrl but have no slot to show them.
void WeiboCommentUserIconsView::setArrayIconUrl(const std::optional<std::vector<std::string>>& urls) {
    _arrayIconUrl = urls.value_or(std::vector<std::string>{});
    for (size_t k = 0; k < _arrayImageView.size(); ++k) {
        if (k < _arrayIconUrl.size()) {
            _arrayImageView[k]->setStrUrl(_arrayIconUrl[k]);
        } else {
            _arrayImageView[k]->setStrUrl("");
            // The picture is cleared after the address is set, so the slot ends up empty whatever
            // setStrUrl has put there.
            _arrayImageView[k]->setImage(nullptr);
        }
    }
}

// ---- pull-to-refresh header ----

void CommentRefreshHeaderView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    // Label and spinner are placed from the lower edge of the given frame. A height of 100 puts
    // them at y 52 and 62.
    _statusLabel = platform::Label::create({0, frame.size.height - 48, frame.size.width, 20});
    _statusLabel->setFont(platform::Font::fontWithName(kFontName, 13));
    _statusLabel->setTextAlignment(platform::TextAlignment::Center);
    _statusLabel->setBackgroundColor(platform::Color::clearColor());
    _statusLabel->setTextColor(platform::Color::grayColor());
    addSubview(_statusLabel);
    _spinner = platform::ActivityIndicatorView::create({25, frame.size.height - 38, 20, 20});
    addSubview(_spinner);
    // Has to come last, because setState uses the label and the spinner.
    setState(Normal);
}

// Sets text and spinner to match the state. Pulling leaves the spinner alone: it is entered only
// from Normal, where the spinner is already stopped.
void CommentRefreshHeaderView::setState(State state) {
    _state = state;
    switch (state) {
        case Normal:
            _statusLabel->setText("下拉可以刷新");
            _spinner->stopAnimating();
            break;
        case Pulling:
            _statusLabel->setText("松开即可刷新");
            break;
        case Loading:
            _statusLabel->setText("正在加载");
            _spinner->startAnimating();
            break;
    }
}

// Switches between Normal and Pulling while the finger is down. Offsets are negative when the
// content is pulled down: -70 turns Normal into Pulling, going back to -40 restores Normal, and
// exactly -65 changes neither.
void CommentRefreshHeaderView::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (_state == Loading) return;
    auto d = _delegate.lock();
    const bool loading = d && d->refreshHeaderDataSourceIsLoading(*this);
    if (!scrollView.isDragging() || loading) return;
    const double y = scrollView.contentOffset().y;
    if (_state == Pulling && y > -kTriggerDistance && y < 0)
        setState(Normal);
    else if (_state == Normal && y < -kTriggerDistance)
        setState(Pulling);
}

// Decides by the offset at release and not by the state, so exactly -65 triggers as well. Without
// a delegate nothing starts, as nobody could end the loading.
void CommentRefreshHeaderView::scrollViewDidEndDragging(platform::ScrollView& scrollView) {
    auto d = _delegate.lock();
    const bool loading = d && d->refreshHeaderDataSourceIsLoading(*this);
    if (scrollView.contentOffset().y <= -kTriggerDistance && !loading && d) {
        // The state changes before the call because the delegate may report the end of loading
        // inside it, as WeiBoCommentView does. In the other order Loading would overwrite that
        // Normal.
        setState(Loading);
        d->refreshHeaderDidTriggerRefresh(*this);
    }
}

void CommentRefreshHeaderView::dataSourceDidFinishedLoading(platform::ScrollView&) {
    // Only a header that has left Normal gets a new time, so a second report for the same refresh
    // keeps the first time.
    if (_state != Normal) _lastUpdated = platform::WallClock::now().timeIntervalSince1970();
    setState(Normal);
}

// ---- comment text ----

platform::AttributedString commentRowText(const WeiboComment& comment) {
    // A missing profile or name gives an empty name, and the author part is then just the colon.
    const std::string name = comment.profile && comment.profile->name ? *comment.profile->name : "";
    const std::string author = name + "：";
    const std::string text =
        author + comment.comment_text.value_or("") + "\r" +
        weiboDisplayDateStringFromWeiboDateString(comment.comment_created_date).value_or("");
    platform::TextAttributes base;
    base.font = platform::Font::fontWithName(kFontName, 16);
    base.foregroundColor = platform::Color::blackColor();
    platform::AttributedString out(text, base);

    // Colour ranges count UTF-16 units, so the search runs on UTF-16 text; byte offsets into the
    // UTF-8 string would be wrong after any Chinese character.
    const std::u16string units = platform::utf8ToUtf16(text);
    const size_t at = units.find(u'@');
    if (at != std::u16string::npos) {
        // Looks for the end of the mention that starts at the first @. In "A：hi @B ok" the @ is
        // unit 5 and the space after B is unit 7, so the mention is "@B" and the coloured range is
        // {5, 2}. An @ in the name or comment finds an end at the \r at the latest.
        for (size_t i = at + 1; i < units.size(); ++i) {
            platform::log::debug("comment mention character {}", platform::utf16ToUtf8(units.substr(i, 1)));
            if (!isMentionDelimiter(units[i])) continue;
            const std::u16string mention = units.substr(at, i - at);
            platform::log::debug("comment mention {}", platform::utf16ToUtf8(mention));
            // The mention begins with the first @ of the text, so this finds the same position as
            // at.
            const size_t first = units.find(mention);
            out.setForegroundColor(kHighlight, {first, mention.size()});
            break;
        }
    }
    const platform::Utf16Range authorRange = platform::utf16RangeOfString(text, author);
    if (authorRange.length > 0) out.setForegroundColor(kHighlight, authorRange);
    return out;
}

// ---- the panel ----

void WeiBoCommentView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    // Starts closed and transparent at the portrait position; layoutPanel sets the real frame.
    _vBackgroudComment = platform::View::create({638, 0, kPanelWidth, frame.size.height});
    _vBackgroudComment->setBackgroundColor(platform::Color::rgb255(242, 242, 242));
    _vBackgroudComment->setTag(kPanelTag);
    _vBackgroudComment->setAlpha(0);
    addSubview(_vBackgroudComment);

    _topImage = platform::ImageView::create();
    _topImage->setImage(platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/comment_top.png"));
    _topImage->sizeToFit();
    _vBackgroudComment->addSubview(_topImage);
    // The top picture must be set before this point, because both the title and titleBottom take
    // their position from its height.
    lblNewComment = platform::Label::create({23, imageHeight(_topImage), 52, 44});
    lblNewComment->setText(kCommentsWord);
    lblNewComment->setFont(platform::Font::fontWithName(kFontName, 16));
    lblNewComment->setBackgroundColor(platform::Color::clearColor());
    _vBackgroudComment->addSubview(lblNewComment);

    _tableViewComment = platform::TableView::create({0, titleBottom(), kPanelWidth, 100});
    _tableViewComment->setBackgroundColor(platform::Color::clearColor());
    _tableViewComment->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    _tableViewComment->setShowsVerticalScrollIndicator(true);
    _vBackgroudComment->addSubview(_tableViewComment);

    _shadow = platform::ImageView::create({-9, 0, 9, frame.size.height});
    if (auto shadow = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/conmment_shadow.png"))
        _shadow->setImage(shadow->stretchableImage(0, 163));
    _vBackgroudComment->addSubview(_shadow);
    fool = platform::ImageView::create();
    fool->setImage(platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/comment_bottom.png"));
    fool->sizeToFit();
    _vBackgroudComment->addSubview(fool);

    _refreshHeaderView = CommentRefreshHeaderView::create({0, -100, kPanelWidth, 100});
    _tableViewComment->addSubview(_refreshHeaderView);

    // A tap beside the panel closes it. gestureRecognizerShouldReceiveTouch filters out touches on
    // the panel, but only once layoutPanel has made this view the recognizer's delegate.
    auto tap =
        platform::TapGestureRecognizer::create([this](platform::GestureRecognizer&) { closedComment(); });
    tap->setCancelsTouchesInView(false);
    addGestureRecognizer(tap);
    // One spinner serves every see-more row. It has no parent until such a row is tapped.
    _seeMoreSpinner = platform::ActivityIndicatorView::create({0, 0, 30, 30});
}

// Lower edge of the 44-point title, which is where the table begins.
double WeiBoCommentView::titleBottom() const { return imageHeight(_topImage) + 44; }

// Places the panel for one orientation and can be called again on each rotation: the open or
// closed state is kept in _bisScaningComment and picks the x position. The panel travels 198
// points either way, from 638 to 440 or from 895 to 697.
void WeiBoCommentView::layoutPanel(const platform::Rect& button, const platform::Rect& frame, bool vertical) {
    auto self = std::static_pointer_cast<WeiBoCommentView>(sharedView());
    _tableViewComment->setDataSource(self);
    _tableViewComment->setDelegate(self);
    _refreshHeaderView->setDelegate(self);
    for (auto& recognizer : gestureRecognizers()) recognizer->setDelegate(self);

    _isVertical = vertical;
    const double openX = vertical ? 440 : 697;
    const double closedX = vertical ? 638 : 895;
    const double height = frame.size.height - button.origin.y;
    _vBackgroudComment->setFrame(
        {_bisScaningComment ? openX : closedX, button.origin.y, kPanelWidth, height});
    // The table gets what title and bottom picture leave over. With a panel height of 960, a top
    // picture of 10 and a bottom picture of 20, the table starts at 54, is 886 high and ends at
    // 940, where the bottom picture begins.
    const double tableHeight = height - titleBottom() - imageHeight(fool);
    _tableViewComment->setFrame({0, titleBottom(), kPanelWidth, tableHeight});
    fool->setFrame(
        {0, _tableViewComment->frame().maxY(), fool->frame().size.width, fool->frame().size.height});
    _shadow->setFrame({-9, 0, 9, height});
    // Puts the header's lower edge at the start of the table content, so it shows only when the
    // content is pulled down.
    _refreshHeaderView->setFrame({0, -tableHeight, kPanelWidth, tableHeight});
}

void WeiBoCommentView::setVerticalFrame(const platform::Rect& button, const platform::Rect& frame) {
    layoutPanel(button, frame, true);
}

void WeiBoCommentView::setHorizontalFrame(const platform::Rect& button, const platform::Rect& frame) {
    layoutPanel(button, frame, false);
}

// The argument is not used. The hidden flag that closedComment sets is left as it is, so the owner
// has to show the view for the slide to be seen.
void WeiBoCommentView::scanCommentWithY(double) {
    _bisScaningComment = true;
    const double openX = _isVertical ? 440 : 697;
    platform::ViewAnimation::animateWithDuration(0.3, [this, openX] {
        platform::Rect f = _vBackgroudComment->frame();
        f.origin.x = openX;
        _vBackgroudComment->setFrame(f);
        _vBackgroudComment->setAlpha(1);
    });
}

// The flag drops at once, so a layout during the slide already uses the closed position. Hiding
// the view and telling the delegate wait for the end of the animation.
void WeiBoCommentView::closedComment() {
    _bisScaningComment = false;
    const double closedX = _isVertical ? 638 : 895;
    // The completion holds the view weakly, so it neither keeps it alive nor touches it once it is
    // gone.
    std::weak_ptr<WeiBoCommentView> weak = std::static_pointer_cast<WeiBoCommentView>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        0.3,
        [this, closedX] {
            platform::Rect f = _vBackgroudComment->frame();
            f.origin.x = closedX;
            _vBackgroudComment->setFrame(f);
            _vBackgroudComment->setAlpha(0);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            self->setHidden(true);
            if (auto d = self->delegate()) d->WeiboCommentViewGoToCloseComment(*self);
        });
}

bool WeiBoCommentView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                                           platform::Touch& touch) {
    // The point is relative to the panel. With the panel at x 440, a touch at 500 becomes 60, lies
    // inside and is refused; one at 300 becomes -140 and may close the panel.
    const platform::Point p = touch.locationInView(_vBackgroudComment.get());
    return !_vBackgroudComment->bounds().containsPoint(p);
}

// Ends the busy state of the see-more row. Taking the spinner out of its row frees it for the next
// one, and clearing _showBeeing lets the row be tapped again.
void WeiBoCommentView::stopSeeMoreBusy() {
    _seeMoreSpinner->stopAnimating();
    _seeMoreSpinner->removeFromSuperview();
    _showBeeing = false;
}

// Takes in one page. After a refresh request it replaces the list, otherwise it extends it: with
// 20 comments held, a page of 15 leaves 15 in the first case and 35 in the second.
void WeiBoCommentView::commentValueChanged(const WeiboCommentPage& reply) {
    const auto& comments = reply.weiboComment;
    if (_bRefreshComment) {
        _marrayComment.clear();
        _bRefreshComment = false;
    }
    // Only a numeric 0 marks the last page here; a missing or non-numeric id leaves the see-more
    // row in place.
    _bReachEnd =
        reply.nextCommentId && reply.nextCommentId->isNumber() && reply.nextCommentId->integerValue() == 0;
    // Null entries are dropped, since the row methods use list entries without a check.
    for (const auto& comment : comments)
        if (comment) _marrayComment.push_back(comment);
    // An empty page ends the list whatever its next id says; otherwise the see-more row could be
    // tapped without end.
    if (comments.empty()) _bReachEnd = true;
    // A hidden table is not reloaded. reloadTableView lets the owner do that later.
    if (!isHidden()) _tableViewComment->reloadData();
    _refreshHeaderView->dataSourceDidFinishedLoading(*_tableViewComment);
    stopSeeMoreBusy();
    isMoreComment_ = false;
}

// Ends a request without new comments. The list stays, the see-more row returns, and the dropped
// refresh mark makes the next page extend the list instead of replacing it.
void WeiBoCommentView::egoRefreshEnd() {
    _bReachEnd = false;
    if (!isHidden()) _tableViewComment->reloadData();
    _refreshHeaderView->dataSourceDidFinishedLoading(*_tableViewComment);
    stopSeeMoreBusy();
    isMoreComment_ = false;
    _bRefreshComment = false;
}

void WeiBoCommentView::reloadTableView() { _tableViewComment->reloadData(); }

void WeiBoCommentView::cleanTableView() {
    _marrayComment.clear();
    // Marking the end also removes the see-more row, so the table becomes completely empty.
    _bReachEnd = true;
    _tableViewComment->reloadData();
}

// Drops the comments and request marks but neither reloads the table nor changes _bReachEnd,
// unlike cleanTableView.
void WeiBoCommentView::resetCommentView() {
    stopSeeMoreBusy();
    _reloading = false;
    _bRefreshComment = false;
    _marrayComment.clear();
    _refreshHeaderView->dataSourceDidFinishedLoading(*_tableViewComment);
}

// Adds to the current heights, so calls must alternate with quitFullScreen and the delta must stay
// the same between them. With a delta of 20, entering twice would add 40.
void WeiBoCommentView::enterFullScreen() {
    platform::Rect panel = _vBackgroudComment->frame();
    panel.size.height += _fDeltaScreenHeight;
    _vBackgroudComment->setFrame(panel);
    platform::Rect table = _tableViewComment->frame();
    table.size.height += _fDeltaScreenHeight;
    _tableViewComment->setFrame(table);
}

void WeiBoCommentView::quitFullScreen() {
    platform::Rect panel = _vBackgroudComment->frame();
    panel.size.height -= _fDeltaScreenHeight;
    _vBackgroudComment->setFrame(panel);
    platform::Rect table = _tableViewComment->frame();
    table.size.height -= _fDeltaScreenHeight;
    _tableViewComment->setFrame(table);
}

void WeiBoCommentView::goToSendComment() {
    if (auto d = delegate()) d->WeiboCommentViewGoToSendComment(*this);
}

platform::AttributedString WeiBoCommentView::colorOfContent(long row) const {
    // A row outside the list, such as the see-more row, gets an empty text.
    if (row < 0 || static_cast<size_t>(row) >= _marrayComment.size()) return {};
    return commentRowText(*_marrayComment[static_cast<size_t>(row)]);
}

long WeiBoCommentView::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    // The see-more row comes after the comments: three comments and more to load give four rows,
    // and row 3 is the see-more row.
    return static_cast<long>(_marrayComment.size()) + (_bReachEnd ? 0 : 1);
}

std::shared_ptr<platform::TableViewCell> WeiBoCommentView::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    // An index past the comments means the see-more row. The two kinds have separate reuse
    // identifiers, because the tag lookups below would find no label or icon in a see-more cell.
    if (static_cast<size_t>(ip.row) < _marrayComment.size()) {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
            cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
            auto label = browser::RTAttributedLabel::create();
            label->setTag(kLabelTag);
            label->setBackgroundColor(platform::Color::clearColor());
            cell->contentView()->addSubview(label);
            auto icon = WeiBoDetailIcon::create({23, 0, 40, 40});
            icon->setTag(kIconTag);
            cell->contentView()->addSubview(icon);
        }
        auto label = std::dynamic_pointer_cast<browser::RTAttributedLabel>(
            cell->contentView()->viewWithTag(kLabelTag));
        label->setDelegate(std::static_pointer_cast<WeiBoCommentView>(sharedView()));
        // Spacing and text must be set before sizeThatFits. The spacing of 8 also has to match the
        // one in tableViewHeightForRowAtIndexPath, or the row height would not fit the label.
        label->setFlineSpacing(8);
        label->setLineBreakMode(platform::LineBreakMode::WordWrap);
        label->setAttributedText(colorOfContent(ip.row));
        const platform::Size fitted = label->sizeThatFits({kLabelWidth, 10000});
        label->setFrame({82, 0, kLabelWidth, fitted.height});
        const auto& comment = _marrayComment[static_cast<size_t>(ip.row)];
        auto icon = std::dynamic_pointer_cast<WeiBoDetailIcon>(cell->contentView()->viewWithTag(kIconTag));
        // Set for each use of the cell, also when there is no address, so a reused row does not
        // keep the previous commenter's address.
        icon->setStrUrl(comment->profile && comment->profile->profile_image_url
                            ? *comment->profile->profile_image_url
                            : "");
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier("null");
    if (!cell) {
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "null");
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Gray);
        cell->textLabel()->setText("查看更多评论");
        cell->textLabel()->setTextAlignment(platform::TextAlignment::Center);
        cell->textLabel()->setFont(platform::Font::fontWithName(kFontName, 16));
        cell->contentView()->setTag(kSeeMoreContentTag);
        // An empty holder the size of the spinner; a tap on the row puts the spinner into it.
        cell->setAccessoryView(platform::View::create({0, 0, 30, 30}));
    } else if (!_bRefreshComment) {
        // A reused see-more row starts idle.
        stopSeeMoreBusy();
        isMoreComment_ = false;
    }
    return cell;
}

std::optional<double> WeiBoCommentView::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                         const platform::IndexPath& ip) {
    if (static_cast<size_t>(ip.row) >= _marrayComment.size()) return 60;
    // Measures with a label of its own, because the height can be asked for before the row has a
    // cell. A fitted height of 84 gives a row of 104, one of 50 gives 60.
    auto label = browser::RTAttributedLabel::create();
    label->setFlineSpacing(8);
    label->setAttributedText(colorOfContent(ip.row));
    return rowHeightForLabelHeight(label->sizeThatFits({kLabelWidth, 10000}).height);
}

void WeiBoCommentView::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                        const platform::IndexPath& ip) {
    platform::log::debug("isNewComment {}", isNewComment ? 1 : 0);
    isMoreComment_ = true;
    // Comment rows send no request, and neither does the see-more row while its last request is
    // still running.
    if (static_cast<size_t>(ip.row) < _marrayComment.size() || _showBeeing) return;
    auto d = delegate();
    if (!d) return;
    // The id of the last comment held tells the delegate where the next page continues; it is
    // empty when there is no comment or the comment has no id.
    const std::string lastId = _marrayComment.empty() ? "" : _marrayComment.back()->comment_id.value_or("");
    d->WeiboCommentViewGetMoreCommentWithLastWeiboId(*this, lastId);
    // If the table has no cell for the row, the spinner runs without a parent, and stopSeeMoreBusy
    // still ends it.
    if (auto cell = table.cellForRowAtIndexPath(ip)) {
        if (auto accessory = cell->accessoryView()) accessory->addSubview(_seeMoreSpinner);
    }
    _seeMoreSpinner->startAnimating();
    _showBeeing = true;
}

void WeiBoCommentView::scrollViewDidScroll(platform::ScrollView& scrollView) {
    isNewComment = true;
    // The header does not watch the table itself; without this call and the one at the end of
    // dragging it would never change state.
    _refreshHeaderView->scrollViewDidScroll(scrollView);
    isNewComment = false;
}

void WeiBoCommentView::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
    _refreshHeaderView->scrollViewDidEndDragging(scrollView);
}

void WeiBoCommentView::refreshHeaderDidTriggerRefresh(CommentRefreshHeaderView&) {
    _reloading = true;
    // Replies do not say which request they answer, and _bRefreshComment makes the next one
    // replace the list. A refresh is therefore not sent while isMoreComment_ is set or an earlier
    // refresh is unanswered.
    if (!isMoreComment_ && !_bRefreshComment) {
        if (auto d = delegate()) {
            d->WeiboCommentViewRefreshComment(*this);
            _bRefreshComment = true;
        }
    }
    _reloading = false;
    _refreshHeaderView->dataSourceDidFinishedLoading(*_tableViewComment);
}

bool WeiBoCommentView::attributedLabelShouldFollowLink(browser::RTAttributedLabel& label,
                                                       const std::optional<browser::RTLinkResult>& link) {
    if (!link) return true;
    // The link range counts UTF-16 units of the label's text, so the substring is cut in the same
    // units. The delegate gets the text as displayed.
    const std::string text = platform::utf16Substring(label.attributedText().string(), link->range);
    if (auto d = delegate()) d->weiboCommentViewDidTapLink(*this, text);
    return true;
}

}  // namespace microblog
