#pragma once
// One news article as pages stacked in a vertically paging scroll view: the front page, then full pages
// until the text is used up, and a page counter at the bottom. The pages are built again whenever the
// view's size changes; a tapped picture opens the picture story.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/detail/RSSArticleParser.h"
#include "browser/reader/detail/RSSDetailLayoutManager.h"
#include "browser/reader/detail/RSSPageView.h"
#include "platform/ui/ScrollView.h"

namespace browser {

class Article;
class PageCountLabel;

class ReaderDetailView : public platform::View,
                         public platform::ScrollViewDelegate,
                         public RSSPageViewDelegate {
public:
    static std::shared_ptr<ReaderDetailView> create(const platform::Rect& frame = {}) {
        return make<ReaderDetailView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    void setContent(std::shared_ptr<Article> article);
    void parseWithMode(bool isMixedMode);
    void buildFrames();
    void layoutSubviews() override;
    void updateFrameOfSubviews();
    void cleanUp();
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void imageClickedInImageView(RSSPageView& page, const std::optional<std::string>& url) override;
    // The picture story's start for a tapped address: its position among the pictures with a non-zero
    // recorded width; 0 for none or no match.
    static size_t pictureStoryIndex(const Article& article, const std::optional<std::string>& url);

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    const std::vector<std::shared_ptr<RSSPageView>>& subPages() const { return _subPages; }
    const std::shared_ptr<PageCountLabel>& lblPageCount() const { return _lblPageCount; }
    const std::optional<platform::AttributedString>& attrContent() const { return _attrContent; }
    const RSSCTImageList& imageDatas() const { return _imageDatas; }
    const std::shared_ptr<Article>& article() const { return _article; }
    // How many times the pages were built (a layout pass with an unchanged size builds nothing).
    int buildCount() const { return _buildCount; }

    std::string fontNameTitle = "STHeitiSC-Light";
    double fontSizeTitle = 36;
    platform::Color colorTitle = platform::Color::blackColor();
    std::string fontNameArticle = "STHeitiSC-Light";
    double fontSizeArticle = 18;
    platform::Color colorArticle = platform::Color::blackColor();
    std::string fontNameTranscript = "STHeitiSC-Light";
    double fontSizeTranscript = 14;
    platform::Color colorTranscript = platform::Color::colorWithWhite(2.0 / 3.0);
    double linespace = 12;

private:
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::vector<std::shared_ptr<RSSPageView>> _subPages;
    double _columnWidth = 0, _columnHeight = 0;
    std::shared_ptr<Article> _article;
    std::optional<platform::AttributedString> _attrContent;
    RSSCTImageList _imageDatas;
    std::shared_ptr<RSSArticleParser> _parser;
    std::shared_ptr<RSSDetailLayoutManager> _layoutManager;
    std::shared_ptr<PageCountLabel> _lblPageCount;
    int _buildCount = 0;
};

}  // namespace browser
