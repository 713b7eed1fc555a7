#pragma once
// A detail page: text columns side by side in a rectangle of the page. Subclasses lay out their own parts
// and say where the columns go; the base spreads the article's text over the columns.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/detail/RSSColumnView.h"
#include "browser/reader/detail/RSSWeiboPageSetImageView.h"

namespace browser {

class Article;
class RSSPageView;

class RSSPageViewDelegate {
public:
    virtual ~RSSPageViewDelegate() = default;
    // A picture of the page was tapped (no address for the picture wall).
    virtual void imageClickedInImageView(RSSPageView& page, const std::optional<std::string>& url) = 0;
};

// What a page took: the characters it shows and the pictures it took out of the list for its own display.
struct _BuildFrame_Result_Range {
    platform::Utf16Range rangeText;
    platform::Utf16Range rangeImage;
};

class RSSPageView : public platform::View,
                    public RSSColumnViewElementFactory,
                    public RSSWeiboPageSetImageViewDelegate {
public:
    static constexpr double xGapBetweenColumns() { return 40; }

    // A page of `cPage` (at least 1) columns.
    void initWithFrame(const platform::Rect& frame, int cPage);
    void initWithFrame(const platform::Rect& frame) override { initWithFrame(frame, 1); }

    void addColumnView();
    void removeColumnViewAtIndex(size_t index);
    // Builds the page from `pos` over the text of length maxLen; `posImg` is the first picture not yet
    // taken by an earlier page.
    virtual _BuildFrame_Result_Range buildFrame(const std::shared_ptr<platform::Framesetter>& framesetter,
                                                size_t pos, size_t maxLen, const RSSCTImageList& images,
                                                size_t posImg, const Article* rss) = 0;
    // Spreads text from `pos` over the columns; a length limit of 0 means none. A limit used up by a column
    // ends the page. Returns (pos, characters taken).
    platform::Utf16Range buildFrameInternal(const std::shared_ptr<platform::Framesetter>& framesetter,
                                            size_t pos, size_t len, size_t maxLen,
                                            const RSSCTImageList& images);
    bool isLandscapeMode() const;
    size_t countOfVisibleColumn() const;

    std::shared_ptr<platform::View> createImageViewWithFrame(const platform::Rect& frame,
                                                             const std::string& url) override;
    void releaseImageView(const std::shared_ptr<platform::View>& view) override;
    void imageClickedWithUrl(const std::string& url) override;

    const std::vector<std::shared_ptr<RSSColumnView>>& arrayColumnView() const { return _arrayColumnView; }
    platform::Rect rectColumns() const { return _rectColumns; }
    void setRectColumns(const platform::Rect& r) { _rectColumns = r; }
    std::weak_ptr<RSSPageViewDelegate> pageViewdelegate() const { return _pageViewdelegate; }
    void setPageViewdelegate(std::weak_ptr<RSSPageViewDelegate> d) { _pageViewdelegate = std::move(d); }

protected:
    // Tells the page delegate of a picture tap.
    void notifyImageClicked(const std::optional<std::string>& url);
    // Posts the notification that returns from the detail pages on a double tap.
    void postBackOnDoubleTap(const platform::TouchSet& touches);

    std::vector<std::shared_ptr<RSSColumnView>> _arrayColumnView;
    platform::Rect _rectColumns;
    std::weak_ptr<RSSPageViewDelegate> _pageViewdelegate;
};

// Posted with the page as object when a detail page is double-tapped.
inline constexpr const char* RSS_onClick_detailView_backDetailView = "RSS_onClick_detailView_backDetailView";

// The pages after the front page: two columns, or one with a decoration line beside it.
class RSSFullPageView : public RSSPageView {
public:
    static std::shared_ptr<RSSFullPageView> create(const platform::Rect& frame) {
        return make<RSSFullPageView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // The bound of pictures in the text of a page of w × h.
    static platform::Size suggestedCTImageSizeWithPage(double w, double h);
    // Lays the text out from `pos`. A page that takes nothing because the next character is a picture
    // placeholder taller than a column passes the placeholder over (the result then starts after it); a page
    // that cannot hold one line takes nothing, which ends the pagination.
    _BuildFrame_Result_Range buildFrame(const std::shared_ptr<platform::Framesetter>& framesetter, size_t pos,
                                        size_t maxLen, const RSSCTImageList& images, size_t posImg,
                                        const Article* rss) override;
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    const std::shared_ptr<platform::ImageView>& decorationLine() const { return _decorationLine; }

private:
    std::shared_ptr<platform::ImageView> _decorationLine;
};

}  // namespace browser
