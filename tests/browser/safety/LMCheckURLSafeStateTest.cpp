// The URL safety check against the loopback service: the signed form it posts, the replies it takes or
// refuses, its timing on the virtual clock, and the white list and result cache that spare the network.
#include <gtest/gtest.h>

#include <string>

#include "browser/safety/LMURLSafeFileManager.h"
#include "URLSafeCheckFixture.h"

using browser::LMCheckURLSafeState;
using browser::LMURLSafeFileManager;
using browser::Tools;

namespace {

// Reads the file from disk at each call, so a test sees what a check really saved. A file that
// cannot be read gives a null value instead of a failure.
platform::Value cacheFile() {
    return platform::PropertyList::readDictionaryFile(LMURLSafeFileManager::cacheFilePath()).value_or(platform::Value());
}

TEST_F(URLSafeCheckTest, PostsTheSignedFormOfTheLowerCasedAddress) {
    startAndAnswer("HTTP://www.Example.com/a?b=c");
    ASSERT_EQ(server_.checks().size(), 1u);
    const fakes::HTTPRequest request = server_.checks()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/check_outchain.php");
    EXPECT_EQ(request.header("User-Agent"), "OruiOSBrowser");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(request.body,
              "urls=e0be0e9cdf840ee7ff69d3ddf6eee6b4%7C7c1767b30512b6003fd3c2e618a86522%7C"
              "5ababd603b22780302dd8d83498e5172%09nUE0pQbiY3q3ql5yrTSgpTkyYzAioF9uC2V9Lj%3D%3D%0A"
              "&product=mobile&combo=urlsafe&v=3&vk=5eaefe4f&src=tsrc&mid=1234567890ABCDEF");
}

// The list starts with the digest of the full address, then takes the host and drops leading
// labels one at a time while a registrable name is left. "w.e.c" gives w.e.c and e.c but not c,
// and a host without a dot gives no level at all.
TEST_F(URLSafeCheckTest, DigestListCoversTheHostsDomainLevels) {
    struct Case {
        const char* address;
        std::vector<std::string> levels;
    } cases[] = {
        {"http://localhost/", {}},
        {"https://w.e.c/x/y", {"w.e.c", "e.c"}},
        {"http://w.e.com.cn/", {"w.e.com.cn", "e.com.cn"}},  // special two-label ending
        {"http://e.com.cn", {"e.com.cn"}},
        {"http://com.cn", {}},
        {"http://u@h.e.c:8080/p", {"u@h.e.c:8080", "e.c:8080"}},  // user and port stay in the host part
        {"w.e.c", {"w.e.c", "e.c"}},
    };
    // An ending in this list counts as one label. That is why w.e.com.cn stops at e.com.cn instead
    // of going on to com.cn, and why com.cn by itself gives nothing.
    const std::vector<std::string> suffixes = {"com.cn", "co.uk"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<std::string> expected{Tools::MD5Encode(c.address)};
        for (const auto& level : c.levels) expected.push_back(Tools::MD5Encode(level));
        EXPECT_EQ(LMCheckURLSafeState::digestList(c.address, suffixes), expected);

        auto check = LMCheckURLSafeState::create(recorder_, c.address);
        // This call fills both finalSafeCheckStr() and verifyKey(), so it has to come before
        // either is read. It is not handed the suffixes above; the results agree because the
        // fixture's own suffix list holds the same two endings.
        check->setSafeServerFormatMD5StriWithURL(c.address);
        const std::string& query = check->finalSafeCheckStr();
        EXPECT_EQ(query.back(), '\n');
        // The text before the tab is the digests joined by "|", so its last character must be the
        // last character of the last digest.
        EXPECT_EQ(query.substr(0, query.find('\t')).back(), expected.back().back());  // never ends with "|"
        EXPECT_EQ(check->verifyKey().size(), 8u);
    }
}

// The reply is split at tabs and its second piece must be a number, which may be negative:
// "x\t-1\tz" gives -1. A missing piece, a piece of letters or a status of 500 each end as a
// failure with code 1, even when the body alone would have parsed.
TEST_F(URLSafeCheckTest, OnlyANumericSecondPieceOfASuccessfulReplyIsAVerdict) {
    struct Case {
        int status;
        const char* body;
        bool succeeded;
        int code;
    } cases[] = {
        {200, "x\t60", true, 60},
        {200, "x\t-1\tz", true, -1},
        {200, "x", false, 1},
        {200, "x\tabc", false, 1},
        {500, "x\t0", false, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server_.setReply(c.status, c.body);
        // Each case gets a host of its own. With a shared one, the verdict cached by the first
        // case would answer the later ones without asking the server.
        std::string url = "http://site" + std::to_string(n++) + ".test/";
        startAndAnswer(url);
        ASSERT_FALSE(recorder_->events.empty());
        EXPECT_EQ(recorder_->events.back().succeeded, c.succeeded);
        EXPECT_EQ(recorder_->events.back().code, c.code);
        EXPECT_EQ(recorder_->events.back().url, url);
        // Only verdicts are cached.
        EXPECT_EQ(cacheFile().contains(Tools::MD5Encode(browser::urlSafeLookupKey(url))), c.succeeded);
    }
}

// Two clocks are at work: advance() moves the virtual time that drives the delays, while
// waitForRequestCount() waits in real time for the loopback server to see the request.
TEST_F(URLSafeCheckTest, StartsAfterATenthAndOnWiFiATwoTenthsLater) {
    platform::Reachability::setNetworkStatus(platform::ReachableViaWWAN);
    start("http://cell.test/");
    advance(0.1);
    EXPECT_TRUE(server_.http().waitForRequestCount(1, 5));

    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    // The first check has to finish before the second starts, so that request number two can only
    // belong to the Wi-Fi check.
    ASSERT_TRUE(runUntil([&] { return recorder_->events.size() == 1; }));
    start("http://wifi.test/");
    advance(0.1);
    advance(0.19);
    // At 0.1 + 0.19 = 0.29 s the request must still be held back, and the last 0.01 s below brings
    // it to 0.1 + 0.2 = 0.3 s. The short real wait gives a request sent too early the time to show
    // up.
    EXPECT_FALSE(server_.http().waitForRequestCount(2, 0.3));
    advance(0.01);
    EXPECT_TRUE(server_.http().waitForRequestCount(2, 5));
}

TEST_F(URLSafeCheckTest, TimeOutFailsOnceAndALateReplyIsIgnored) {
    // The reply is held for half a second of real time, while the virtual clock runs past the
    // time-out long before that.
    server_.setReply(200, "x\t60", 0.5);
    auto check = start("http://slow.test/");
    advance(0.1);
    advance(0.2);
    ASSERT_TRUE(server_.http().waitForRequestCount(1, 5));
    // The steps add up to 0.1 + 0.2 + 29.79 = 30.09 s, just short of 0.1 + 30. The next 0.01 s
    // reaches it. Counted from the request at 0.3 s, the time-out would not be due until 30.3 s.
    advance(29.79);  // the time-out runs 30 s after the start, not after the deferred request
    EXPECT_TRUE(recorder_->events.empty());
    advance(0.01);
    ASSERT_EQ(recorder_->events.size(), 1u);
    EXPECT_FALSE(recorder_->events[0].succeeded);
    // The condition is never true, so this simply keeps the run loop turning for 0.8 s, longer
    // than the 0.5 s the reply is held.
    runUntil([] { return false; }, 0.8);  // the reply arrives meanwhile
    EXPECT_EQ(recorder_->events.size(), 1u);
    // The time-out leaves the check in the cancelled state, the same one a caller can ask for with
    // cancelURLCheck().
    EXPECT_TRUE(check->isCheckCancel());
}

TEST_F(URLSafeCheckTest, CancelOrNoAddressEndTheCheckWithoutTheService) {
    auto check = start("http://cancelled.test/");
    // Cancelled before the first tenth of a second has passed, the check reports nothing at all,
    // not even a failure.
    check->cancelURLCheck();
    advance(1);
    EXPECT_TRUE(recorder_->events.empty());

    // An empty address does report, but as a failure once the start delay is over and without a
    // request.
    start("");
    advance(0.1);
    ASSERT_EQ(recorder_->events.size(), 1u);
    EXPECT_FALSE(recorder_->events[0].succeeded);
    // This goes past the 30 s time-out, which must not report a second failure for a check that
    // has already ended.
    advance(31);
    EXPECT_EQ(recorder_->events.size(), 1u);
    EXPECT_EQ(server_.checks().size(), 0u);
}

// The check has to keep itself alive until it ends, but must not keep its delegate alive.
TEST_F(URLSafeCheckTest, CheckWhoseCallerLetGoStillEndsAndTellsNobodyGone) {
    {
        auto recorder = std::make_shared<CheckRecorder>();
        // The returned check is not stored, and the recorder goes at the closing brace, so nothing
        // in the test holds either when the delays run out.
        LMCheckURLSafeState::create(recorder, "http://gone.test/")->doURLCheck();
    }
    advance(0.1);
    advance(0.2);
    // The request still goes out at 0.3 s, which shows that the check outlived its caller.
    EXPECT_TRUE(server_.http().waitForRequestCount(1, 5));
    runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(cacheFile().contains(Tools::MD5Encode("gone.test")));  // dropped without a delegate
}

TEST_F(URLSafeCheckTest, WhiteListedAddressIsSafeWithoutAskingAndIsRecorded) {
    // An unrelated entry is saved first, to show that recording a verdict adds to the cache file
    // and does not overwrite it.
    ASSERT_TRUE(LMURLSafeFileManager::saveCacheToFile(platform::Value::dictionary(
        {{"other", platform::Value::array({platform::Value(3), platform::Value(platform::WallClock::now())})}})));
    start("http://WWW.white.test/");
    // The first tenth of a second is enough: a white-listed address is answered at the start,
    // before the extra Wi-Fi delay would matter.
    advance(0.1);
    ASSERT_EQ(recorder_->events.size(), 1u);
    EXPECT_TRUE(recorder_->events[0].succeeded);
    EXPECT_EQ(recorder_->events[0].code, 0);
    platform::Value cache = cacheFile();
    EXPECT_TRUE(cache.contains("other"));
    const platform::Value& entry = cache[Tools::MD5Encode("www.white.test")];
    EXPECT_EQ(entry.at(0).integerValue(), 0);
    EXPECT_NEAR(entry.at(1).date()->timeIntervalSince1970(), platform::WallClock::now().timeIntervalSince1970(), 1);

    // Only a leading scheme and one trailing slash are dropped: a look-alike is asked.
    startAndAnswer("http://white.test/page/");
    EXPECT_EQ(server_.checks().size(), 0u);
    startAndAnswer("http://www.white.tes/t/");
    EXPECT_EQ(server_.checks().size(), 1u);
}

// Age is counted in whole minutes and an entry is dropped when it is over ten. At 10 min 59 s it
// counts as 10 and is still used; at 11 min it counts as 11 and the service is asked again.
TEST_F(URLSafeCheckTest, CachedVerdictIsUsedUnderElevenMinutesWithoutRenewal) {
    server_.setReply(200, "x\t60");
    startAndAnswer("http://cached.test/");
    ASSERT_EQ(server_.checks().size(), 1u);
    const std::string key = Tools::MD5Encode("cached.test");
    const double stored = cacheFile()[key].at(1).date()->timeIntervalSince1970();

    // From here the service would say 0, so a further 60 can come from nowhere but the cache.
    server_.setReply(200, "x\t0");
    platform::WallClock::setVirtualDate(platform::Date(stored + 10 * 60 + 59));
    startAndAnswer("http://cached.test/");
    EXPECT_EQ(recorder_->events.back().code, 60);
    EXPECT_EQ(server_.checks().size(), 1u);
    // Using a verdict leaves its date alone. If each use renewed it, an address visited often
    // would never be checked again.
    EXPECT_EQ(cacheFile()[key].at(1).date()->timeIntervalSince1970(), stored);

    platform::WallClock::setVirtualDate(platform::Date(stored + 11 * 60));
    startAndAnswer("http://cached.test/");
    EXPECT_EQ(recorder_->events.back().code, 0);
    EXPECT_EQ(server_.checks().size(), 2u);
}

// The datagram is a ten-byte header followed by the same fields as the posted form, one to a line
// and not percent-escaped. It is built from the query text, so that has to be set first.
TEST_F(URLSafeCheckTest, DatagramCarriesTheHeaderAndTheFieldLines) {
    server_.setUDPReply("0123456789");  // too short: ignored
    auto check = LMCheckURLSafeState::create(recorder_, "http://udp.test/");
    check->setSafeServerFormatMD5StriWithURL(check->originUrlStr());
    auto datagram = check->udpDatagram();
    ASSERT_TRUE(datagram);
    std::string bytes = datagram->toString();
    std::string body = check->getDataForUDPCheck();
    // The third and fourth bytes hold the length of the body alone, low byte first: a body of 300
    // bytes, 0x012C, would give 2C 01. The literals are given explicit lengths because some of
    // them contain zero bytes, which would otherwise end the string early.
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x0A\x03", 2) + static_cast<char>(body.size() & 0xFF) +
                                       static_cast<char>(body.size() >> 8) + std::string("\0\0\0\x01\0\0", 6));
    EXPECT_EQ(bytes.substr(10), body);
    EXPECT_EQ(body, "\r\nurls=" + check->finalSafeCheckStr() + "\r\nproduct=mobile\r\ncombo=urlsafe\r\nvk=" +
                        check->verifyKey() + "\r\nsrc=tsrc\r\nmid=1234567890ABCDEF\r\n");
    // The query ends with a newline of its own, so it stands before the line break that separates
    // the fields.
    EXPECT_NE(body.find("\n\r\nproduct"), std::string::npos);

    check->requestForCheckUrlSafeStateByUDP();
    ASSERT_TRUE(server_.waitForDatagrams(1, 5));
    EXPECT_EQ(server_.datagrams()[0], bytes);
    // The ten-byte reply is as long as a header and leaves no body. It is ignored without
    // reporting a failure, so the check can still take a later reply.
    runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(recorder_->events.empty());

    // The first ten characters stand in the header's place and are skipped. What is left,
    // "0\t55\tz", is read like a posted reply, and its second piece gives 55.
    server_.setUDPReply("HEADER....0\t55\tz");
    check->requestForCheckUrlSafeStateByUDP();
    ASSERT_TRUE(runUntil([&] { return !recorder_->events.empty(); }));
    EXPECT_TRUE(recorder_->events[0].succeeded);
    EXPECT_EQ(recorder_->events[0].code, 55);

    // An address of this length makes the body too large for one datagram, so none is built, and
    // the caller has to expect an empty result.
    auto big = LMCheckURLSafeState::create(recorder_, "http://h.test/" + std::string(1400, 'a'));
    big->setSafeServerFormatMD5StriWithURL(big->originUrlStr());
    EXPECT_FALSE(big->udpDatagram());
}

}  // namespace
