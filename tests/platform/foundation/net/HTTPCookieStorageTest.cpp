// Set-Cookie parsing, which requests carry which cookies, and the store's persistence in the sandbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/Singletons.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

constexpr double kNow = 2000000000.0;  // 2033-05-18, a fixed "now" for parsing

TEST(HTTPCookieTest, ParsesAttributes) {
    // Spaces around the name and value are trimmed, and only the first "=" splits them, so the
    // value keeps its own "=". The domain is lowercased and the path comes from the attribute, not
    // from the URL.
    auto c = HTTPCookie::parseSetCookie(
        "sid = a1=b ; Domain=.Example.COM; Path=/app; Secure; HttpOnly; Max-Age=60",
        "https://www.example.com/login", kNow);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), "sid");
    EXPECT_EQ(c->value(), "a1=b");
    EXPECT_EQ(c->domain(), ".example.com");
    EXPECT_FALSE(c->isHostOnly());
    EXPECT_EQ(c->path(), "/app");
    EXPECT_TRUE(c->isSecure());
    EXPECT_TRUE(c->isHTTPOnly());
    ASSERT_TRUE(c->expiresDate());
    // Max-Age is counted from the time passed in, so the result does not depend on the real clock.
    EXPECT_DOUBLE_EQ(c->expiresDate()->timeIntervalSince1970(), kNow + 60);

    // Host-only with the request's folder as the path; Expires in the old and the dashed forms.
    c = HTTPCookie::parseSetCookie("a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "http://Host.test/x/y/page",
                                   kNow);
    ASSERT_TRUE(c);
    // Without a Domain attribute the cookie belongs to the exact host, stored in lower case and
    // without a leading dot. The default path drops the last segment, so /x/y/page gives /x/y.
    EXPECT_EQ(c->domain(), "host.test");
    EXPECT_TRUE(c->isHostOnly());
    EXPECT_EQ(c->path(), "/x/y");
    EXPECT_DOUBLE_EQ(c->expiresDate()->timeIntervalSince1970(), 2139722880.0);
    // The two-digit year 37 must be read as 2037, which gives the same instant as the four-digit
    // form above.
    c = HTTPCookie::parseSetCookie("a=1; expires=Wednesday, 21-Oct-37 07:28:00 GMT", "http://host.test/",
                                   kNow);
    ASSERT_TRUE(c && c->expiresDate());
    EXPECT_DOUBLE_EQ(c->expiresDate()->timeIntervalSince1970(), 2139722880.0);

    // Max-Age wins over Expires whatever their order; a bad date leaves a session cookie.
    c = HTTPCookie::parseSetCookie("a=1; Max-Age=10; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "http://h.test/",
                                   kNow);
    EXPECT_DOUBLE_EQ(c->expiresDate()->timeIntervalSince1970(), kNow + 10);
    c = HTTPCookie::parseSetCookie("a=1; Expires=someday", "http://h.test/", kNow);
    EXPECT_TRUE(c->isSessionOnly());
    // An empty value is accepted, and Max-Age=0 still yields a cookie, though one already expired.
    // The store relies on such cookies to delete existing ones.
    c = HTTPCookie::parseSetCookie("gone=; Max-Age=0", "http://h.test/", kNow);
    EXPECT_TRUE(c->isExpired(kNow));
}

TEST(HTTPCookieTest, MalformedOrForeignCookiesAreIgnored) {
    const char* rejected[] = {
        "novalue",                     // no '='
        "=abc",                        // no name
        " ; Path=/",                   // nothing
        "a=b; Domain=other.test",      // a domain the host is not in
        "a=b; Domain=test",            // a bare top-level name
        "a=b; Domain=ww.example.com",  // not a suffix on a label boundary
        "a\x01=b",                     // control character
    };
    for (const char* header : rejected)
        EXPECT_FALSE(HTTPCookie::parseSetCookie(header, "http://www.example.com/", kNow)) << header;
    // The name and form are fine here; the 5000-byte value is what gets the cookie refused.
    EXPECT_FALSE(
        HTTPCookie::parseSetCookie(std::string("big=") + std::string(5000, 'v'), "http://h.test/", kNow));
    // The header is valid, but without a usable URL there is no host to bind the cookie to.
    EXPECT_FALSE(HTTPCookie::parseSetCookie("a=b", "not a url", kNow));
}

