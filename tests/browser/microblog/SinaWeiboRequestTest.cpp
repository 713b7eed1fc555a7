#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/SinaWeiboRequest.h"
#include "platform/base/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

class Recorder : public SinaWeiboRequestDelegate {
public:
    explicit Recorder(bool optional = true) : _optional(optional) {}
    void sinaWeiboRequestData(SinaWeiboRequest&, const SinaWeiboResult& result) override { data.push_back(result); }
    bool respondsToSinaWeiboRequestErro() const override { return _optional; }
    void sinaWeiboRequestErro(SinaWeiboRequest&, const std::string& text) override { errors.push_back(text); }
    bool respondsToSinaWeiboRequestDidFavoriterWithInfo() const override { return _optional; }
    void sinaWeiboRequestDidFavoriterWithInfo(SinaWeiboRequest&, const std::shared_ptr<WeiboResponse>& r) override {
        responses.push_back(r);
    }
    bool respondsToSinaWeiboRequestDidReceiveResponse() const override { return _optional; }
    void sinaWeiboRequestDidReceiveResponse(SinaWeiboRequest&, const std::shared_ptr<WeiboResponse>& r) override {
        responses.push_back(r);
    }
    std::size_t events() const { return data.size() + errors.size() + responses.size(); }

    std::vector<SinaWeiboResult> data;
    std::vector<std::string> errors;
    std::vector<std::shared_ptr<WeiboResponse>> responses;

private:
    bool _optional;
};

class SinaWeiboRequestTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setVirtualDate(platform::Date(1'700'000'000));
        defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(service.apiBase(), MicroblogSettings::kAPIBaseKey);
        defaults->setString("tok", SinaWeiBoAccessToken);
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600), SinaExpireDate);
        defaults->setString("me", SinaWeiboUserName);
        recorder = std::make_shared<Recorder>();
    }

    template <class R>
    std::shared_ptr<R> make() {
        auto request = R::create();
        request->setDelegate(recorder);
        return request;
    }

    bool waitEvents(std::size_t count) {
        return runUntil([&] { return recorder->events() >= count; });
    }

    fakes::FakeMicroblogService service;
    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(SinaWeiboRequestTest, FailureDecoding) {
    struct Case {
        const char* name;
        int status;
        std::optional<std::string> text;
        const char* key;
        int errorCode;
    };
    const Case cases[] = {
        {"no answer", 0, "", "KLNetWorkTip", -1},
        {"status only", 503, R"({"error":"busy"})", "Poor network signal", -1},
        {"code wins over status", 503, R"({"error_code":10023})", "User requests out of rate limit", 10023},
        {"unknown status", 500, "oops", "WeiBo Server Result Error", -1},
        {"repeat", 400, R"({"error_code":20019})", "Repeat conetnt", 20019},
        {"unknown code", 400, R"({"error_code":1})", "WeiBo Server Result Error", 1},
        {"parse failure", 200000, "解析数据有误", "WeiBo Server Result Error", -1},
        {"not authorised", 401, std::nullopt, "Not Authorized", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::log::Capture logs;
        SinaWeiboRequestFailure f = SinaWeiboRequest::localizedDescriptionForCode(c.status, c.text);
        EXPECT_EQ(f.code, c.status);
        EXPECT_EQ(f.errorCode, c.errorCode);
        EXPECT_EQ(f.localizedDescription, SinaWeiboRequest::textForKey(c.key));
        if (c.status == 500) {
            EXPECT_TRUE(logs.contains("code 500,weiboErrorCode -1"));
        }
    }
    EXPECT_TRUE(DataProvider::isSinaWeiboAuthorized());
    EXPECT_EQ(SinaWeiboRequest::textForKey("Repeat conetnt"), "不要太贪心哦，发一次就够啦");
    EXPECT_EQ(SinaWeiboRequest::textForKey("no such key"), "no such key");
}

TEST_F(SinaWeiboRequestTest, TimelineArgumentsAndAnswers) {
    struct Case {
        const char* name;
        OptionalText since, max;
        std::string answer;
        std::vector<std::string> ids;
        std::string sentSince, sentMax;
    };
    const Case cases[] = {
        {"array", "5", "100", R"([{"id":1},{"id":2}])", {"1", "2"}, "5", "99"},
        {"object", std::nullopt, std::nullopt, R"({"statuses":[{"id":3}]})", {"3"}, "", ""},
        {"empty statuses", std::nullopt, "1", R"({"statuses":[]})", {}, "", ""},
        {"no key", std::nullopt, std::nullopt, R"({"total":0})", {}, "", ""},
        {"empty array", std::nullopt, std::nullopt, "[]", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->data.clear();
        service.setJSON("statuses/friends_timeline.json", c.answer);
        auto request = make<SinaWeiboRequestTimeline>();
        request->friendsTimeline(c.since, c.max, 1, 20);
        ASSERT_TRUE(waitEvents(1));
        ASSERT_EQ(recorder->data.size(), 1u);
        const auto& list = std::get<WeiboMessageList>(recorder->data[0]);
        std::vector<std::string> ids;
        for (const auto& m : list) ids.push_back(m->weibo_id.value_or("?"));
        EXPECT_EQ(ids, c.ids);
        auto sent = service.server().lastRequest();
        EXPECT_EQ(sent->queryValue("since_id").value_or(""), c.sentSince);
        EXPECT_EQ(sent->queryValue("max_id").value_or(""), c.sentMax);
        EXPECT_EQ(sent->queryValue("base_app"), "0");
    }
}

TEST_F(SinaWeiboRequestTest, ListsCommentsAndUserTimeline) {
    service.setJSON("statuses/user_timeline.json", R"([{"id":8}])");
    auto user = make<SinaWeiboRequestUserTimeline>();
    user->getSinaWeiboRequestUserTimeline("77", std::nullopt, 0, 0, 10, 1);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(std::get<WeiboMessageList>(recorder->data.back()).size(), 1u);
    EXPECT_FALSE(service.server().lastRequest()->queryValue("max_id"));

    service.setJSON("comments/show.json", R"({"comments":[{"id":1,"status":{"id":9}}]})");
    auto comments = make<SinaWeiboRequestCommentListByID>();
    comments->getSinaWeiboRequestCommentListByID(9, 20, 1);
    ASSERT_TRUE(waitEvents(2));
    const auto& page = std::get<WeiboCommentPage>(recorder->data.back());
    ASSERT_EQ(page.weiboComment.size(), 1u);
    EXPECT_EQ(page.weiboComment[0]->weibo_id, "9");
    EXPECT_FALSE(page.nextCommentId);

    service.setJSON("comments/show.json", R"({"comments":[],"next_cursor":12})");
    comments->getSinaWeiboRequestCommentListByID(9, 20, 1, 0, 0);
    ASSERT_TRUE(waitEvents(3));
    EXPECT_EQ(std::get<WeiboCommentPage>(recorder->data.back()).nextCommentId, platform::Value(12));

    service.setReply("comments/show.json", fakes::HTTPResponse::text(200, "<html>"));
    comments->getSinaWeiboRequestCommentListByID(9, 20, 1);
    ASSERT_TRUE(waitEvents(4));
    EXPECT_EQ(recorder->errors.back(), SinaWeiboRequest::textForKey("WeiBo Server Result Error"));
}

TEST_F(SinaWeiboRequestTest, MyFavouritesAreSavedBeforeTheDelegateHears) {
    defaults->setString("42", SinaWeiboUserId);
    service.setJSON("favorites.json", R"({"favorites":[{"status":{"id":11}},{"status":{"id":12}}]})");
    bool savedFirst = false;
    class Checker : public Recorder {
    public:
        explicit Checker(bool& flag) : _flag(flag) {}
        void sinaWeiboRequestData(SinaWeiboRequest& r, const SinaWeiboResult& d) override {
            _flag = DataProvider::hasFavoritedWeibo("11") && DataProvider::hasFavoritedWeibo("12");
            Recorder::sinaWeiboRequestData(r, d);
        }
        bool& _flag;
    };
    auto checker = std::make_shared<Checker>(savedFirst);
    auto request = SinaWeiboRequestMyFavorites::create();
    request->setDelegate(checker);
    request->getSinaWeiboRequestMyFavorites(20, 1);
    ASSERT_TRUE(runUntil([&] { return checker->events() > 0; }));
    EXPECT_TRUE(savedFirst);
}

TEST_F(SinaWeiboRequestTest, ActionsReportThroughTheirCallbacks) {
    service.setJSON("favorites/create.json", "{}");
    service.setJSON("friendships/create.json", R"({"error_code":20506})", 400);
    service.setJSON("statuses/update.json", "{}");
    auto favourite = make<SinaWeiboRequestFavoritesCreate>();
    favourite->postSinaFavoritesCreate(5);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_TRUE(recorder->responses.back()->isSuccessed);
    EXPECT_EQ(recorder->responses.back()->strResponse, SinaWeiboRequest::textForKey("WeiBoFavoriterSuccessed"));

    auto follow = make<SinaWeiboRequestFriendshipsCreate>();
    follow->postSinaFriendshipsCreate(6);
    ASSERT_TRUE(waitEvents(2));
    EXPECT_FALSE(recorder->responses.back()->isSuccessed);
    EXPECT_EQ(recorder->responses.back()->errorCode, 20506);

    auto publish = make<SinaWeiboRequestPublish>();
    publish->publishToSina("look", nullptr, "http://x.y/z");
    ASSERT_TRUE(waitEvents(3));
    EXPECT_EQ(fakes::parseForm(service.server().lastRequest()->body),
              (std::vector<std::pair<std::string, std::string>>{{"status", "lookhttp://x.y/z"}}));
    EXPECT_EQ(std::get<std::shared_ptr<WeiboResponse>>(recorder->data.back())->strResponse,
              SinaWeiboRequest::textForKey("WeiBoSendSuccessed"));

    // A delegate without the optional methods hears nothing of failures.
    auto quiet = std::make_shared<Recorder>(false);
    service.setJSON("statuses/update.json", R"({"error_code":20019})", 400);
    auto failing = SinaWeiboRequestPublish::create();
    failing->setDelegate(quiet);
    failing->publishToSina("again", nullptr, std::nullopt);
    ASSERT_TRUE(service.server().waitForRequestCount(4, 5));
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(quiet->events(), 0u);
}

TEST_F(SinaWeiboRequestTest, UserInfoInTwoStages) {
    struct Case {
        const char* name;
        std::string uidAnswer;
        bool secondStage;
    };
    const Case cases[] = {
        {"plain", R"({"uid":1234567890})", true},
        {"blank and line end", "{\"uid\": 1234567890}\n", true},
        {"quoted", R"({"uid":"1234567890"})", true},
        {"zero stops", R"({"uid":0})", false},
    };
    service.setJSON("users/show.json", R"({"id":1234567890,"name":"me"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->data.clear();
        service.setJSON("account/get_uid.json", c.uidAnswer);
        std::size_t before = service.requests().size();
        auto request = make<SinaWeiboRequestGetUserBasicInfo>();
        request->getSinaUserBasicInfo();
        EXPECT_EQ(request->RequestUserInfoType(), 1);
        ASSERT_TRUE(service.server().waitForRequestCount(before + 1, 5));
        runUntil([&] { return !recorder->data.empty(); }, c.secondStage ? 5 : 0.2);
        EXPECT_EQ(request->RequestUserInfoType(), 0);
        if (c.secondStage) {
            ASSERT_EQ(recorder->data.size(), 1u);
            EXPECT_EQ(service.server().lastRequest()->queryValue("uid"), "1234567890");
            EXPECT_EQ(std::get<std::shared_ptr<WeiboUserBasicInfo>>(recorder->data[0])->name, "me");
        } else {
            EXPECT_TRUE(recorder->data.empty());
            EXPECT_EQ(service.requests().size(), before + 1);
        }
    }
    service.setJSON("account/get_uid.json", "denied", 403);
    auto request = make<SinaWeiboRequestGetUserBasicInfo>();
    request->getSinaUserBasicInfo();
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(recorder->errors.back(), "denied");
}

TEST_F(SinaWeiboRequestTest, InvalidTokenSignsTheUserOut) {
    auto cache = DataCache::sharedCacheManager();
    cache->appendWeibo(0, {std::make_shared<WeiboMessage>()}, WeiboMessage::kHomeTimeline, "0", std::nullopt);
    service.setJSON("statuses/friends_timeline.json", R"({"error_code":21327,"error":"expired_token"})", 400);
    auto request = make<SinaWeiboRequestTimeline>();
    request->friendsTimeline(std::nullopt, std::nullopt, 1, 20);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(recorder->errors.back(), SinaWeiboRequest::textForKey("Please log in again to return"));
    EXPECT_FALSE(DataProvider::isSinaWeiboAuthorized());
    EXPECT_TRUE(defaults->objectForKey(SinaWeiBoAccessToken).isNull());
    EXPECT_TRUE(defaults->objectForKey(SinaWeiboUserName).isNull());
    cache->waitUntilJobsFinished();
    EXPECT_EQ(cache->selectWeiBoWithUid("0", 0, 10)->size(), 0u);
}

}  // namespace
