// The lyric lookup against a loopback lyric server: the search query's bytes, the GB-encoded XML answers,
// the order of the two transfers, refusals of what the answer names, and the delegate's single answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/TextEncoding.h"
#include "platform/base/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "vexo/player/audio/VXAudioLyrics.h"

namespace {

using fakes::HTTPResponse;
using vexo::VXAudioLyrics;

// Records each answer in arrival order, so a test can check both the verdict and how many times
// the lookup spoke. Entries stay until a test clears them; a second lookUp() without a clear would
// see the old entry and return at once.
struct Answers : vexo::VXAudioLyricDelegate {
    std::vector<bool> got;
    void audioLyricRequestLyricForIndexSuccess(VXAudioLyrics&, bool success) override {
        got.push_back(success);
    }
};

// The conversion result is dereferenced unchecked, so the text must be expressible in GBK. For
// example 歌 becomes the two bytes B8 E8.
std::string gbk(const std::string& utf8) { return *platform::TextEncoding::fromUTF8(utf8, "GBK"); }

// A search answer with one item per lyric path on the server.
std::string searchAnswer(const fakes::FakeHTTPServer& server, const std::vector<std::string>& paths,
                         const std::string& encoding = "GBK") {
    // The encoding argument changes only the declaration; the bytes are GBK either way. That still
    // fits a gb2312 declaration, because the characters used here have the same bytes in both.
    std::string xml = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<VexoLrc>\n";
    for (const auto& path : paths)
        xml += "  <item author=\"歌手\" title=\"歌\" special=\"s\" rank=\"9\" url=\"" + server.url(path) +
               "\"/>\n";
    return gbk(xml + "</VexoLrc>\n");
}

// Each test gets a new server, lookup and recorder, so request counts start at zero and can be
// compared with absolute numbers. Only the audio files are shared by the whole suite.
class LyricLookupTest : public KesuTest {
protected:
    static void SetUpTestSuite() {
        media = new player_test::FixtureFolder();
        const std::string tone = "-f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 64k";
        tagged = media->Make("tagged.mp3", tone + " -metadata artist=歌手 -metadata title=Song");
        untagged = media->Make("untagged.mp3", tone);
        // The artist is literally the nine characters %E6%AD%8C, not the character they would
        // decode to, and the title is one that GB 2312 lacks.
        escaped = media->Make("escaped.mp3", tone + " -metadata artist=%E6%AD%8C -metadata title=€");
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override {
        KesuTest::SetUp();
        // The address must be stored before a test calls setUrl(), which starts the search by
        // itself.
        platform::UserDefaults::standardUserDefaults()->setString(server.baseURL(),
                                                                  VXAudioLyrics::kLyricServerURLKey);
        lyrics->setDelegate(answers);
    }
    void TearDown() override {
        // Cancelling comes before the server stops, so a transfer still open does not end as a
        // failure reported to the delegate.
        lyrics->cancelDownload();
        server.stop();
        KesuTest::TearDown();
    }

    // Searches for `file`, asking for the first candidate as the screen does, and runs until the delegate
    // has answered `count` times.
    bool lookUp(const std::string& file, std::size_t count = 1) {
        // Setting the URL starts a new search even when the file is the same as before. The
        // request for index 0 is made before the run loop has delivered the search answer, so it
        // waits for the candidates.
        lyrics->setUrl(platform::URL::fileURLWithPath(file));
        lyrics->requestLyricForIndex(0);
        // Returns false after 10 s without enough answers. It stops at `count` or more, so callers
        // compare the whole list to notice a surplus.
        return runUntil([&] { return answers->got.size() >= count; }, 10);
    }

    static inline player_test::FixtureFolder* media = nullptr;
    static inline std::string tagged, untagged, escaped;
    fakes::FakeHTTPServer server;
    std::shared_ptr<VXAudioLyrics> lyrics = VXAudioLyrics::create();
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

TEST_F(LyricLookupTest, TheSearchCarriesArtistAndTitleAsGBBytes) {
    ASSERT_FALSE(tagged.empty() || untagged.empty() || escaped.empty());
    // An answer with no candidates ends every lookup after the search, which is why each case
    // below adds exactly one request.
    server.route("/", HTTPResponse::text(200, gbk("<VexoLrc/>")));
    const std::pair<std::string, std::string> cases[] = {
        {tagged, "ar=%B8%E8%CA%D6&ti=%53%6F%6E%67"},
        // No tags: the file name as the title, every byte of it escaped.
        {untagged, "ar=&ti=%75%6E%74%61%67%67%65%64%2E%6D%70%33"},
        // An escaped value is sent as it is; a character GB 2312 lacks takes its GB 18030 bytes.
        {escaped, "ar=%E6%AD%8C&ti=%A2%E3"},
    };
    for (const auto& [file, query] : cases) {
        answers->got.clear();
        // The server keeps counting across the cases, so each one is measured from its own
        // starting point, and back() is the search just made.
        const std::size_t before = server.requestCount();
        ASSERT_TRUE(lookUp(file)) << file;
        ASSERT_EQ(server.requestCount(), before + 1);
        const auto request = server.requests().back();
        EXPECT_EQ(request.path, "/");
        EXPECT_EQ(request.query, query) << file;
    }
}

TEST_F(LyricLookupTest, BothGBDeclarationsAreParsedAndTheFirstCandidateIsFetched) {
    const std::string lyric = "[ti:歌]\n[00:01.00]第一行\n[00:03.00]第二行\n";
    // The lyric text is GB encoded too, but unlike the XML it carries no declaration to say so.
    server.route("/lrc/0", HTTPResponse::text(200, *platform::TextEncoding::fromUTF8(lyric, "GB18030")));
    server.route("/lrc/1", HTTPResponse::text(200, "unused"));
    for (const char* encoding : {"GBK", "gb2312"}) {
        answers->got.clear();
        server.route("/", HTTPResponse::text(200, searchAnswer(server, {"/lrc/0", "/lrc/1"}, encoding)));
        ASSERT_TRUE(lookUp(tagged)) << encoding;
        EXPECT_EQ(answers->got, std::vector<bool>{true}) << encoding;
        ASSERT_EQ(lyrics->count(), 2);
        EXPECT_EQ(lyrics->lyricsItems()[0].author, "歌手");
        EXPECT_EQ(lyrics->lyricsItems()[0].title, "歌");
        EXPECT_EQ(lyrics->lyricsItems()[0].special, "s");
        EXPECT_EQ(lyrics->lyricsItems()[1].url, server.url("/lrc/1"));
        EXPECT_EQ(lyrics->currentLyricStrings(),
                  (std::vector<std::string>{"歌", "[00:01.00]第一行", "[00:03.00]第二行"}));
        EXPECT_EQ(lyrics->indexForPlaybackTime(2), 2);
    }
    // One fetch for each of the two declarations; the second candidate is listed both times but
    // never fetched.
    EXPECT_EQ(server.requestCount("/lrc/0"), 2u);
    EXPECT_EQ(server.requestCount("/lrc/1"), 0u);
}

TEST_F(LyricLookupTest, AnAnswerWithoutCandidatesIsOneFailure) {
    // In the case that is not GB text, 0x81 opens a two-byte character, but 0x20 cannot be its
    // second byte, so decoding fails before any XML is parsed.
    const std::pair<const char*, std::string> cases[] = {
        {"another root",
         gbk("<?xml version=\"1.0\" encoding=\"GBK\"?><Other><item url=\"http://x/\"/></Other>")},
        {"no items", gbk("<?xml version=\"1.0\" encoding=\"GBK\"?><VexoLrc><other/></VexoLrc>")},
        {"not XML", "<<<<not xml"},
        {"not GB text", std::string("\x81\x20\xff", 3)},
        {"an error page", "Internal error"},
    };
    for (const auto& [name, body] : cases) {
        answers->got.clear();
        server.route("/", HTTPResponse::text(500, body));
        ASSERT_TRUE(lookUp(tagged)) << name;
        // A request for index 0 is waiting when the search fails, yet there is one false and not
        // two: the failed search also settles the waiting request.
        EXPECT_EQ(answers->got, std::vector<bool>{false}) << name;
        EXPECT_EQ(lyrics->count(), 0) << name;
    }
    EXPECT_EQ(server.requestCount(), 5u) << "no lyric text was asked for";
}

TEST_F(LyricLookupTest, ARequestDuringTheSearchWaitsForItAndAnIndexPastTheEndDoesNothing) {
    server.route("/lrc/", HTTPResponse::text(200, "[00:01.00]x"));
    auto answer = HTTPResponse::text(200, searchAnswer(server, {"/lrc/a", "/lrc/b", "/lrc/c"}));
    // The delay keeps the search open long enough for the request below to arrive while it is
    // running.
    answer.delay = 0.2;
    server.route("/", answer);
    lyrics->setUrl(platform::URL::fileURLWithPath(tagged));
    // Index 1 rather than 0 shows that the waiting index is remembered: it must lead to /lrc/b and
    // not to the first candidate.
    lyrics->requestLyricForIndex(1);
    EXPECT_EQ(lyrics->urlConnType(), 1) << "still searching";
    ASSERT_TRUE(runUntil([&] { return !answers->got.empty(); }, 10));
    EXPECT_EQ(answers->got, std::vector<bool>{true});
    EXPECT_EQ(server.requestCount("/lrc/b"), 1u);
    // The search and /lrc/b make two; /lrc/a and /lrc/c are not fetched along the way.
    EXPECT_EQ(server.requestCount(), 2u) << "exactly one lyric text";

    const auto connection = lyrics->urlConnection();
    // With three candidates the valid indexes are 0 to 2, so 3 is the first one past the end and
    // -1 lies before the start.
    for (int index : {3, 5, -1}) lyrics->requestLyricForIndex(index);
    EXPECT_EQ(lyrics->urlConnection(), connection) << "no transfer started";
    // The kind of transfer is 1 during the search, 2 for a lyric text, and back to 0 once a text
    // has arrived.
    EXPECT_EQ(lyrics->urlConnType(), 0);
    EXPECT_EQ(answers->got.size(), 1u);
}

TEST_F(LyricLookupTest, TextFailuresAnswerNoOnceAndACancelAnswersNothing) {
    // A candidate on a closed port: the transfer fails.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><VexoLrc><item url=\"http://127.0.0.1:9/l\"/>"
        "<item url=\"" +
        server.url("/slow") + "\"/></VexoLrc>";
    server.route("/", HTTPResponse::text(200, gbk(xml)));
    auto slow = HTTPResponse::text(200, "[00:01.00]x");
    slow.delay = 30;  // woken when the server stops
    server.route("/slow", slow);
    ASSERT_TRUE(lookUp(tagged));
    EXPECT_EQ(answers->got, std::vector<bool>{false});
    EXPECT_EQ(lyrics->urlConnType(), 2) << "a failure keeps the kind of transfer";

    // The candidate list outlives a failed text, so another index can be asked for without a new
    // search.
    lyrics->requestLyricForIndex(1);
    // The search was the first request and /slow is the second; the closed port never reaches this
    // server. Waiting for it makes sure the cancel hits a transfer already under way.
    ASSERT_TRUE(server.waitForRequestCount(2, 10));
    lyrics->cancelDownload();
    server.stop();
    // The condition is never true, so this simply runs the loop for 0.3 s, giving a late answer
    // the chance to show up. The result is of no interest.
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(answers->got.size(), 1u) << "nothing after the cancel";
}

TEST_F(LyricLookupTest, ACandidateAskedForInsideTheAnswerIsFetchedAndAnswered) {
    // A delegate that asks for the next candidate as soon as a text arrives.
    struct Chaining : vexo::VXAudioLyricDelegate {
        std::vector<bool> got;
        void audioLyricRequestLyricForIndexSuccess(VXAudioLyrics& lyrics, bool success) override {
            got.push_back(success);
            // Only the first answer asks again; without the check every answer would start another
            // transfer. The request is made while the lookup is still inside its callback, so any
            // transfer state it reset after the callback would lose the second fetch.
            if (got.size() == 1) lyrics.requestLyricForIndex(1);
        }
    };
    // This delegate takes the place of the fixture's recorder, which stays empty, so lookUp()
    // would only time out here and the steps are written out instead.
    auto chaining = std::make_shared<Chaining>();
    lyrics->setDelegate(chaining);
    server.route("/lrc/0", HTTPResponse::text(200, "[00:01.00]first"));
    server.route("/lrc/1", HTTPResponse::text(200, "[00:02.00]second"));
    server.route("/", HTTPResponse::text(200, searchAnswer(server, {"/lrc/0", "/lrc/1"})));
    lyrics->setUrl(platform::URL::fileURLWithPath(tagged));
    lyrics->requestLyricForIndex(0);
    ASSERT_TRUE(runUntil([&] { return chaining->got.size() >= 2; }, 10)) << "the second text was answered";
    EXPECT_EQ(chaining->got, (std::vector<bool>{true, true}));
    // The second text replaces the first instead of being added to it.
    EXPECT_EQ(lyrics->currentLyricStrings(), std::vector<std::string>{"[00:02.00]second"});
    EXPECT_EQ(lyrics->urlConnType(), 0);
}

TEST_F(LyricLookupTest, OnlyWebCandidatesOfBoundedSizeAreTaken) {
    // 2 << 20 is 2,097,152 bytes, a body of 2 MiB.
    server.route("/big", HTTPResponse::text(200, std::string(2 << 20, 'x')));
    const std::pair<const char*, std::string> cases[] = {
        {"file", "file:///etc/passwd"},
        {"ftp", "ftp://127.0.0.1/lyric.lrc"},
        {"no scheme", "/etc/passwd"},
        {"too large", server.url("/big")},
    };
    for (const auto& [name, url] : cases) {
        answers->got.clear();
        server.route("/", HTTPResponse::text(200, gbk("<?xml version=\"1.0\" encoding=\"GBK\"?><VexoLrc>"
                                                      "<item url=\"" +
                                                      url + "\"/></VexoLrc>")));
        ASSERT_TRUE(lookUp(tagged)) << name;
        EXPECT_EQ(answers->got, std::vector<bool>{false}) << name;
        // No text may be left behind either, so a local file named by the answer is shown not to
        // have been read into the lyrics.
        EXPECT_TRUE(lyrics->currentLyricStrings().empty()) << name;
    }
    // The size is only found out by fetching, so this candidate is requested once and then
    // refused. Four searches and this fetch make the five requests below.
    EXPECT_EQ(server.requestCount("/big"), 1u);
    EXPECT_EQ(server.requestCount(), 5u) << "the other candidates were never fetched";
}

TEST_F(LyricLookupTest, TheServerIsThePackagedOneUnlessSetAndNoWebAddressMeansNoLookup) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_EQ(VXAudioLyrics::lyricServerURL(), server.baseURL());
    // Nothing set and nothing registered: the packaged address, a web address.
    defaults->removeObjectForKey(VXAudioLyrics::kLyricServerURLKey);
    // Removing the stored value alone would uncover a registered default, so an empty value is
    // registered over it to reach the packaged address.
    defaults->registerDefaults({{VXAudioLyrics::kLyricServerURLKey, platform::Value()}});
    EXPECT_EQ(VXAudioLyrics::lyricServerURL(), VXAudioLyrics::kDefaultLyricServerURL);
    EXPECT_TRUE(platform::URL::URLWithString(VXAudioLyrics::lyricServerURL()));

    defaults->setString("not an address", VXAudioLyrics::kLyricServerURLKey);
    lyrics->setUrl(platform::URL::fileURLWithPath(tagged));
    // Nobody asked for an index and the run loop has not run: setUrl() itself reports the failure
    // before it returns.
    EXPECT_EQ(answers->got, std::vector<bool>{false});
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
