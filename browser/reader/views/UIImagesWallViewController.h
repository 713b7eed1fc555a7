#pragma once
// The modal picture story screen of an article: its pictures one at a time, starting at `index`.
#include <memory>

#include "platform/ui/ViewController.h"

namespace browser {

class Article;

class UIImagesWallViewController : public platform::ViewController {
public:
    static std::shared_ptr<UIImagesWallViewController> create() { return make<UIImagesWallViewController>(); }

    const std::shared_ptr<Article>& article() const { return _article; }
    void setArticle(std::shared_ptr<Article> article) { _article = std::move(article); }
    // The picture selected when the screen comes up (among the pictures with a non-zero width).
    int index() const { return _index; }
    void setIndex(int index) { _index = index; }

private:
    std::shared_ptr<Article> _article;
    int _index = 0;
};

}  // namespace browser
