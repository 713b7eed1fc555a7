/*
 * Checks the binary file in which article groups keep their computed layouts: a 16-byte header
 * followed by one 1128-byte record per group. The helpers build articles, cut them into groups and
 * lay them out, so a test can serialize known layouts and then read, match or damage the raw
 * bytes. Matching a list depends on its head id and on the running sums of the stored group sizes,
 * while rebuilding starts from a given record index. The tests share one Template instance and
 * mostly reuse one path, so many checks depend on the write just before them.
 */
#include <cstring>
#include <fstream>
#include <iterator>

#include "browser/reader/Template.h"
#include "browser/reader/WeiboTemplateGenerator.h"
#include "tests/support/KesuTest.h"

using browser::Article;
using browser::ArticleGroup;
using browser::Template;

namespace {

// Ids count down from firstId, which makes the first article the head of the list: three from
// 12345 are 12345, 12344 and 12343.
std::vector<std::shared_ptr<Article>> newsArticles(int count, std::int64_t firstId) {
    std::vector<std::shared_ptr<Article>> articles;
    for (int i = 0; i < count; ++i) {
        auto article = std::make_shared<Article>();
        article->channel = "c1";
        article->contentid = firstId - i;
        article->title = "t";
        articles.push_back(article);
    }
    return articles;
}

// Groups of the given sizes over the articles, laid out by the feed templates.
std::vector<std::shared_ptr<ArticleGroup>> grouped(const std::vector<std::shared_ptr<Article>>& articles,
                                                   std::vector<int> sizes) {
    // The sizes must not add up to more than the number of articles, because the slice bounds are
    // not checked. Sizes {3, 5, 4} take the ranges 0-2, 3-7 and 8-11. The groups share the Article
    // objects, so the caller can read the resulting layouts through its own vector.
    std::vector<std::shared_ptr<ArticleGroup>> groups;
    std::size_t at = 0;
    for (int size : sizes) {
        auto group =
            ArticleGroup::initWithArticles({articles.begin() + static_cast<std::ptrdiff_t>(at),
                                            articles.begin() + static_cast<std::ptrdiff_t>(at + size)});
        browser::TemplateGeneratorManger::templateGeneratorlayout(*group);
        groups.push_back(group);
        at += static_cast<std::size_t>(size);
    }
    return groups;
}

// A file that cannot be opened reads as an empty string, which the tests below use to show that
// nothing was written.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

class LayoutFileTest : public KesuTest {
protected:
    std::string path() const { return home() + "/c1"; }
};

TEST_F(LayoutFileTest, WritesTheRecordsAndMatchesByRunningSums) {
    auto articles = newsArticles(12, 12345);
    auto groups = grouped(articles, {3, 5, 4});
    ASSERT_TRUE(Template::sharedInstance()->serialize(groups, path()));
    const std::string bytes = readFile(path());
    // 16 + 3 × 1128 = 3400.
    ASSERT_EQ(bytes.size(), 3400u);
    // The explicit length keeps the embedded zero bytes. In little-endian order: version 1 at
    // offset 0, the 64-bit head id 0x3039 = 12345 at 4, the group count 3 at 12, and the first
    // record's article count 3 at 16.
    EXPECT_EQ(bytes.substr(0, 20), std::string("\x01\0\0\0\x39\x30\0\0\0\0\0\0\x03\0\0\0\x03\0\0\0", 20));
    browser::_tagThumbnailLayout lines;
    // 940 = 16 + 4 + 5 × 184: a record has five article slots even for a group of three, and the
    // line data follows them.
    std::memcpy(&lines, bytes.data() + 940, sizeof lines);
    EXPECT_EQ(lines.linesCount, 2);
    EXPECT_EQ(lines.portraitLines[0].frame, (browser::LayoutRect{32, 420, 700, 10}));
    browser::_tagArticleLayoutGroup second;
    // The second slot of the second record belongs to article 3 + 1 = 4.
    std::memcpy(&second, bytes.data() + 16 + 1128 + 4 + 184, sizeof second);
    EXPECT_EQ(std::memcmp(&second, &articles[4]->layout, sizeof second), 0);

    // The running sums are 3, 3 + 5 = 8 and 8 + 4 = 12. Of the counts refused below, 7 ends inside
    // the second group and 17 exceeds the stored total.
    for (int count : {3, 8, 12})
        EXPECT_TRUE(Template::sharedInstance()->tryToAssignGroupLayout(newsArticles(count, 12345), path()))
            << count;
    for (int count : {7, 17, 0})
        EXPECT_FALSE(Template::sharedInstance()->tryToAssignGroupLayout(newsArticles(count, 12345), path()))
            << count;
    // Another head of the list is not matched.
    EXPECT_FALSE(Template::sharedInstance()->tryToAssignGroupLayout(newsArticles(3, 12346), path()));

    // Rebuilding from a stored fourth group of 5.
    auto more = newsArticles(17, 12345);
    auto all = grouped(more, {3, 5, 4, 5});
    ASSERT_TRUE(Template::sharedInstance()->serialize(all, path()));
    auto fresh = newsArticles(17, 12345);
    ASSERT_TRUE(Template::sharedInstance()->tryToAssignGroupLayout(fresh, path()));
    std::vector<std::shared_ptr<Article>> newOnes(fresh.begin() + 12, fresh.end());
    // Index 3 is the fourth record. The first of these articles has id 12333, not the stored
    // 12345, so rebuilding does not need the list's head.
    auto rebuilt = Template::sharedInstance()->assignGroupLayout(newOnes, path(), 3);
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(rebuilt->size(), 1u);
    EXPECT_EQ((*rebuilt)[0]->articles().size(), 5u);
    EXPECT_EQ((*rebuilt)[0]->layout.linesCount, 4);
    EXPECT_EQ(std::memcmp(&newOnes[4]->layout, &more[16]->layout, sizeof(browser::_tagArticleLayoutGroup)),
              0);
    // Four articles for a stored group of five: rebuilding stops there, though the next record of four
    // would fit.
    auto four = Template::sharedInstance()->assignGroupLayout(newsArticles(4, 1), path(), 1);
    ASSERT_TRUE(four);
    EXPECT_TRUE(four->empty());
    // Existing groups of the stored sizes get their layouts back.
    auto again = grouped(newsArticles(8, 12345), {3, 5});
    // Clearing the layouts means the line count checked below can only come from the file.
    for (auto& group : again) group->layout = {};
    EXPECT_TRUE(Template::sharedInstance()->deserialize(again, path()));
    EXPECT_EQ(again[1]->layout.linesCount, 4);
    // 4 + 4 also makes 8, but the individual sizes must agree with the stored 3 and 5.
    EXPECT_FALSE(Template::sharedInstance()->deserialize(grouped(newsArticles(8, 12345), {4, 4}), path()));

    // A record claiming more than five articles stops the rebuilding; a file without groups gives nothing.
    std::string bytes6 = readFile(path());
    const std::int32_t six = 6;
    std::memcpy(bytes6.data() + 16, &six, 4);
    writeFile(path(), bytes6);
    // Six articles are supplied, so a shortage of articles cannot explain the empty result.
    auto fromSix = Template::sharedInstance()->assignGroupLayout(newsArticles(6, 1), path(), 0);
    ASSERT_TRUE(fromSix);
    EXPECT_TRUE(fromSix->empty());
    EXPECT_FALSE(Template::sharedInstance()->assignGroupLayout(newsArticles(3, 1), home() + "/absent", 0));
}

TEST_F(LayoutFileTest, IdsOfPostsAndArticlesWithoutAnId) {
    auto post = std::make_shared<Article>();
    post->articleType = 1;
    // Leading spaces and a plus sign are skipped and parsing stops at the first non-digit, so "
    // +42abc" gives 42. Text without a number gives 0, which is still stored, while -1 is refused.
    struct Case {
        std::string weiboId;
        bool written;
        std::int64_t stored;
    } cases[] = {
        {"3512345678901234", true, 3512345678901234},
        {"  +42abc", true, 42},
        {"none", true, 0},
        {"-1", false, 0},
    };
    for (const Case& c : cases) {
        // Without this, the file from the previous case would hide that a refused write left
        // nothing behind.
        std::remove(path().c_str());
        post->weibo_id = c.weiboId;
        auto group = ArticleGroup::initWithArticles({post});
        EXPECT_EQ(Template::sharedInstance()->serialize({group}, path()), c.written) << c.weiboId;
        if (c.written) {
            EXPECT_EQ(Template::sharedInstance()->loadLayout(path()).firstArticleId, c.stored);
        } else {
            EXPECT_TRUE(readFile(path()).empty());
        }
    }
    auto noId = newsArticles(1, -1);
    EXPECT_FALSE(Template::sharedInstance()->serialize({ArticleGroup::initWithArticles(noId)}, path()));
    EXPECT_FALSE(Template::sharedInstance()->serialize({}, path()));
    EXPECT_FALSE(Template::sharedInstance()->serialize({ArticleGroup::initWithArticles({})}, path()));
    // A group of six cannot be stored: nothing is written.
    EXPECT_FALSE(
        Template::sharedInstance()->serialize({ArticleGroup::initWithArticles(newsArticles(6, 9))}, path()));
    // The last case of the loop removed the file, so this covers the refused writes since then
    // too.
    EXPECT_TRUE(readFile(path()).empty());
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(Template::sharedInstance()->serialize({ArticleGroup::initWithArticles(newsArticles(3, 9))},
                                                       home() + "/missing/c1"));
}

TEST_F(LayoutFileTest, DamagedFilesHaveNoGroups) {
    auto groups = grouped(newsArticles(8, 500), {3, 5});
    ASSERT_TRUE(Template::sharedInstance()->serialize(groups, path()));
    const std::string good = readFile(path());
    // The group count sits at offset 12, after the version and the 64-bit id.
    auto withCount = [&](std::int32_t n) {
        std::string bytes = good;
        std::memcpy(bytes.data() + 12, &n, 4);
        return bytes;
    };
    std::string version2 = good;
    version2[0] = 2;
    // The intact file has 16 + 2 × 1128 = 2272 bytes, so a count of 3 would need 3400. The huge
    // count times 1128 wraps to -1128 in 32 bits, which a narrow size check would accept. A
    // different version number or extra bytes at the end do not invalidate the groups.
    struct Case {
        const char* what;
        std::string bytes;
        std::int32_t count;
    } cases[] = {
        {"15 bytes", good.substr(0, 15), 0},
        {"11 bytes", good.substr(0, 11), 0},
        {"negative count", withCount(-1), 0},
        {"count beyond the data", withCount(3), 0},
        {"huge count", withCount(0x7fffffff), 0},
        {"short last record", good.substr(0, good.size() - 1), 0},
        {"version 2", version2, 2},
        {"trailing bytes", good + "xyz", 2},
    };
    for (const Case& c : cases) {
        writeFile(path(), c.bytes);
        const auto loaded = Template::sharedInstance()->loadLayout(path());
        EXPECT_EQ(loaded.count, c.count) << c.what;
        EXPECT_EQ(loaded.groups.size(), static_cast<std::size_t>(c.count)) << c.what;
        // The two intact groups add up to 3 + 5 = 8, so matching succeeds exactly when both were
        // loaded.
        EXPECT_EQ(Template::sharedInstance()->tryToAssignGroupLayout(newsArticles(8, 500), path()),
                  c.count == 2)
            << c.what;
    }
    EXPECT_EQ(Template::sharedInstance()->loadLayout(home() + "/absent").count, 0);
}
