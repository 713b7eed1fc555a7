#pragma once
// The layout file of a channel: the division of its articles into pages and every cell and line layout,
// so the same articles come back in the same pages. Format (little-endian, no padding): int32 version 1,
// int64 first article id, int32 n, then n group records of 1128 bytes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleGroup.h"
#include "browser/reader/ArticleLayoutRecords.h"

namespace browser {

struct _tagSerializedArticleGroups {
    std::int64_t firstArticleId = 0;
    std::int32_t count = 0;
    std::vector<_tagSerializedArticleGroup> groups;
};

class Template {
public:
    static std::shared_ptr<Template> sharedInstance();

    // The id that identifies an article list by its first article: a news article's contentid, a post's
    // weibo_id as a signed 64-bit number; -1 for none.
    static std::int64_t articleId(const Article& article);

    // Writes the file atomically; NO (nothing written) without an id, for a group of more than five
    // articles, or when the file cannot be written.
    bool serialize(const std::vector<std::shared_ptr<ArticleGroup>>& groups, const std::string& path) const;
    _tagSerializedArticleGroups loadLayout(const std::string& path) const;
    bool isEqualLastRestore(const Article& article, const _tagSerializedArticleGroups& groups) const;
    // Whether the stored division matches the article list (a running sum of group sizes equals its size).
    bool tryToAssignGroupLayout(const std::vector<std::shared_ptr<Article>>& articles,
                                const std::string& path) const;
    // New groups from the stored records from `start` on, taking the articles from the list's start.
    std::optional<std::vector<std::shared_ptr<ArticleGroup>>> assignGroupLayout(
        const std::vector<std::shared_ptr<Article>>& articles, const std::string& path, int start) const;
    // Puts stored layouts back into existing groups of the same sizes.
    bool deserialize(const std::vector<std::shared_ptr<ArticleGroup>>& groups, const std::string& path) const;
};

}  // namespace browser
