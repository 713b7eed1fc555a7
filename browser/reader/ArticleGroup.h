/*
 * Holds the articles of a page privately and hands them out read-only, while the descriptive
 * fields stay public and can be changed after creation. The list is fixed once `initWithArticles`
 * returns, but its articles are shared, so a change to one shows everywhere it is held.
 */
#pragma once
// One thumbnail page: its articles (an immutable copy of the list), title, position and separator lines.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleLayoutRecords.h"

namespace browser {

class ArticleGroup {
public:
    static std::shared_ptr<ArticleGroup> initWithArticles(std::vector<std::shared_ptr<Article>> articles,
                                                          std::optional<std::string> title = std::nullopt,
                                                          std::vector<int> indexPath = {});

    const std::vector<std::shared_ptr<Article>>& articles() const { return _articles; }
    bool hasArticle(const Article& article) const;
    // Null for an empty group, as with `lastArticle`, so callers must check.
    std::shared_ptr<Article> firstArticle() const { return _articles.empty() ? nullptr : _articles.front(); }
    std::shared_ptr<Article> lastArticle() const { return _articles.empty() ? nullptr : _articles.back(); }
    std::string description() const;

    std::optional<std::string> title;
    std::vector<int> indexPath;
    std::optional<std::string> snapshotPath;
    // Zeroed at creation: `linesCount` 0 means no separator lines yet.
    _tagThumbnailLayout layout{};

private:
    std::vector<std::shared_ptr<Article>> _articles;
};

}  // namespace browser
