#pragma once
// The detail view of a microblog post in a reader tab. For now it only keeps the post it shows; the full
// post view with its text, pictures and comments replaces this one.
#include <memory>

#include "platform/ui/View.h"

namespace browser {

class Article;

class WeiboDetailView : public platform::View {
public:
    static std::shared_ptr<WeiboDetailView> create(const platform::Rect& frame = {}) {
        return make<WeiboDetailView>(frame);
    }
    void setArticle(std::shared_ptr<Article> article) { _article = std::move(article); }
    const std::shared_ptr<Article>& article() const { return _article; }

private:
    std::shared_ptr<Article> _article;
};

}  // namespace browser
