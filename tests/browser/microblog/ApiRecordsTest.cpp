/*
 * Checks how JSON from the microblog service is turned into typed records. The first tests take
 * the building blocks one at a time: readers that tolerate null, missing or oddly typed values,
 * the date parser, and the splitting of a source anchor into its text and address. The last test
 * builds whole records, nested ones included, and shows how null and missing fields come out in
 * them.
 */
#include <gtest/gtest.h>

#include "browser/microblog/ApiRecords.h"
#include "platform/base/Json.h"

using namespace microblog;

namespace {

// Bad text fails the calling test but still yields a null value, so the test goes on and reports
// its other checks instead of reading an empty optional.
platform::Value json(const char* text) {
    auto value = platform::Json::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(platform::Value());
}

TEST(ApiRecordsTest, TolerantReaders) {
    const platform::Value object =
        json(R"({"n":null,"i":"42abc","b1":"true","b2":"false","b3":"  +007","b4":0,"l":9007199254740993})");
    using namespace GetValueAdditions;
    // A key that is present but null gives the caller's default, while a missing key gives 0
    // whatever the default is. The string reader differs: it gives the default in both cases.
    EXPECT_EQ(getIntValueForKey(object, "n", 7), 7);
    EXPECT_EQ(getIntValueForKey(object, "absent", 7), 0);
    EXPECT_EQ(getIntValueForKey(object, "i", 0), 42);
    // This is 2 to the power of 53 plus 1, the first whole number a double cannot hold. A reader
    // that went through floating point would give 9007199254740992.
    EXPECT_EQ(getLongLongValueForKey(object, "l", 0), 9007199254740993LL);
    EXPECT_EQ(getStringValueForKey(object, "n", "d"), "d");
    EXPECT_EQ(getStringValueForKey(object, "absent", "d"), "d");
    struct BoolCase {
        const char* key;
        bool defaultValue;
        bool expected;
    };
    // Apart from the null key, each default is the opposite of the expected answer, so a reader
    // that just returned the default would fail. "  +007" counts as true because the spaces, the
    // sign and the zeros are passed over to reach the 7.
    for (BoolCase c : {BoolCase{"b1", false, true}, BoolCase{"b2", true, false}, BoolCase{"b3", false, true},
                       BoolCase{"b4", true, false}, BoolCase{"n", true, true}, BoolCase{"absent", true, false}}) {
        EXPECT_EQ(getBoolValueForKey(object, c.key, c.defaultValue), c.expected) << c.key;
    }
}

TEST(ApiRecordsTest, DatesKeepTheirZone) {
    using GetValueAdditions::parseServiceDate;
    // 17:46:55 at +0800 is 09:46:55 at +0000, so all three texts name the same second. A parser
    // that dropped the zone would be eight hours off.
    EXPECT_EQ(parseServiceDate("Tue May 31 17:46:55 +0800 2011"), 1306835215);
    EXPECT_EQ(parseServiceDate("Tue May 31 09:46:55 +0000 2011"), 1306835215);
    EXPECT_EQ(parseServiceDate("Tue, 31 May 2011 17:46:55 +0800"), 1306835215);
    EXPECT_EQ(parseServiceDate(""), std::nullopt);
    EXPECT_EQ(parseServiceDate("yesterday"), std::nullopt);
    // A date that cannot be parsed falls back to the caller's default, just as null does.
    EXPECT_EQ(GetValueAdditions::getTimeValueForKey(json(R"({"d":"bad"})"), "d", 5), 5);
    EXPECT_EQ(GetValueAdditions::getTimeValueForKey(json(R"({"d":null})"), "d", 5), 5);
}

TEST(ApiRecordsTest, SourceAnchors) {
    struct Case {
        const char* text;
        const char* source;
        std::optional<std::string> url;
    };
    // A missing address means the text was no anchor, while an empty one means that an anchor was
    // found but its address had no quotes. Without a closing tag the address is kept and the
    // source stays empty.
    const Case cases[] = {
        {"plain client", "plain client", std::nullopt},
        {"<a href=\"http://app.example/x\" rel=\"nofollow\">My App</a>", "My App", "http://app.example/x"},
        {"<a href=\"http://app.example/x\">No close", "", "http://app.example/x"},
        {"<a href=x>odd</a>", "", ""},
    };
    for (const Case& c : cases) {
        SourceAnchor anchor = SourceAnchor::parse(c.text);
        EXPECT_EQ(anchor.source, c.source) << c.text;
        EXPECT_EQ(anchor.sourceUrl, c.url) << c.text;
    }
}

TEST(ApiRecordsTest, RecordsAndNesting) {
    auto absent = Status::initWithJsonDictionary(json(R"({"favorited":null})"));
    EXPECT_EQ(absent->statusId, 0);
    EXPECT_FALSE(absent->favorited);
    // A null id gives -1 and a missing one gives 0, so the two can be told apart afterwards.
    EXPECT_EQ(Status::initWithJsonDictionary(json(R"({"id":null})"))->statusId, -1);

    auto status = Status::initWithJsonDictionary(json(
        R"({"id":5,"truncated":"true","user":{"id":1234567890123,"gender":"f","followers_count":null,"province":"11",)"
        R"("verified":true},"retweeted_status":{"id":6,"retweeted_status":{"id":7}}})"));
    EXPECT_TRUE(status->truncated);
    ASSERT_TRUE(status->user);
    // The id needs more than 32 bits, so it must not pass through a plain int on the way.
    EXPECT_EQ(status->user->userId.integerValue(), 1234567890123);
    EXPECT_EQ(status->user->gender, 2);
    EXPECT_EQ(status->user->followers_count, 0);
    EXPECT_EQ(status->user->province, 11);
    EXPECT_TRUE(status->user->verified);
    ASSERT_TRUE(status->retweeted_status && status->retweeted_status->retweeted_status);
    EXPECT_EQ(status->retweeted_status->retweeted_status->statusId, 7);
    // "f" became 2 above; a letter that is not known gives 0 instead of an error.
    EXPECT_EQ(User::initWithDictionary(json(R"({"gender":"x"})"))->gender, 0);

    auto c = comment::initWithJson(json(R"({"id":3,"status":{"id":5},"reply_comment":{"id":2}})"));
    EXPECT_EQ(c->commentId, 3);
    EXPECT_EQ(c->status->statusId, 5);
    EXPECT_EQ(c->reply_comment->commentId, 2);
    auto counts = Counts::initWithJson(json(R"({"id":1,"comments":null})"));
    // Null and missing differ here as well: the null comments field becomes -1, and the absent
    // repost count stays 0.
    EXPECT_EQ(counts->comments, -1);
    EXPECT_EQ(counts->rt, 0);
    auto emotion = Emotion::initWithJson(json(R"({"phrase":"[smile]","is_hot":1,"order_number":3})"));
    EXPECT_EQ(emotion->phrase, "[smile]");
    EXPECT_TRUE(emotion->is_hot);
    EXPECT_EQ(emotion->order_number, 3);
}

}  // namespace
