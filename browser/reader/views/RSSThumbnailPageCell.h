#pragma once
// The article cell of a thumbnail page: title, source and date line, picture and teaser, placed by the
// article's layout for the page's orientation and scaled to the cell's size. Its colours are chosen once,
// at creation, from the article's read flag.
#include <memory>
#include <string>

#include "browser/reader/ArticleLayoutRecords.h"
#include "browser/reader/views/ThumbnailPageCell.h"

namespace platform {
class Label;
}

namespace browser {

class TextLayoutLabel;
class UrlImageView;

class RSSThumbnailPageCell : public ThumbnailPageCell {
public:
    static std::shared_ptr<RSSThumbnailPageCell> create(const platform::Rect& frame,
                                                        std::shared_ptr<Article> article);
    void initWithFrame(const platform::Rect& frame) override;
    // Builds the cell's views and fills them from the article.
    virtual void initialize();
    void layoutSubviews() override;
    void composeLayout();

    platform::Rect getTitleFrame() const;
    platform::Rect getImageFrame() const;
    platform::Rect getContentFrame() const;
    void setTitle(const std::string& title);
    void setSource(const std::string& source);
    void setDate(const std::string& date);
    void setContent(const std::string& content);
    void setImageUrl(const std::string& url);
    // A different article: its title, date ("yyyyMMdd"), source and body, composed again.
    void setArticle(std::shared_ptr<Article> article) override;

    bool isLandscape() const { return _isLandscape; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Label>& sourceLabel() const { return _sourceLabel; }
    const std::shared_ptr<platform::Label>& dateLabel() const { return _dateLabel; }
    const std::shared_ptr<TextLayoutLabel>& contentLabel() const { return _contentLabel; }
    const std::shared_ptr<UrlImageView>& imageView() const { return _imageView; }

protected:
    // The article's layout for the cell's orientation (zeros without an article).
    _tagArticleLayout currentLayout() const;
    // A rectangle of the layout scaled from the layout's cell size to the cell's, truncated toward zero.
    platform::Rect scaled(const LayoutRect& rect) const;
    // Whether the page this cell lies on is in landscape (its own shape when it lies on none).
    bool orientationFromSuperview() const;

    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::Label> _sourceLabel;
    std::shared_ptr<platform::Label> _dateLabel;
    std::shared_ptr<TextLayoutLabel> _contentLabel;
    std::shared_ptr<UrlImageView> _imageView;
    bool _isLandscape = false;

private:
    void adjustTitleLabelFrame();
    void adjustSourceLabelFrame();
    void adjustDateLabelFrame();
    void adjustImageViewFrame();
    void adjustContentLabelFrame();
};

}  // namespace browser
