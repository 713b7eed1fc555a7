/*
 * Builds and lays out the text column, the caption box and the single-picture page: each creates
 * its subviews in initWithFrame and sizes them in layoutSubviews. The column and the caption box
 * also pull their text from a weakly held source on each layout pass, so changed article data
 * appears at the next layout, not at once. The page acts as the source of its caption box and
 * answers from its article. Taps, pans and button presses leave through weak delegates and do
 * nothing once the delegate is gone.
 */
#include "browser/reader/views/RSSImageStoryTextViews.h"

#include <cmath>

#include "browser/reader/Article.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/shell/utilities/RTAttributedLabel.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace browser {

namespace {
// RTAttributedLabel keeps its own font setter; the fitting goes through the label's own type.
template <class LabelT>
void fitFont(LabelT& label, const std::vector<platform::Font>& candidates) {
    // The box is the label's current bounds, so the frame and the text must both be set before
    // fitting. Example: a box 250 high whose text measures 270 at size 30, 262 at 29 and 245 at 28
    // gets size 28, and smaller candidates are not tried.
    const platform::Size box = label.bounds().size;
    auto fits = [&](const platform::Font& font) {
        // The width is the real limit; the huge height lets the text wrap as far as it needs, so
        // the returned height can be compared with the box.
        return platform::sizeWithFont(label.text(), font, {box.width, 1e7}, platform::LineBreakMode::WordWrap)
                   .height <= box.height;
    };
    // The current font is tested first and kept if it fits, even when a larger candidate would fit
    // too.
    if (fits(label.font())) return;
    // The first match wins, so the list has to run from the largest size to the smallest. If
    // nothing fits, the loop ends and the label keeps its old font.
    for (const auto& font : candidates)
        if (fits(font)) {
            label.setFont(font);
            return;
        }
}
}  // namespace

// Gives other files access to the fitting for plain labels, since the template above is local to
// this file.
void fitLabelFont(platform::Label& label, const std::vector<platform::Font>& candidates) {
    fitFont(label, candidates);
}

// ---- text column ----

void RSSImageStoryNavigationTextView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _topImageView = platform::ImageView::create();
    _topImageView->setImage(platform::Image::imageNamed("bg_rss_separator.png"));
    _topImageView->setBackgroundColor(platform::Color::whiteColor());
    addSubview(_topImageView);
    _titleLabel = platform::Label::create();
    _titleLabel->setTextColor(platform::Color::whiteColor());
    _titleLabel->setFont(platform::Font::boldSystemFontOfSize(30));
    // Zero removes the line limit. The fitting measures wrapped text, so a label held to one line
    // would not show what was measured.
    _titleLabel->setNumberOfLines(0);
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_titleLabel);
    _releaseTimeLabel = platform::Label::create();
    _releaseTimeLabel->setTextColor(platform::Color::whiteColor());
    _releaseTimeLabel->setFont(platform::Font::fontWithName("TimesNewRomanPSMT", 14));
    _releaseTimeLabel->setAdjustsFontSizeToFitWidth(true);
    _releaseTimeLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_releaseTimeLabel);
    _readOriginalTextButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    const std::string title =
        platform::Bundle::mainBundle()->localizedStringForKey("KLRSSDetail_OriginalWeb", "");
    _readOriginalTextButton->setTitle(title, platform::ControlStateNormal);
    _readOriginalTextButton->setTitle(title, platform::ControlStateHighlighted);
    _readOriginalTextButton->setTitleColor(platform::Color(0.23529412, 0.69411767, 0.8235294),
                                           platform::ControlStateNormal);
    _readOriginalTextButton->titleLabel()->setFont(platform::Font::fontWithName("TimesNewRomanPSMT", 14));
    _readOriginalTextButton->setBackgroundColor(platform::Color::clearColor());
    // The view owns the button and the button keeps the handler, so capturing a strong pointer
    // would form a cycle and the view would never be freed.
    std::weak_ptr<RSSImageStoryNavigationTextView> weak =
        std::static_pointer_cast<RSSImageStoryNavigationTextView>(sharedView());
    _readOriginalTextButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->handleButtonPressed();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_readOriginalTextButton);
    _descriptionLabel = RTAttributedLabel::create();
    _descriptionLabel->setTextColor(platform::Color(0.88671875, 0.88671875, 0.88671875));
    _descriptionLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
    _descriptionLabel->setAutomaticallyAddLinksForType(0);
    _descriptionLabel->setFlineSpacing(12);
    // This font stays as long as the summary fits at it; the system font candidates used in
    // layoutSubviews come into play only when the text is too tall.
    _descriptionLabel->setFont(platform::Font::fontWithName("STHeitiSC-Light", 18));
    _descriptionLabel->setNumberOfLines(0);
    _descriptionLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_descriptionLabel);
    _bottomImageView = platform::ImageView::create();
    _bottomImageView->setImage(platform::Image::imageNamed("bg_rss_separator.png"));
    _bottomImageView->setBackgroundColor(platform::Color::whiteColor());
    addSubview(_bottomImageView);
}

