/*
 * Ties an article to a tappable view: a tap ends in doClick, which hands the cell itself to the
 * delegate, so the receiver can read the article from it.
 */
#pragma once
// The base of the cells on a thumbnail page: holds its article and reports a single tap to its delegate.
#include <memory>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace browser {

class Article;
class ThumbnailPageCell;

class ThumbnailPageCellDelegate {
public:
    virtual ~ThumbnailPageCellDelegate() = default;
    virtual void ThumbnailPageCellClick(ThumbnailPageCell& cell) { (void)cell; }
};

class ThumbnailPageCell : public platform::View, public platform::GestureRecognizerDelegate {
public:
    static std::shared_ptr<ThumbnailPageCell> create(const platform::Rect& frame = {}) {
        return make<ThumbnailPageCell>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    std::weak_ptr<ThumbnailPageCellDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<ThumbnailPageCellDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<Article>& article() const { return _article; }
    // A derived cell that overrides this must still call it, because _article is private and
    // article() reads it.
    virtual void setArticle(std::shared_ptr<Article> article) { _article = std::move(article); }

    void doClick();

private:
    // Weak, so a cell does not keep its delegate alive.
    std::weak_ptr<ThumbnailPageCellDelegate> _delegate;
    std::shared_ptr<Article> _article;
};

}  // namespace browser
