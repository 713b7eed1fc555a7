#pragma once
// A microblog post's cell on a thumbnail page: the header (avatar, name, time), the post's picture and its
// text, each placed by scaling the item's layout rectangles for the current orientation to the cell's size.
#include <memory>

#include "browser/reader/ArticleLayoutRecords.h"
#include "browser/reader/views/ThumbnailPageCell.h"
#include "browser/reader/views/UrlImageView.h"

namespace platform {
class Label;
}

namespace browser {

class WeiboThumbnailTitleView;

class WeiboThumbnailPageCell : public ThumbnailPageCell, public UrlImageViewDelegate {
public:
    static std::shared_ptr<WeiboThumbnailPageCell> create(const platform::Rect& frame,
                                                          std::shared_ptr<Article> article);
    void initialize();
    void layoutSubviews() override;
    void composeLayout();

    // A layout rectangle scaled from the template's cell size to the cell's, each value truncated.
    static platform::Rect scaledFrame(const LayoutRect& rect, const _tagArticleLayout& layout,
                                      const platform::Size& cellSize);

    void imageIsFinishedDownLoad(long) override {}
    bool gifImageIsFinishedDownLoad(const platform::Data& data) override;

    bool isLandscape() const { return _isLandscape; }
    const std::shared_ptr<platform::Label>& contentLabel() const { return _contentLabel; }
    const std::shared_ptr<WeiboThumbnailTitleView>& titleView() const { return _titleView; }
    const std::shared_ptr<UrlImageView>& imageView() const { return _imageView; }

private:
    const _tagArticleLayout& currentLayout() const;
    void adjustTitleViewFrame();
    void adjustImageViewFrame();
    void adjustContentLabelFrame();

    bool _isLandscape = false;
    std::shared_ptr<platform::Label> _contentLabel;
    std::shared_ptr<WeiboThumbnailTitleView> _titleView;
    std::shared_ptr<UrlImageView> _imageView;
};

}  // namespace browser
