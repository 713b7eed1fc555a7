/*
 * Places a title and a search field over a background picture and passes a submitted search on to
 * a weakly held delegate.
 */
#include "browser/moviepage/VideoSearchBar.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

void VideoSearchBar::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::rgba(0.7, 0.7, 0.7));
    _background = platform::ImageView::create();
    _background->setImage(platform::Image::imageNamed("VideoResources.bundle/Images/movie_title.png"));
    addSubview(_background);
    _title = platform::Label::create();
    // Shown until VideoStartView replaces it with the name of the featured channel.
    _title->setText("热门电影");
    _title->setFont(platform::Font::systemFontOfSize(20));
    // The label has a fixed width of 100, so longer channel names shrink to fit.
    _title->setAdjustsFontSizeToFitWidth(true);
    _title->setBackgroundColor(platform::Color::clearColor());
    addSubview(_title);
    _searchBar = platform::SearchBar::create();
    _searchBar->setPlaceholder("输入搜索内容");
    // Takes the place of the search bar's own background so that it blends into the band.
    _searchBar->setBackgroundImage(platform::Image::blank(1, 1));
    _searchBar->setDelegate(std::static_pointer_cast<VideoSearchBar>(sharedView()));
    addSubview(_searchBar);
}

void VideoSearchBar::layoutSubviews() {
    platform::View::layoutSubviews();
    platform::Rect b = bounds();
    _background->setFrame(b);
    _title->setFrame(platform::Rect(b.x() + 20, b.y(), 100, b.height()));
    // Anchored to the right edge with 50 points left free: in a band 1024 wide it runs from 674 to
    // 974.
    _searchBar->setFrame(platform::Rect(b.width() - 350, b.y(), 300, b.height()));
}

// The keyboard focus belongs to the inner field, so the band answers for it; VideoStartView asks
// this before it dismisses the keyboard.
bool VideoSearchBar::isFirstResponder() const { return _searchBar->isFirstResponder(); }

void VideoSearchBar::searchBarSearchButtonClicked(platform::SearchBar& bar) {
    std::string text = bar.text();
    bar.resignFirstResponder();
    // The delegate may already be gone, in which case the search is dropped.
    if (auto delegate = _delegate.lock()) delegate->doSearch(text);
}

}  // namespace browser
