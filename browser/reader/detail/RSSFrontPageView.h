#pragma once
// The first detail page of an article: its head (title, source line, a button to its web page, a
// separator), its photo or picture wall, and the beginning of its text. The kind is chosen by the number of
// usable pictures.
#include <memory>
#include <string>

#include "browser/reader/detail/RSSImagesWallView.h"
#include "browser/reader/detail/RSSPageView.h"
#include "platform/ui/Color.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class RSSFrontPageView : public RSSPageView {
public:
    void initWithFrame(const platform::Rect& frame) override { initWithFrame(frame, 1); }
    void initWithFrame(const platform::Rect& frame, int cPage);
    virtual void initControls();

    _BuildFrame_Result_Range buildFrame(const std::shared_ptr<platform::Framesetter>& framesetter, size_t pos,
                                        size_t maxLen, const RSSCTImageList& images, size_t posImg,
                                        const Article* rss) override;
    // Lays out the head and sets the columns' rectangle; may move the start and set a length limit.
    // Returns the pictures the page takes for its own display.
    virtual platform::Utf16Range layoutWithImages(const RSSCTImageList& images, const Article& rss,
                                                  size_t imgPos, size_t& pPos, size_t& pRangeLen);
    // Opens the article's web page in the reader's web page screen.
    void OnLinkButtonClicked();
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;

    const std::shared_ptr<platform::Label>& lblTitle() const { return _lblTitle; }
    const std::shared_ptr<platform::Label>& lblAuthor() const { return _lblAuthor; }
    const std::shared_ptr<platform::Button>& btnLink() const { return _btnLink; }
    const std::shared_ptr<platform::ImageView>& imgVSeparateLine() const { return _imgVSeparateLine; }
    const std::string& urlLink() const { return _urlLink; }

    std::string fontNameTitle = "STHeitiSC-Light";
    double fontSizeTitle = 36;
    platform::Color colorTitle = platform::Color::blackColor();
    std::string fontNameTranscript = "STHeitiSC-Light";
    double fontSizeTranscript = 14;
    platform::Color colorTranscript = platform::Color::colorWithWhite(2.0 / 3.0);

protected:
    // Places title, source line and button from (x, titleY) within `width`; the source line and button go
    // `sourceGap` and `buttonGap` below the title. Returns the y below the button plus `separatorGap`.
    double layoutHead(double x, double titleY, double width, double sourceGap, double buttonGap,
                      double separatorGap);
    // Shows the separator at (x, y) across `width`.
    void showSeparator(double x, double y, double width);
    // The column count a layout wants.
    void setColumnCount(size_t count);

    std::shared_ptr<platform::Label> _lblTitle;
    std::shared_ptr<platform::Label> _lblAuthor;
    std::shared_ptr<platform::Button> _btnLink;
    std::string _urlLink;
    std::shared_ptr<platform::ImageView> _imgVSeparateLine;
};

class RSSFrontPageViewForSinglePhoto : public RSSFrontPageView {
public:
    static std::shared_ptr<RSSFrontPageViewForSinglePhoto> create(const platform::Rect& frame) {
        return make<RSSFrontPageViewForSinglePhoto>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // The bound of the front photo for a slot of w × h.
    static platform::Size suggestedCTImageSizeWithPage(double w, double h);
    platform::Utf16Range layoutWithImages(const RSSCTImageList& images, const Article& rss, size_t imgPos,
                                          size_t& pPos, size_t& pRangeLen) override;
    const std::shared_ptr<RSSWeiboPageSetImageView>& vFramedImage() const { return _vFramedImage; }

private:
    void layoutLandscapeWithImages(const RSSCTImageList& images);
    void layoutPortraitWithImages(const RSSCTImageList& images);

    std::shared_ptr<RSSWeiboPageSetImageView> _vFramedImage;
};

class RSSFrontPageViewForMultiPhotos : public RSSFrontPageView, public RSSImagesWallViewDelegate {
public:
    static std::shared_ptr<RSSFrontPageViewForMultiPhotos> create(const platform::Rect& frame) {
        return make<RSSFrontPageViewForMultiPhotos>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    static platform::Size suggestedCTImageSizeWithPage(double w, double h) { return {w, h}; }
    platform::Utf16Range layoutWithImages(const RSSCTImageList& images, const Article& rss, size_t imgPos,
                                          size_t& pPos, size_t& pRangeLen) override;
    void imagesWallViewClicked(RSSImagesWallView& wall) override;
    const std::shared_ptr<RSSImagesWallView>& vWall() const { return _vWall; }

private:
    std::shared_ptr<RSSImagesWallView> _vWall;
};

class RSSFrontPageViewForNoPhoto : public RSSFrontPageView {
public:
    static std::shared_ptr<RSSFrontPageViewForNoPhoto> create(const platform::Rect& frame) {
        return make<RSSFrontPageViewForNoPhoto>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override { RSSFrontPageView::initWithFrame(frame, 2); }
    platform::Utf16Range layoutWithImages(const RSSCTImageList& images, const Article& rss, size_t imgPos,
                                          size_t& pPos, size_t& pRangeLen) override;
};

// The author as the source line shows it: 13 or more characters are cut to 12 and "...".
std::string frontPageAuthor(const Article& rss);

}  // namespace browser
