/*
 * Checks how JSON replies become model objects: the tests parse literals, hand them to an
 * initWithDictionary factory and read back the resulting fields. A table covers the link and
 * picture flags and how an attached repost changes them. The rest deals with identifiers of
 * different JSON types, nested objects that are absent, and the text offered when a post is
 * reposted. No service or clock takes part.
 */
#include <gtest/gtest.h>

#include "browser/microblog/WeiboModels.h"
#include "platform/base/Json.h"

using namespace microblog;

namespace {

platform::Value json(const char* text) {
    auto value = platform::Json::parse(text);
    // A non-fatal check, because gtest's ASSERT macros need a function returning void. A bad
    // literal is reported with its text and the test goes on with a default Value.
    EXPECT_TRUE(value) << text;
    return value.value_or(platform::Value());
}

TEST(WeiboModelsTest, PostLinkAndPictureFlags) {
    struct Case {
        const char* name;
        const char* json;
        OptionalText link;
        bool hasLink;
        bool hasSnap;
    };
    const Case cases[] = {
        {"link in the middle", R"({"text":"see http://t.cn/abc now please"})", "http://t.cn/abc", true, false},
        {"link at the end", R"({"text":"see http://t.cn/end"})", "http://t.cn/end", true, false},
        {"no link", R"({"text":"plain https://x.y"})", std::nullopt, false, false},
        {"own picture", R"({"text":"a","bmiddle_pic":"m"})", std::nullopt, false, true},
        {"repost decides the picture",
         R"({"text":"a","thumbnail_pic":"t","retweeted_status":{"text":"b"}})", std::nullopt, false, false},
        {"repost decides the link",
         R"({"text":"x http://own","retweeted_status":{"text":"r","thumbnail_pic":"t"}})", "http://own", false,
         true},
        {"repost link", R"({"text":"a","retweeted_status":{"text":"http://r.l"}})", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = WeiboMessage::initWithDictionary(json(c.json));
        EXPECT_EQ(message->link_url, c.link);
        EXPECT_EQ(message->has_link(), c.hasLink);
        EXPECT_EQ(message->has_snap(), c.hasSnap);
    }
}

TEST(WeiboModelsTest, FieldsIdsAndMissingObjects) {
    // The first id is the largest signed 64-bit number, which a double would round up to ...808,
    // so it must never pass through one. The repost's id is a JSON string; both forms end up as
    // text.
    auto message = WeiboMessage::initWithDictionary(json(
        R"({"id":9223372036854775807,"created_at":"Tue May 31 17:46:55 +0800 2011","favorited":true,)"
        R"("SinaWeiBoMessageType":104,"original_pic":"o","retweeted_status":{"id":"12","user":{"name":"r"}}})"));
    EXPECT_EQ(message->weibo_id, "9223372036854775807");
    EXPECT_EQ(message->created_date, "Tue May 31 17:46:55 +0800 2011");
    EXPECT_TRUE(message->isFavorited);
    EXPECT_EQ(message->SinaWeiBoMessageType, 104);
    EXPECT_EQ(message->large_pic(), "o");
    EXPECT_EQ(message->profile, nullptr);
    ASSERT_NE(message->retweet(), nullptr);
    EXPECT_EQ(message->retweet()->weibo_id, "12");
    EXPECT_EQ(message->retweet()->profile->name, "r");

    // A default Value must still give a usable object with an absent id, not a null pointer.
    auto empty = WeiboMessage::initWithDictionary(platform::Value());
    EXPECT_EQ(empty->weibo_id, std::nullopt);
    EXPECT_FALSE(empty->isFavorited);

    auto comment = WeiboComment::initWithDictionary(
        json(R"({"id":5,"text":"c","user":{"name":"n","profile_image_url":"p"},"status":{"text":"no id"}})"));
    EXPECT_EQ(comment->comment_id, "5");
    EXPECT_EQ(comment->profile->profile_image_url, "p");
    // weibo_id comes from the nested status, not from the comment's own id 5, so a status without
    // an id leaves it unset.
    EXPECT_EQ(comment->weibo_id, std::nullopt);
    EXPECT_EQ(WeiboComment::initWithDictionary(json(R"({"status":{"id":77}})"))->weibo_id, "77");

    auto info = WeiboUserBasicInfo::initWithDictionary(
        json(R"({"id":1234567890123,"name":"me","url":"u","profile_url":"p","avatar_large":"a"})"));
    EXPECT_EQ(info->user_id, "1234567890123");
    EXPECT_EQ(info->blog_url, "u");
    EXPECT_EQ(info->weibo_url, "p");
    EXPECT_EQ(info->avatar_large, "a");
}

TEST(WeiboModelsTest, RetweetTexts) {
    auto message = WeiboMessage::initWithDictionary(json(R"({"text":"t","user":{"name":"n"}})"));
    EXPECT_EQ(message->retweetMessage(), "转发微博");
    // An empty repost is enough: its mere presence switches the text from the fixed phrase to one
    // built from this message's own author and text.
    message->setRetweet(std::make_shared<WeiboMessage>());
    EXPECT_EQ(message->retweetMessage(), "//@n: t");
    EXPECT_EQ(message->quicklyRetweetMessage(), "@n");
}

}  // namespace