// Divides the height into a separator, title, a row with time and button, summary, and a second
// separator. For a height of 1000, s is 10, t is 250 and r is 70: the title spans 10 to 260, the
// row 260 to 330, and the summary starts at 340 after a 10 point gap and ends at 990, where the
// bottom separator begins. Truncation keeps these heights whole.
void RSSImageStoryNavigationTextView::layoutSubviews() {
    const double w = bounds().size.width, h = bounds().size.height;
    const double s = std::trunc(h * 0.01), t = std::trunc(h * 0.25), r = std::trunc(h * 0.07);
    _topImageView->setFrame({_topImageView->frame().origin.x, 0, w, s});
    _titleLabel->setFrame({5, s, w - 5, t});
    _releaseTimeLabel->setFrame({5, t + s, w * 0.5, r});
    _readOriginalTextButton->setFrame({5 + w * 0.5 + 10, t + s, w - w * 0.5, r});
    _descriptionLabel->setFrame({5, t + s + r + 10, w - 5, std::trunc(h * 0.65)});
    _bottomImageView->setFrame(
        {_bottomImageView->frame().origin.x, h - std::trunc(h * 0.01), w, std::trunc(h * 0.01)});
    // Without a source the frames are still updated, but the text, the pictures and the stored URL
    // stay as they were.
    auto source = _dataSource.lock();
    if (!source) return;
    // A null picture means no custom one, so the picture set in initWithFrame remains.
    if (auto top = source->topImageForNavigationTextView(*this)) _topImageView->setImage(top);
    if (auto bottom = source->bottomImageForNavigationTextView(*this)) _bottomImageView->setImage(bottom);
    _titleLabel->setText(source->titleForNavigationTextView(*this));
    _releaseTimeLabel->setText(source->releaseTimeForNavigationTextView(*this));
    // Stored for handleButtonPressed, which may run long after this pass. Until the first layout
    // with a source it is empty.
    _originalUrl = source->orignialUrlForNavigationTextView(*this);
    _descriptionLabel->setText(source->descriptionForNavigationTextView(*this));
    // Both lists run from large to small, as fitFont takes the first size that fits: 30 down to 26
    // for the title, 20 down to 16 for the summary.
    std::vector<platform::Font> titles, summaries;
    for (int size = 30; size >= 26; --size) titles.push_back(platform::Font::boldSystemFontOfSize(size));
    for (int size = 20; size >= 16; --size) summaries.push_back(platform::Font::systemFontOfSize(size));
    // Has to come after the frames and texts above, because the fitting reads both from the label.
    fitFont(*_titleLabel, titles);
    fitFont(*_descriptionLabel, summaries);
}

void RSSImageStoryNavigationTextView::handleButtonPressed() {
    platform::log::debug("read original text {}", _originalUrl);
    // Sends the URL stored by the last layout and does not ask the source again.
    if (auto d = _delegate.lock()) d->navigationTextViewClickedForUrl(*this, _originalUrl);
}

// ---- caption box ----

void RSSImageStoryDetailTextView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::blackColor());
    _accessoryImageView = platform::ImageView::create();
    _accessoryImageView->setImage(platform::Image::imageNamed("bg_cell_default.png"));
    addSubview(_accessoryImageView);
    _titleLabel = platform::Label::create();
    _titleLabel->setFont(platform::Font::systemFontOfSize(40));
    // Lets a long title shrink from size 40 to fit the width, with the 15 set below as the floor.
    _titleLabel->setAdjustsFontSizeToFitWidth(true);
    _titleLabel->setMinimumFontSize(15);
    _titleLabel->setTextColor(platform::Color::whiteColor());
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_titleLabel);
    _descriptionLabel = platform::Label::create();
    _descriptionLabel->setFont(platform::Font::systemFontOfSize(20));
    _descriptionLabel->setMinimumFontSize(15);
    _descriptionLabel->setNumberOfLines(0);
    _descriptionLabel->setTextColor(platform::Color::whiteColor());
    _descriptionLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_descriptionLabel);
}

// Places a thin bar on the left with the title above the description. For a height of 200 the bar
// runs from 10 to 190, the title from 10 to 90 and the description from 100 to 190, which leaves
// 10 points free at the top, between the texts and at the bottom.
void RSSImageStoryDetailTextView::layoutSubviews() {
    const double w = bounds().size.width, h = bounds().size.height;
    _accessoryImageView->setFrame({20, 10, 3, h - 20});
    _titleLabel->setFrame({30, 10, w - 33, h * 0.4});
    _descriptionLabel->setFrame({30, h * 0.4 + 20, w - 33, h - 20 - h * 0.4 - 10});
    // The text is read again on each pass, so the box needs a new layout after the article
    // changes. With no source the old text stays.
    if (auto source = _dataSource.lock()) {
        _titleLabel->setText(source->titleForDetailTextView(*this));
        _descriptionLabel->setText(source->descriptionForDetailTextView(*this));
    }
}

