/*
 * Builds a page group from a finished article list, answers whether an article is on the page, and
 * renders the group as one line of text.
 */
#include "browser/reader/ArticleGroup.h"

namespace browser {

std::shared_ptr<ArticleGroup> ArticleGroup::initWithArticles(std::vector<std::shared_ptr<Article>> articles,
                                                             std::optional<std::string> title,
                                                             std::vector<int> indexPath) {
    auto group = std::make_shared<ArticleGroup>();
    group->_articles = std::move(articles);
    group->title = std::move(title);
    group->indexPath = std::move(indexPath);
    return group;
}

// Compares with `isEqualToArticle`, not by pointer, so an equal article held in another object
// counts. Entries must not be null.
bool ArticleGroup::hasArticle(const Article& article) const {
    for (const auto& held : _articles)
        if (held->isEqualToArticle(article)) return true;
    return false;
}

// Articles of type 1 print 0 in place of their `contentid`. Two articles, contentid 12 and one of
// type 1, at index path {1, 3} give "[2], (12, 0), (1.3)".
std::string ArticleGroup::description() const {
    std::string list = "(";
    for (std::size_t i = 0; i < _articles.size(); ++i) {
        if (i) list += ", ";
        list += std::to_string(_articles[i]->articleType == 1 ? 0 : _articles[i]->contentid);
    }
    list += ")";
    std::string path = "(";
    for (std::size_t i = 0; i < indexPath.size(); ++i) path += (i ? "." : "") + std::to_string(indexPath[i]);
    path += ")";
    return "[" + std::to_string(_articles.size()) + "], " + list + ", " + path;
}

}  // namespace browser
