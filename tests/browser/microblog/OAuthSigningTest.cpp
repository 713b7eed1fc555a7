#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "browser/microblog/BlogClient.h"
#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/OAuthSigning.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

TEST(OAuthSigningTest, PublishedVectors) {
    // OAuth Core 1.0a, Appendix A.5.
    OAMutableURLRequest photos("http://photos.example.net/photos?file=vacation.jpg&size=original",
                               {"dpf43f3p2l4k3l03", "kd94hf93k423kf44"},
                               Token{"nnch734d00sl2jdk", "pfkkdhi9sl3r4s00", ""});
    photos.setTimestamp("1191242096");
    photos.setNonce("kllo9940pd9333jh");
    EXPECT_EQ(photos.signatureBaseString(),
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
              "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
              "%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3Doriginal");
    photos.prepare();
    EXPECT_EQ(photos.signature(), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    EXPECT_NE(photos.valueForHTTPHeaderField("Authorization").find("oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\""),
              std::string::npos);

    // RFC 5849 §3.4.1: query and form body, names sorted before values, '+' as a space, a bare name.
    OAMutableURLRequest request("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b",
                                {"9djdj82h48djs9d2", "j49sk3j29djd"}, Token{"kkk9d7dh3k39sjv7", "dh893hdasih9", ""});
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(platform::Data::fromString("c2&a3=2+q"));
    request.setTimestamp("137131201");
    request.setNonce("7d8f3e4a");
    const std::string base = request.signatureBaseString();
    EXPECT_EQ(base.substr(base.rfind('&') + 1),
              "a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D%26c2%3D%26"
              "oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26"
              "oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7%26oauth_version%3D1.0");
    request.prepare();
    EXPECT_EQ(request.signature(), "OB33pYjWAnf+xtOHN4Gmbdil168=");

    // Without a token: no oauth_token anywhere, and the key ends in "&".
    OAMutableURLRequest anonymous("http://example.com/a?x=1", {"ck", "cs"}, std::nullopt);
    anonymous.setTimestamp("1");
    anonymous.setNonce("n");
    anonymous.prepare();
    EXPECT_EQ(anonymous.signatureBaseString().find("oauth_token"), std::string::npos);
    EXPECT_EQ(anonymous.valueForHTTPHeaderField("Authorization").find("oauth_token"), std::string::npos);
    EXPECT_EQ(anonymous.signature(), HMAC_SHA1SignatureProvider::signClearText(anonymous.signatureBaseString(), "cs&"));

    // A name that prefixes another sorts first, whatever character follows it in the longer name.
    OAMutableURLRequest prefixed("http://example.com/p?a1=2&a=1", {"ck", "cs"}, std::nullopt);
    prefixed.setTimestamp("1");
    prefixed.setNonce("n");
    const std::string prefixedBase = prefixed.signatureBaseString();
    EXPECT_EQ(prefixedBase.substr(prefixedBase.rfind('&') + 1),
              "a%3D1%26a1%3D2%26oauth_consumer_key%3Dck%26oauth_nonce%3Dn%26oauth_signature_method%3DHMAC-SHA1%26"
              "oauth_timestamp%3D1%26oauth_version%3D1.0");
}

TEST(OAuthSigningTest, TokenAnswers) {
    // The verifier is decoded like the other two: the header encodes it again when it is sent.
    Token token = Token::initWithHTTPResponseBody("oauth_token=a%2Bb&oauth_token_secret=s%26t&oauth_verifier=v%2B1&x");
    EXPECT_EQ(token.key, "a+b");
    EXPECT_EQ(token.secret, "s&t");
    EXPECT_EQ(token.pin, "v+1");
}

class BlogClientTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::UserDefaults::standardUserDefaults()->setString(fake.baseURL(), MicroblogSettings::kV1BaseKey);
        fake.server().setDefaultHandler([](const fakes::HTTPRequest&) { return fakes::HTTPResponse::text(200, "{}"); });
    }

    void send(const std::function<void(BlogClient&, HttpTarget)>& operation, BlogClient& client) {
        bool done = false;
        HttpTarget target;
        target.onSuccess = [&](int, const std::optional<std::string>&) { done = true; };
        target.onFail = [&](int, const std::optional<std::string>&) { done = true; };
        operation(client, target);
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    fakes::FakeMicroblogService fake;
};