// ---- single picture page ----

void RSSImageStoryDetailView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::blackColor());
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _contentImageView = UrlImageView::create();
    _contentImageView->setImage(platform::Image::imageNamed("bg_cell_default.png"));
    _contentImageView->setContentMode(platform::ContentMode::Center);
    // Center mode draws the picture unscaled, so one larger than the view would spill over its
    // edges without clipping.
    _contentImageView->setClipsToBounds(true);
    addSubview(_contentImageView);
    std::weak_ptr<RSSImageStoryDetailView> weak =
        std::static_pointer_cast<RSSImageStoryDetailView>(sharedView());
    _panGestureRecognizer = platform::PanGestureRecognizer::create([weak](platform::GestureRecognizer& g) {
        auto self = weak.lock();
        // A pan reports many states while the finger moves; acting only on the ended one gives a
        // single navigation call per gesture, based on the total movement.
        if (!self || g.state() != platform::GestureRecognizerState::Ended) return;
        // The cast holds because this handler is registered with a pan recognizer only.
        self->handlePanOperation(
            static_cast<platform::PanGestureRecognizer&>(g).translationInView(self.get()).x);
    });
    addGestureRecognizer(_panGestureRecognizer);
    _tapGestureRecognizer = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
        if (auto self = weak.lock()) self->handleDoubleTapOperation();
    });
    _tapGestureRecognizer->setNumberOfTapsRequired(2);
    addGestureRecognizer(_tapGestureRecognizer);
    // The bar is placed from the frame argument here and again from the bounds in layoutSubviews;
    // keep the height of 47 the same in both places.
    _toolBar = RSSDetailImageNaviToolBar::create({0, frame.size.height - 47, frame.size.width, 47});
    _toolBar->backButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->backToDetailView();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_toolBar);
}

// Replaces the caption box: the old one leaves the view tree first, or it would remain visible
// behind the new one. Null just removes the box. The new box gets no frame here; the next
// layoutSubviews gives it one.
void RSSImageStoryDetailView::setDetailTextView(std::shared_ptr<RSSImageStoryDetailTextView> v) {
    if (_detailTextView) _detailTextView->removeFromSuperview();
    _detailTextView = std::move(v);
    if (_detailTextView) {
        // Makes this page the text source of the box, replacing any source the box had before. The
        // box keeps it weakly, so the page and its box do not hold each other alive.
        _detailTextView->setDataSource(std::static_pointer_cast<RSSImageStoryDetailView>(sharedView()));
        addSubview(_detailTextView);
    }
}

void RSSImageStoryDetailView::layoutSubviews() {
    const double w = bounds().size.width, h = bounds().size.height;
    _contentImageView->setFrame({0, 0, w, h});
    _toolBar->setFrame({0, h - 47, w, 47});
    // The box takes the lowest 13 percent of the page: with a height of 1000 it starts at 870 and
    // is 130 high.
    if (_detailTextView) _detailTextView->setFrame({0, h - h * 0.13, w, h * 0.13});
}

void RSSImageStoryDetailView::setUrlImageViewUrl(const std::string& url) {
    _imageUrl = url;
    _contentImageView->setStrUrl(url);
}

void RSSImageStoryDetailView::backToDetailView() {
    // The back button and the double tap both end up here, so the delegate cannot tell which one
    // was used.
    if (auto d = _delegate.lock()) d->backToNavigationViewFordDetailView(*this);
}

void RSSImageStoryDetailView::handlePanOperation(double translationX) {
    // The limit itself does not count as a move to the right: 60 sends false, while 50, 0 and -80
    // all send true.
    if (auto d = _delegate.lock()) d->detailViewNavigationTo(*this, !(translationX > 50));
}

void RSSImageStoryDetailView::handleDoubleTapOperation() { backToDetailView(); }

std::string RSSImageStoryDetailView::titleForDetailTextView(RSSImageStoryDetailTextView&) {
    // The article and its title may each be missing; either case gives an empty caption title
    // instead of a null access.
    return _rssArticle && _rssArticle->title ? *_rssArticle->title : "";
}

std::string RSSImageStoryDetailView::descriptionForDetailTextView(RSSImageStoryDetailTextView&) {
    // The description under the picture comes from the article's thumbnailText, with the same
    // fallback to an empty string.
    return _rssArticle && _rssArticle->thumbnailText ? *_rssArticle->thumbnailText : "";
}

}  // namespace browser
