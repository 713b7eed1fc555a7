/*
 * Saves the page division of an article list to a binary file and puts it back onto articles or
 * groups later. serialize builds the whole image in memory and then replaces the file, while
 * loadLayout is the one reader on which the restoring methods rest. No state is kept between
 * calls, so each restoring call reads the file again. tryToAssignGroupLayout is the check to make
 * before assignGroupLayout, which itself does not compare the stored article id with the list.
 */
#include "browser/reader/Template.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/Log.h"

namespace browser {

static_assert(std::endian::native == std::endian::little, "the layout file is stored as the memory image");

namespace {

// 4 bytes of version, 8 of first article id and 4 of record count; the id therefore starts at
// offset 4 and the count at 12.
constexpr std::size_t kHeaderSize = 16;
// Records are copied to and from disk as raw memory, so a change to the members of this struct
// changes the file format.
constexpr std::size_t kRecordSize = sizeof(_tagSerializedArticleGroup);

// Copies instead of casting the pointer, because the 64-bit id at offset 4 need not be aligned.
// The caller must have checked that the bytes exist.
template <class T>
T readAt(const std::string& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <class T>
void append(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

std::shared_ptr<Template> Template::sharedInstance() {
    static const auto instance = std::make_shared<Template>();
    return instance;
}

std::int64_t Template::articleId(const Article& article) {
    if (article.articleType == 0) return article.contentid;
    // strtoll stops at the first non-digit and gives 0 when there is no number, so "12ab" yields
    // 12 and a missing weibo_id yields 0, not -1.
    if (article.articleType == 1) return std::strtoll(article.weibo_id.value_or("").c_str(), nullptr, 10);
    return -1;
}

bool Template::serialize(const std::vector<std::shared_ptr<ArticleGroup>>& groups,
                         const std::string& path) const {
    std::int64_t id = -1;
    if (!groups.empty() && groups.front() && !groups.front()->articles().empty())
        id = articleId(*groups.front()->articles().front());
    if (id == -1) return false;
    std::string bytes;
    // Three groups, for example, take 16 + 3 * 1128 = 3400 bytes.
    bytes.reserve(kHeaderSize + groups.size() * kRecordSize);
    append(bytes, std::int32_t{1});
    append(bytes, id);
    append(bytes, static_cast<std::int32_t>(groups.size()));
    for (const auto& group : groups) {
        const auto& articles = group->articles();
        // A record holds five articles: a larger group would overrun it.
        if (articles.size() > 5) {
            platform::log::warn("Template: a group of {} articles cannot be stored", articles.size());
            return false;
        }
        // Value-initialised, so the slots behind the last article of a smaller group are written
        // with defined contents.
        _tagSerializedArticleGroup record{};
        record.articleCount = static_cast<std::int32_t>(articles.size());
        for (std::size_t j = 0; j < articles.size(); ++j) record.articleLayouts[j] = articles[j]->layout;
        record.thumbnailLayout = group->layout;
        append(bytes, record);
    }
    // Written beside the target and renamed over it, so a failed write leaves an earlier layout
    // file as it was.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered bytes out so that a write error shows in the stream state tested next.
        // The enclosing block then closes the file before the rename.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Fills the result in stages and returns what it has at the first problem. A file of 12 to 15
// bytes gives the id but no groups; callers recognise an unusable file by a count of 0.
_tagSerializedArticleGroups Template::loadLayout(const std::string& path) const {
    _tagSerializedArticleGroups result;
    std::ifstream in(path, std::ios::binary);
    if (!in) return result;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12) return result;
    result.firstArticleId = readAt<std::int64_t>(bytes, 4);
    if (bytes.size() < kHeaderSize) return result;
    const std::int32_t n = readAt<std::int32_t>(bytes, 12);
    // Dividing the available bytes avoids an overflow that multiplying a bad count could cause.
    // With n = 2 the file needs at least 16 + 2256 = 2272 bytes; surplus bytes are ignored.
    if (n < 0 || static_cast<std::uint64_t>(n) > (bytes.size() - kHeaderSize) / kRecordSize) return result;
    result.groups.resize(static_cast<std::size_t>(n));
    if (n > 0)
        std::memcpy(result.groups.data(), bytes.data() + kHeaderSize,
                    static_cast<std::size_t>(n) * kRecordSize);
    // Set last, so a nonzero count means that the records are in place.
    result.count = n;
    return result;
}

bool Template::isEqualLastRestore(const Article& article, const _tagSerializedArticleGroups& groups) const {
    const std::int64_t id = articleId(article);
    return id != -1 && id == groups.firstArticleId;
}

bool Template::tryToAssignGroupLayout(const std::vector<std::shared_ptr<Article>>& articles,
                                      const std::string& path) const {
    if (articles.empty()) return false;
    const auto stored = loadLayout(path);
    if (!isEqualLastRestore(*articles.front(), stored)) return false;
    // Needed besides the id check: an unreadable file leaves firstArticleId at 0, which an article
    // whose id is 0 would match.
    if (stored.count == 0) return false;
    std::int64_t sum = 0;
    for (const auto& record : stored.groups) {
        sum += record.articleCount;
        // The list has to end exactly on a group boundary. With stored sizes 3, 4 and 5, a list of
        // 7 matches after the second record, while a list of 8 does not match.
        if (sum == static_cast<std::int64_t>(articles.size())) return true;
    }
    return false;
}

// Here start skips records, not articles. With stored sizes 3, 4, 5, start 1 and ten articles, the
// groups take articles 0-3 and 4-8, and the tenth is left over. A start past the last record gives
// an empty list, not nullopt.
std::optional<std::vector<std::shared_ptr<ArticleGroup>>> Template::assignGroupLayout(
    const std::vector<std::shared_ptr<Article>>& articles, const std::string& path, int start) const {
    const auto stored = loadLayout(path);
    if (stored.count == 0) return std::nullopt;
    std::vector<std::shared_ptr<ArticleGroup>> groups;
    std::size_t used = 0;
    for (int r = std::max(start, 0); r < stored.count; ++r) {
        const _tagSerializedArticleGroup& record = stored.groups[static_cast<std::size_t>(r)];
        const int c = record.articleCount;
        // Stops at the first record that is out of range or needs more articles than remain; the
        // groups built before it are still returned.
        if (c < 0 || c > 5 || used + static_cast<std::size_t>(c) > articles.size()) break;
        std::vector<std::shared_ptr<Article>> members(
            articles.begin() + static_cast<std::ptrdiff_t>(used),
            articles.begin() + static_cast<std::ptrdiff_t>(used + c));
        for (int j = 0; j < c; ++j) members[static_cast<std::size_t>(j)]->layout = record.articleLayouts[j];
        auto group = ArticleGroup::initWithArticles(std::move(members));
        group->layout = record.thumbnailLayout;
        groups.push_back(std::move(group));
        used += static_cast<std::size_t>(c);
    }
    return groups;
}

bool Template::deserialize(const std::vector<std::shared_ptr<ArticleGroup>>& groups,
                           const std::string& path) const {
    const auto stored = loadLayout(path);
    if (stored.count == 0 || static_cast<std::size_t>(stored.count) < groups.size()) return false;
    // All sizes are compared before anything is written, so a mismatch leaves the groups
    // untouched. Surplus stored records are ignored.
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (static_cast<std::int32_t>(groups[i]->articles().size()) != stored.groups[i].articleCount)
            return false;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i]->layout = stored.groups[i].thumbnailLayout;
        const auto& articles = groups[i]->articles();
        for (std::size_t j = 0; j < articles.size(); ++j)
            articles[j]->layout = stored.groups[i].articleLayouts[j];
    }
    return true;
}

}  // namespace browser