TEST_F(BlogClientTest, TokenDanceAndSignedRequestsPassAnIndependentVerifier) {
    platform::log::Capture logs;
    BlogClient client("consumer key", "consumer+secret");
    EXPECT_EQ(client.getOAuthViewController(), nullptr);
    ASSERT_TRUE(client.oauth().haveRequestToken());
    EXPECT_EQ(client.oauth().requestToken()->key, "requestkey");
    auto first = fake.server().lastRequest();
    EXPECT_NE(first->header("Authorization").find("oauth_callback=\"oob\""), std::string::npos);

    client.oauth().setPin("12 34");
    fake.setTokenReply("oauth_token=acc%2Bkey&oauth_token_secret=acc%20secret&user_id=99");
    client.oauth().requestAccessToken();
    EXPECT_EQ(client.oauth().accessToken()->key, "acc+key");
    EXPECT_EQ(client.oauth().userID(), "99");
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->stringForKey(SinaKey), "acc+key");
    EXPECT_NE(fake.server().lastRequest()->header("Authorization").find("oauth_verifier=\"12%2034\""),
              std::string::npos);

    // An error page is no token.
    fake.setTokenReply("oauth_token=evil&oauth_token_secret=evil", 401);
    client.oauth().requestAccessToken();
    EXPECT_EQ(client.oauth().accessToken()->key, "acc+key");

    send([](BlogClient& c, HttpTarget t) { c.friends_timeline(20, 2, t); }, client);
    auto timeline = fake.server().lastRequest();
    EXPECT_EQ(timeline->path, "/statuses/friends_timeline.json");
    EXPECT_EQ(timeline->queryValue("base_app"), "0");
    EXPECT_FALSE(timeline->queryValue("since_id"));
    send([](BlogClient& c, HttpTarget t) { c.reply(5, "a+b & c", 6, 1, t); }, client);
    send([](BlogClient& c, HttpTarget t) {
        c.upload("caf\xC3\xA9", platform::Data::fromString("jpeg"), "image.jpg", "image/jpeg", t);
    }, client);
    auto upload = fake.server().lastRequest();
    EXPECT_EQ(upload->queryValue("status"), "caf\xC3\xA9");
    send([](BlogClient& c, HttpTarget t) { c.statusDestroy(77, t); }, client);
    EXPECT_EQ(fake.server().lastRequest()->path, "/statuses/destroy/77.json");

    // Hand every request to oauthlib.
    platform::Value list = platform::Value::array();
    const auto requests = fake.requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        if (i == 2) continue;  // the refused error-page exchange carries the same signature as the one before
        const bool form = r.header("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos;
        platform::Value headers = platform::Value::dictionary({{"Authorization", r.header("Authorization")}});
        if (!r.header("Content-Type").empty()) headers.set("Content-Type", r.header("Content-Type"));
        const bool tokenRequest = r.path.rfind("/oauth/", 0) == 0;
        list.append(platform::Value::dictionary({
            {"uri", fake.baseURL() + r.target},
            {"method", r.method},
            {"body", form ? r.body : std::string()},
            {"headers", headers},
            {"consumer_secret", "consumer+secret"},
            {"token_secret", i == 0 ? std::string() : tokenRequest ? std::string("requestsecret") : std::string("acc secret")},
        }));
    }
    const std::string input = home() + "/requests.json";
    std::ofstream(input) << platform::Json::write(list);
    const std::string command = "/usr/bin/python3 '" + std::string(KESU_SOURCE_DIR) +
                                "/tests/browser/microblog/oauth_verify.py' < '" + input + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::string expected;
    for (std::size_t i = 0; i < list.size(); ++i) expected += "OK\n";
    EXPECT_EQ(output, expected);

    for (const auto& record : logs.records()) {
        EXPECT_EQ(record.message.find("oauth_signature"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("acc secret"), std::string::npos);
    }
}

}  // namespace