TEST(HTTPCookieTest, MatchesByDomainPathAndScheme) {
    // A Domain attribute opens the cookie to subdomains; the next cookie leaves it out and so
    // stays with its exact host.
    auto domainCookie =
        *HTTPCookie::parseSetCookie("d=1; Domain=example.com; Path=/foo", "http://example.com/", kNow);
    auto hostCookie = *HTTPCookie::parseSetCookie("h=1; Path=/", "http://example.com/", kNow);
    auto secureCookie = *HTTPCookie::parseSetCookie("s=1; Secure; Path=/", "https://example.com/", kNow);
    struct Case {
        const HTTPCookie* cookie;
        const char* url;
        bool matches;
    };
    // Path /foo covers /foo and /foo/bar but not /foobar, because a match must end at a segment
    // boundary. In the same way badexample.com ends in the right text but not at a label boundary.
    // The ftp case has the right host and path and fails on its scheme alone.
    const Case cases[] = {
        {&domainCookie, "http://example.com/foo", true},
        {&domainCookie, "http://a.b.example.com/foo/bar", true},
        {&domainCookie, "http://example.com/foobar", false},
        {&domainCookie, "http://example.com/", false},
        {&domainCookie, "http://badexample.com/foo", false},
        {&hostCookie, "http://example.com/anything", true},
        {&hostCookie, "http://www.example.com/", false},
        {&secureCookie, "https://example.com/", true},
        {&secureCookie, "http://example.com/", false},
        {&hostCookie, "ftp://example.com/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cookie->matchesURL(c.url), c.matches) << c.cookie->name() << " " << c.url;
}

TEST(HTTPCookieTest, PropertiesRoundTrip) {
    auto cookie = *HTTPCookie::parseSetCookie(
        "k=v; Domain=example.com; Path=/p; Secure; HttpOnly; Max-Age=100", "https://example.com/", kNow);
    auto copy = HTTPCookie::cookieWithProperties(cookie.properties());
    ASSERT_TRUE(copy);
    // Comparing the whole dictionaries covers every attribute that properties() exports, without a
    // list here to keep in step.
    EXPECT_EQ(copy->properties(), cookie.properties());
    EXPECT_FALSE(HTTPCookie::cookieWithProperties(Value::dictionary({{"Name", Value("x")}})));  // no domain
    EXPECT_FALSE(HTTPCookie::cookieWithProperties(Value("not a dictionary")));
}

class HTTPCookieStorageTest : public KesuTest {
protected:
    // Parses against Date::now() and not kNow, because the expiry checks in the store's tests are
    // made relative to the current time.
    static HTTPCookie make(const std::string& header, const std::string& url = "http://example.com/") {
        auto cookie = HTTPCookie::parseSetCookie(header, url, Date::now().timeIntervalSince1970());
        EXPECT_TRUE(cookie) << header;
        return *cookie;
    }
};

TEST_F(HTTPCookieStorageTest, SetReplaceDeleteAndEnumerate) {
    auto store = HTTPCookieStorage::sharedHTTPCookieStorage();
    EXPECT_EQ(store, HTTPCookieStorage::sharedHTTPCookieStorage());
    store->setCookie(make("a=1; Path=/"));
    store->setCookie(make("b=2; Path=/deep/er"));
    // Name, domain and path together identify a cookie. This one agrees with a=1 in all three, so
    // the count stays at two.
    store->setCookie(make("a=3; Path=/"));  // replaces a=1
    ASSERT_EQ(store->cookies().size(), 2u);
    // Both paths cover this URL, and the cookie with the longer path comes first in the header.
    EXPECT_EQ(HTTPCookie::requestHeaderValue(store->cookiesForURL("http://example.com/deep/er/x")),
              "b=2; a=3");
    // /deep/er does not cover the root, so only the cookie with path "/" is sent.
    EXPECT_EQ(HTTPCookie::requestHeaderValue(store->cookiesForURL("http://example.com/")), "a=3");

    store->setCookie(make("a=; Max-Age=0; Path=/"));  // an expired cookie deletes its match
    EXPECT_EQ(store->cookies().size(), 1u);
    // Deletion goes by identity and ignores the value: "x" differs from the stored "2", yet the
    // cookie is removed.
    store->deleteCookie(make("b=x; Path=/deep/er"));
    EXPECT_TRUE(store->cookies().empty());

    store->setCookie(make("c=1"));
    // A second host is used so that deleteAllCookies() is seen to clear more than one domain.
    store->setCookie(make("d=1", "http://other.test/"));
    store->deleteAllCookies();
    EXPECT_TRUE(store->cookies().empty());

    // With this policy, cookies that arrive in response headers are dropped, so the store stays
    // empty.
    store->setCookieAcceptPolicy(HTTPCookieStorage::HTTPCookieAcceptPolicyNever);
    HTTPHeaderFields headers;
    headers.add("Set-Cookie", "n=1");
    store->setCookiesFromResponseHeaderFields(headers, "http://example.com/");
    EXPECT_TRUE(store->cookies().empty());
}

TEST_F(HTTPCookieStorageTest, PersistentCookiesSurviveAResetSessionCookiesDoNot) {
    auto store = HTTPCookieStorage::sharedHTTPCookieStorage();
    // Max-Age gives this cookie an expiry date, which makes it persistent. The next one has none,
    // so it lasts only as long as the store object.
    store->setCookie(make("keep=1; Max-Age=3600; Secure; HttpOnly; Path=/p"));
    store->setCookie(make("session=1"));
    const std::string file = home() + "/Library/Cookies/Cookies.binarycookies";
    // The file must exist already, although no explicit save was requested.
    EXPECT_TRUE(std::filesystem::exists(file));

    Singletons::resetAll();
    auto reloaded = HTTPCookieStorage::sharedHTTPCookieStorage();
    // `store` keeps the old object alive, so a different address proves that a new one was built
    // and had to load its cookies from the file.
    EXPECT_NE(reloaded, store);
    auto cookies = reloaded->cookies();
    ASSERT_EQ(cookies.size(), 1u);
    // Refers into the local vector, which must stay unchanged while `kept` is in use.
    const HTTPCookie& kept = cookies[0];
    EXPECT_EQ(kept.name(), "keep");
    // The domain comes back without a leading dot, so the host-only form survives the file.
    EXPECT_EQ(kept.domain(), "example.com");
    EXPECT_EQ(kept.path(), "/p");
    EXPECT_TRUE(kept.isSecure());
    EXPECT_TRUE(kept.isHTTPOnly());
    ASSERT_TRUE(kept.expiresDate());
    // The tolerance of 60 s absorbs the time that passes between creating the cookie and this
    // check.
    EXPECT_NEAR(kept.expiresDate()->timeIntervalSince1970(), Date::now().timeIntervalSince1970() + 3600, 60);

    // Deleting it is persisted too.
    reloaded->deleteAllCookies();
    // A second reset forces another load, so cookies left behind in the file would show up again
    // here.
    Singletons::resetAll();
    EXPECT_TRUE(HTTPCookieStorage::sharedHTTPCookieStorage()->cookies().empty());
}

TEST_F(HTTPCookieStorageTest, DamagedFileStartsEmptyAndIsReplaced) {
    const std::string file = home() + "/Library/Cookies/Cookies.binarycookies";
    std::filesystem::create_directories(home() + "/Library/Cookies");
    // The damaged file has to be written before the shared store is first requested, since the
    // store loads it then.
    std::ofstream(file) << "bplist00 truncated garbage";
    auto store = HTTPCookieStorage::sharedHTTPCookieStorage();
    EXPECT_TRUE(store->cookies().empty());
    // Max-Age is needed here: a session cookie would not be written, and the damaged file would
    // not be replaced.
    store->setCookie(make("fresh=1; Max-Age=100"));
    Singletons::resetAll();
    // Finding the one cookie after a reload shows that the file can be read again.
    ASSERT_EQ(HTTPCookieStorage::sharedHTTPCookieStorage()->cookies().size(), 1u);
}

}  // namespace
