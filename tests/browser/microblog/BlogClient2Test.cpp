/*
 * Checks the requests that BlogClient2 sends and the answers it hands back, by running it against
 * a fake service. The fixture stores the service's address in the user defaults, where the client
 * looks for it; send() then runs one operation, waits for its outcome and returns the request that
 * arrived, to be compared part by part. Results come through two callbacks, which record() turns
 * into a plain Outcome that has to outlive the wait. The string encoders and the multipart form
 * builder are tested on their own, without any request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/microblog/BlogClient2.h"
#include "browser/microblog/HttpClient.h"
#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/RFC1867.h"
#include "browser/microblog/StringAdditions.h"
#include "platform/base/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Makes a comparison depend on the pairs and not on the order they were sent in. Duplicates are
// kept, so a parameter sent twice still shows as a difference.
Fields sorted(Fields fields) {
    std::sort(fields.begin(), fields.end());
    return fields;
}

// The starting status of -1 is one that no test expects, so an outcome that was never filled in
// cannot pass for the 0 of a failed connection. A missing text is different from an empty one: it
// means the body could not be read as text.
struct Outcome {
    bool done = false;
    bool success = false;
    int status = -1;
    std::optional<std::string> text;
};

// Either callback overwrites the whole outcome and notes which of the two ran. Both hold a
// reference, so the Outcome must stay alive until the request has answered or been cancelled.
HttpTarget record(Outcome& outcome) {
    HttpTarget target;
    target.onSuccess = [&outcome](int status, const std::optional<std::string>& text) {
        outcome = {true, true, status, text};
    };
    target.onFail = [&outcome](int status, const std::optional<std::string>& text) {
        outcome = {true, false, status, text};
    };
    return target;
}

class BlogClient2Test : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // The client builds its addresses from this setting, so requests go to the fake service
        // unless a test stores another base, as the refused-connection test does.
        platform::UserDefaults::standardUserDefaults()->setString(service.apiBase(), MicroblogSettings::kAPIBaseKey);
    }

    // Runs one operation and returns the request the service saw.
    fakes::HTTPRequest send(const std::function<void(BlogClient2&, HttpTarget)>& operation,
                            std::optional<std::string> token = "tok") {
        BlogClient2 client(token);
        Outcome outcome;
        // Earlier sends in the same test have left their requests in the list, so the count is
        // taken first. Exactly one more must be there afterwards, and the last one is the one to
        // return.
        std::size_t before = service.requests().size();
        operation(client, record(outcome));
        EXPECT_TRUE(runUntil([&] { return outcome.done; }));
        auto requests = service.requests();
        EXPECT_EQ(requests.size(), before + 1);
        return requests.back();
    }

    fakes::FakeMicroblogService service;
};

TEST(StringAdditionsTest, EncodersKeepTheirOwnSets) {
    // The two encoders part ways at "." and "~": encodeAsURIComponent escapes them and
    // URLEncodedString leaves them alone. Both work on UTF-8 bytes, so one accented letter becomes
    // two escapes.
    EXPECT_EQ(encodeAsURIComponent("a b.c~\xC3\xA9"), "a%20b%2Ec%7E%C3%A9");
    EXPECT_EQ(URLEncodedString("a b.c~\xC3\xA9"), "a%20b.c~%C3%A9");
    EXPECT_EQ(URLEncodedString("!*'();:@&=+$,/?%#[]"), "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(encodeAsURIComponent("A-z_09"), "A-z_09");
    EXPECT_EQ(URLDecodedString("a%20b%C3%A9"), "a b\xC3\xA9");
    // The byte FF cannot occur in UTF-8, so there is no string to give back.
    EXPECT_EQ(URLDecodedString("%FF"), std::nullopt);
}

TEST_F(BlogClient2Test, EveryOperationSendsItsPathMethodAndParameters) {
    // Query and form body are listed apart, so a parameter sent in the wrong place fails even if
    // its name and value are right.
    struct Case {
        const char* name;
        std::function<void(BlogClient2&, HttpTarget)> operation;
        const char* path;
        const char* method;
        Fields query;  // without the token
        Fields body;
    };
    // Ids, counts and pages are sent only when they are above zero, but base_app and feature are
    // sent from zero upwards and left out at -1. In the "user" row since_id 0, count 0 and
    // base_app -1 therefore disappear while feature 0 stays. The values 4611686018427387904 and
    // 9223372036854775807 show that ids keep all 64 bits. The 99 in the comment rows and the name
    // in the follow row are not expected in the request.
    const std::vector<Case> cases = {
        {"home all", [](BlogClient2& c, HttpTarget t) { c.friends_timeline(5, 9, 20, 2, 0, 1, t); },
         "/2/statuses/friends_timeline.json", "GET",
         {{"since_id", "5"}, {"max_id", "9"}, {"count", "20"}, {"page", "2"}, {"base_app", "0"}, {"feature", "1"}},
         {}},
        {"home none", [](BlogClient2& c, HttpTarget t) { c.friends_timeline(0, -3, 0, 0, -1, -1, t); },
         "/2/statuses/friends_timeline.json", "GET", {}, {}},
        {"user", [](BlogClient2& c, HttpTarget t) { c.user_timeline("77", 0, 4611686018427387904LL, 0, 1, -1, 0, t); },
         "/2/statuses/user_timeline.json", "GET",
         {{"uid", "77"}, {"max_id", "4611686018427387904"}, {"page", "1"}, {"feature", "0"}}, {}},
        {"user no uid", [](BlogClient2& c, HttpTarget t) { c.user_timeline(std::nullopt, 0, 0, 0, 0, -1, -1, t); },
         "/2/statuses/user_timeline.json", "GET", {}, {}},
        {"hot", [](BlogClient2& c, HttpTarget t) { c.toaday_hot_repost(0, t); }, "/2/statuses/hot/repost_daily.json",
         "GET", {}, {}},
        {"comments", [](BlogClient2& c, HttpTarget t) { c.comments(42, 10, 0, t); }, "/2/comments/show.json", "GET",
         {{"id", "42"}, {"count", "10"}}, {}},
        {"comments show", [](BlogClient2& c, HttpTarget t) { c.comments_show(42, 0, 3, 7, 0, t); },
         "/2/comments/show.json", "GET", {{"id", "42"}, {"page", "3"}, {"since_id", "7"}}, {}},
        {"update", [](BlogClient2& c, HttpTarget t) { c.update("hi & bye=1", t); }, "/2/statuses/update.json",
         "POST", {}, {{"status", "hi & bye=1"}}},
        {"repost plain", [](BlogClient2& c, HttpTarget t) { c.statusRepost(8, "re", 0, t); },
         "/2/statuses/repost.json", "POST", {}, {{"id", "8"}, {"status", "re"}}},
        {"repost comment", [](BlogClient2& c, HttpTarget t) { c.statusRepost(8, "re", 1, t); },
         "/2/statuses/repost.json", "POST", {}, {{"id", "8"}, {"status", "re"}, {"is_comment", "1"}}},
        {"comment plain", [](BlogClient2& c, HttpTarget t) { c.statusComment(8, "c", 99, 0, 0, t); },
         "/2/comments/create.json", "POST", {}, {{"id", "8"}, {"comment", "c"}}},
        {"comment flags", [](BlogClient2& c, HttpTarget t) { c.statusComment(8, "c", 99, 1, 2, t); },
         "/2/comments/create.json", "POST", {},
         {{"id", "8"}, {"comment", "c"}, {"without_mention", "1"}, {"comment_ori", "2"}}},
        {"follow", [](BlogClient2& c, HttpTarget t) { c.friendshipsCreate(12, "name", t); },
         "/2/friendships/create.json", "POST", {}, {{"uid", "12"}}},
        {"favourites", [](BlogClient2& c, HttpTarget t) { c.favorites(0, 2, t); }, "/2/favorites.json", "GET",
         {{"page", "2"}}, {}},
        {"favourite add", [](BlogClient2& c, HttpTarget t) { c.favoritesCreate(9223372036854775807LL, t); },
         "/2/favorites/create.json", "POST", {}, {{"id", "9223372036854775807"}}},
        {"favourite remove", [](BlogClient2& c, HttpTarget t) { c.favoritesDestroy(3, t); },
         "/2/favorites/destroy.json", "POST", {}, {{"id", "3"}}},
        {"user info", [](BlogClient2& c, HttpTarget t) { c.getUserBasicInfo("5", t); }, "/2/users/show.json", "GET",
         {{"uid", "5"}}, {}},
        {"user id", [](BlogClient2& c, HttpTarget t) { c.getUserId(t); }, "/2/account/get_uid.json", "GET", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs with and without a token, which shows that the token changes nothing else
        // in the request.
        for (std::optional<std::string> token : {std::optional<std::string>("mF_9.B5f-4.1JqM"),
                                                 std::optional<std::string>()}) {
            fakes::HTTPRequest request = send(c.operation, token);
            EXPECT_EQ(request.path, c.path);
            EXPECT_EQ(request.method, c.method);
            Fields query = c.query;
            // The token belongs in the query for POST operations too, so the body stays as the row
            // lists it.
            if (token) query.emplace_back("access_token", *token);
            EXPECT_EQ(sorted(request.queryItems()), sorted(query));
            EXPECT_EQ(sorted(fakes::parseForm(request.body)), sorted(c.body));
            if (token) {
                // The pairs compared above are already decoded, so the raw query is searched as
                // well: the dots, the hyphen and the underscore of the token must go out
                // unescaped.
                EXPECT_NE(request.query.find("access_token=mF_9.B5f-4.1JqM"), std::string::npos);
            } else {
                // Without a token the parameter itself must be gone, not merely empty.
                EXPECT_EQ(request.target.find("access_token"), std::string::npos);
                EXPECT_EQ(request.body.find("access_token"), std::string::npos);
            }
        }
    }
}

TEST_F(BlogClient2Test, FormBodiesAreEncodedAndMeasuredInBytes) {
    fakes::HTTPRequest request = send([](BlogClient2& c, HttpTarget t) { c.update("\xC3\xA9t\xC3\xA9 a&b", t); });
    // The ampersand has to become %26, or the service would read the rest of the text as a new
    // field. A space becomes %20 and not a plus sign.
    EXPECT_EQ(request.body, "status=%C3%A9t%C3%A9%20a%26b");
    // The length counts the bytes of the encoded body, which are 28 here, and not the seven
    // characters of the text.
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Cookie"), "");
}

TEST_F(BlogClient2Test, QueryValuesAreEscapedAndKeysAreNot) {
    // Keys go out as they stand, so callers must pass names that need no escaping. An empty value
    // still leaves its "c=" in place.
    EXPECT_EQ(BlogClient2::getURL("p.json", {{"a_b", "x&y=z"}, {"c", ""}}, true), service.apiBase() + "/p.json?a_b=x%26y%3Dz&c=");
    // The last argument decides whether a question mark is put in; with false the pair follows the
    // path directly.
    EXPECT_EQ(BlogClient2::getURL("p.json", {{"a", "1"}}, false), service.apiBase() + "/p.jsona=1");
}

TEST_F(BlogClient2Test, UploadSendsTextAndTokenInQueryAndFields) {
    // The length is given because the data contains a zero byte; built from the literal alone, the
    // string would end after "pic".
    const std::string picture("\xFF\xD8pic\0data", 10);
    fakes::HTTPRequest request = send([&](BlogClient2& c, HttpTarget t) {
        c.upload("caf\xC3\xA9 1", platform::Data(picture.data(), picture.size()), "image.jpg", "image/jpeg", t);
    });
    EXPECT_EQ(request.path, "/2/statuses/upload.json");
    EXPECT_EQ(sorted(request.queryItems()), sorted({{"status", "caf\xC3\xA9 1"}, {"access_token", "tok"}}));
    auto parts = fakes::parseMultipart(request.header("Content-Type"), request.body);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 3u);
    // The order of the parts is fixed: first the text, then the token, and the picture last.
    EXPECT_EQ((*parts)[0].name, "status");
    EXPECT_EQ((*parts)[0].body, "caf\xC3\xA9 1");
    EXPECT_EQ((*parts)[1].name, "access_token");
    EXPECT_EQ((*parts)[1].body, "tok");
    EXPECT_EQ((*parts)[2].name, "pic");
    EXPECT_EQ((*parts)[2].filename, "image.jpg");
    EXPECT_EQ((*parts)[2].contentType, "image/jpeg");
    // All ten bytes must arrive, including the zero byte and the two that are not valid text.
    EXPECT_EQ((*parts)[2].body, picture);
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST(RFC1867Test, BodyBytesAndABoundaryThatMustMove) {
    RFC1867 form;
    platform::Data body =
        form.getMultipartFormData({{"a", "1"}, {"b", "x y"}}, platform::Data::fromString("PIC"), "pic", "f.jpg",
                                  "image/jpeg");
    // The whole body is compared byte for byte, since small slips matter to a receiver: line ends
    // are CR LF, a blank line stands before each value, plain fields carry no content type, and
    // the closing boundary has two extra hyphens.
    EXPECT_EQ(body.toString(),
              "--0194784892923\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
              "--0194784892923\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nx y\r\n"
              "--0194784892923\r\nContent-Disposition: form-data; name=\"pic\";filename=\"f.jpg\"\r\n"
              "Content-Type: image/jpeg\r\n\r\nPIC\r\n--0194784892923--\r\n");

    // The boundary text is hidden once in the picture and once in a field, because a builder that
    // searched only one of them would let the other cut a part short.
    for (bool inPicture : {true, false}) {
        RFC1867 other;
        // This holds the boundary seen in the body above and also that boundary with "x1" behind
        // it, so a replacement made by adding "x1" would still collide.
        const std::string hidden = "ab0194784892923x1cd";
        FormFields fields = {{"status", inPicture ? "plain" : hidden}};
        platform::Data picture = platform::Data::fromString(inPicture ? hidden : "jpeg");
        body = other.getMultipartFormData(fields, picture, "pic", "image.jpg", "image/jpeg");
        EXPECT_NE(other.FORM_BOUNDARY(), RFC1867::kDefaultBoundary);
        EXPECT_EQ(hidden.find(other.FORM_BOUNDARY()), std::string::npos);
        // Reading the body back with the boundary the form now reports shows that the two agree. A
        // receiver is told the boundary in the content type, so a mismatch would make the form
        // unreadable.
        auto parts = fakes::parseMultipart("multipart/form-data; boundary=" + other.FORM_BOUNDARY(), body.toString());
        ASSERT_TRUE(parts);
        ASSERT_EQ(parts->size(), 2u);
        EXPECT_EQ((*parts)[0].body, fields[0].second);
        EXPECT_EQ((*parts)[1].body, picture.toString());
    }
}

TEST_F(BlogClient2Test, SuccessExactlyOnStatus200) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool success;
        std::optional<std::string> text;
    };
    // The status alone decides between success and failure. A 200 whose bytes are not UTF-8 is
    // still a success, only without text, and a 201 counts as a failure. The body is handed over
    // on failure too, so the caller can read the service's error record.
    const std::vector<Case> cases = {
        {"empty 200", 200, "", true, ""},
        {"400 with record", 400, R"({"error_code":20019})", false, R"({"error_code":20019})"},
        {"201 is no success", 201, "{}", false, "{}"},
        {"not UTF-8", 200, "\xFF\xFE", true, std::nullopt},
        {"503", 503, "busy", false, "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.setReply("account/get_uid.json", fakes::HTTPResponse::text(c.status, c.body));
        BlogClient2 client("tok");
        Outcome outcome;
        client.getUserId(record(outcome));
        ASSERT_TRUE(runUntil([&] { return outcome.done; }));
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.text, c.text);
    }
}

TEST_F(BlogClient2Test, RefusedConnectionReportsZeroWithoutTheToken) {
    std::string closedBase;
    {
        // The server goes away at the end of the block, which leaves an address that refuses
        // connections.
        fakes::FakeHTTPServer closed;
        closedBase = closed.baseURL() + "/2";
    }
    platform::UserDefaults::standardUserDefaults()->setString(closedBase, MicroblogSettings::kAPIBaseKey);
    // Has to be in place before the request starts, so that the messages about the failure are
    // caught.
    platform::log::Capture logs;
    BlogClient2 client("secret-token-value");
    Outcome outcome;
    client.favorites(5, 1, record(outcome));
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.text);
    // The failed address is reported with the token's value blanked out and the other parameters
    // intact, so the message still tells which request went wrong.
    EXPECT_NE(outcome.text->find(" " + closedBase + "/favorites.json?access_token=&count=5&page=1"), std::string::npos)
        << *outcome.text;
    EXPECT_EQ(outcome.text->find("secret-token-value"), std::string::npos);
    EXPECT_TRUE(logs.contains("Connection failed"));
    // The log is a second way out for the token, so each captured line is searched as well as the
    // text given to the caller.
    for (const auto& r : logs.records()) EXPECT_EQ(r.message.find("secret-token-value"), std::string::npos);
}

TEST_F(BlogClient2Test, ANewRequestDoesNotCancelTheOldOneAndCancelSilences) {
    // The function is called on the spot and only serves to set a delay on the reply. The 0.2
    // seconds keep the first request open while the second one starts on the same client.
    service.setReply("favorites.json", [] {
        auto r = fakes::HTTPResponse::text(200, "[]");
        r.delay = 0.2;
        return r;
    }());
    service.setJSON("account/get_uid.json", R"({"uid":1})");
    BlogClient2 client("tok");
    Outcome first, second;
    client.favorites(1, 1, record(first));
    client.getUserId(record(second));
    ASSERT_TRUE(runUntil([&] { return first.done && second.done; }));
    EXPECT_TRUE(first.success);
    EXPECT_TRUE(second.success);

    Outcome cancelled;
    // The favourites reply is still held back, so the cancel comes before an answer can arrive.
    client.favorites(1, 1, record(cancelled));
    client.cancelRequest();
    // Longer than the delayed reply takes, whether or not the request reached the service.
    runUntil([] { return false; }, 0.5);
    // After a cancel neither callback may run, not even the failure one, so the outcome must still
    // be untouched.
    EXPECT_FALSE(cancelled.done);
}

}  // namespace
