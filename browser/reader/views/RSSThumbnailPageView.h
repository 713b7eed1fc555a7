#pragma once
// One magazine page of a channel: the cells of an article group and its separator lines, placed by the
// layout the page templates wrote, scaled to the page's size for its orientation (landscape when wider
// than high). Cells and lines are made once; a layout pass only moves them.
#include <memory>
#include <vector>

#include "browser/reader/views/ThumbnailPageCell.h"
#include "platform/ui/View.h"

namespace browser {

class Article;
class ArticleGroup;
class RSSThumbnailPageCell;
class RSSThumbnailPageView;
class SeparatorLine;

class RSSThumbnailPageViewDelegate {
public:
    virtual ~RSSThumbnailPageViewDelegate() = default;
    virtual void rssThumbnailPageViewDidSelectCell(RSSThumbnailPageView& page, ThumbnailPageCell& cell) = 0;
};

class RSSThumbnailPageView : public platform::View, public ThumbnailPageCellDelegate {
public:
    static std::shared_ptr<RSSThumbnailPageView> create(const platform::Rect& frame,
                                                        std::shared_ptr<ArticleGroup> group);
    void initialize();
    void layoutSubviews() override;

    std::weak_ptr<RSSThumbnailPageViewDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSThumbnailPageViewDelegate> delegate) { _delegate = std::move(delegate); }
    bool isLandscape() const { return _isLandscape; }
    void setLandscape(bool landscape) { _isLandscape = landscape; }
    const std::shared_ptr<ArticleGroup>& articleGroup() const { return _articleGroup; }
    const std::vector<std::shared_ptr<ThumbnailPageCell>>& cellViews() const { return _cellViews; }
    const std::vector<std::shared_ptr<SeparatorLine>>& lineViews() const { return _lineViews; }

    void addLineView(const platform::Rect& frame, int type);
    void addCellView(const std::shared_ptr<ThumbnailPageCell>& cell);
    // The article or picture cell showing an equal article; microblog cells are never returned.
    std::shared_ptr<RSSThumbnailPageCell> findCellForArticle(const Article& article) const;

    void ThumbnailPageCellClick(ThumbnailPageCell& cell) override;

private:
    void initCellViews();
    void initLineViews();
    void layoutCellViews();
    void layoutLineViews();

    std::weak_ptr<RSSThumbnailPageViewDelegate> _delegate;
    std::vector<std::shared_ptr<SeparatorLine>> _lineViews;
    std::vector<std::shared_ptr<ThumbnailPageCell>> _cellViews;
    bool _isLandscape = false;
    std::shared_ptr<ArticleGroup> _articleGroup;
};

}  // namespace browser
