// Query addresses built for typed keywords and keywords read back out of result pages, for the ordinary
// engines and for the ones with their own escaping.
#include <gtest/gtest.h>

#include <string>

#include "browser/addressbar/LMSearchEngine.h"
#include "platform/base/Value.h"

using browser::LMSearchEngine;
using platform::Value;

namespace {

std::shared_ptr<LMSearchEngine> engineNamed(const std::string& name, const std::string& regex = "[?&]q=([^&#]*)") {
    return LMSearchEngine::searchEngineWithDictionary(Value::dictionary({
        {"name", name},
        {"entry", "http://127.0.0.1/s?q=%@"},
        {"host", "127.0.0.1"},
        {"pos", 3},
        {"identify", true},
        {"statistics", 7},
        {"regex", regex},
    }));
}

TEST(LMSearchEngineTest, QueryAddressEscapesTheDecodedKeywordInTheEnginesCharacterSet) {
    struct Case {
        const char* engine;
        const char* keyword;
        const char* query;
    } cases[] = {
        {"Plain", "a b+c", "q=a%20b%2Bc"},
        {"Plain", "\xE4\xB8\xAD", "q=%E4%B8%AD"},
        {"Plain", "%E4%B8%AD", "q=%E4%B8%AD"},  // already escaped: decoded first
        {"Plain", "100%", "q=100%25"},          // reads in neither set: used as typed
        {"Plain", "-_.~!*'()", "q=-_.~%21%2A%27%28%29"},
        {"Plain", "", "q="},
        {"维索搜索", "\xE4\xB8\xAD", "q=%25u4e2d"},
        {"搜狐视频", "%E4%B8%AD", "q=%25u4e2d"},
        {"维索搜索", "\xC3\xA9", "q=%C3%A9"},  // below 256: plain UTF-8
        {"百度视频", "\xE4\xB8\xAD", "q=%D6%D0"},
        {"百度视频", "%D6%D0", "q=%D6%D0"},  // GB 18030 escapes decode too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.engine) + " / " + c.keyword);
        auto url = engineNamed(c.engine)->urlForSearchKeyword(c.keyword);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), std::string("http://127.0.0.1/s?") + c.query);
    }
}

TEST(LMSearchEngineTest, KeywordIsReadBackFromTheResultPage) {
    struct Case {
        const char* engine;
        const char* regex;
        const char* url;
        std::optional<std::string> keyword;
    } cases[] = {
        {"Plain", "[?&]q=([^&#]*)", "http://127.0.0.1/s?q=%E4%B8%AD+x", "%e4%b8%ad x"},
        {"Plain", "[?&]q=([^&#]*)", "http://127.0.0.1/s?Q=A", "a"},  // matched in lower case
        {"Plain", "[?&]z=([^&#]*)", "http://127.0.0.1/s?q=a", std::nullopt},
        {"Plain", "[?&]q=([^&#]*)", "http://127.0.0.1/s?q=&x=1", ""},
        {"Plain", "[?&]q=[^&#]*", "http://127.0.0.1/s?q=a", std::nullopt},  // no group
        {"维索搜索", "[?&]q=([^&#]*)", "http://127.0.0.1/s?q=%25u4e2d", "\xE4\xB8\xAD"},
        {"搜狐视频", "[?&]q=([^&#]*)", "http://127.0.0.1/s?q=%5Cu4E2D+a", "\xE4\xB8\xAD a"},
        {"维索搜索", "[?&]q=([^&#]*)", "http://127.0.0.1/s?q=%u4e2d", ""},  // cannot be percent-decoded
        {"维索搜索", "[?&]q=([^&#]*)", "http://127.0.0.1/s?q=%25u4e2", "%u4e2"},  // malformed: copied
        {"Oru影视", "[?&]q=([^&#]*)", "http://127.0.0.1/s?q=a", std::nullopt},
        {"Oru影视", "[?&](q)=([^&#]*)", "http://127.0.0.1/s?q=a", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.engine) + " / " + c.url);
        // The address text as a page reports it (a bare "%u" is no well-formed URL).
        EXPECT_EQ(engineNamed(c.engine, c.regex)->keywordForUrlString(c.url), c.keyword);
    }
}

TEST(LMSearchEngineTest, KeywordTravelsFromOneEngineToAnother) {
    auto plain = engineNamed("Plain");
    auto video = engineNamed("维索搜索");
    auto gb = engineNamed("百度视频");
    auto first = plain->urlForSearchKeyword("\xE4\xB8\xAD \xC3\xA9");
    ASSERT_TRUE(first);
    auto keyword = plain->keywordForUrl(*first);
    ASSERT_TRUE(keyword);
    EXPECT_EQ(video->urlForSearchKeyword(*keyword)->absoluteString(), "http://127.0.0.1/s?q=%25u4e2d%20%C3%A9");
    EXPECT_EQ(gb->urlForSearchKeyword(*keyword)->absoluteString(), "http://127.0.0.1/s?q=%D6%D0%20%A8%A6");
    auto back = video->keywordForUrl(*video->urlForSearchKeyword(*keyword));
    EXPECT_EQ(back, "\xE4\xB8\xAD \xC3\xA9");
}

TEST(LMSearchEngineTest, FieldsComeFromTheDictionaryAndPosOrders) {
    auto a = engineNamed("A");
    auto b = LMSearchEngine::searchEngineWithDictionary(Value::dictionary({{"pos", "10"}, {"statistics", 50}}));
    EXPECT_EQ(a->pos(), 3);
    EXPECT_EQ(a->statistics(), 7);
    EXPECT_TRUE(a->identify());
    EXPECT_EQ(a->orignData()["name"].stringValue(), "A");
    EXPECT_EQ(a->compare(*b), -1);
    EXPECT_EQ(b->compare(*a), 1);
    EXPECT_EQ(a->compare(*a), 0);
    const char16_t digits[] = u"4E2d";
    EXPECT_EQ(LMSearchEngine::unicharForUnichars(digits, 4), u'\u4e2d');
}

}  // namespace
