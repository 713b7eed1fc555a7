/*
 * Pins down the text, address and limit helpers with literal inputs and worked outputs, many of
 * them malformed or cut short. Buffers and strings are often filled with a marker first, so that
 * "left alone" can be told from "written as empty". The tests on UtilityServices copy the current
 * settings, change a field and install the copy, which steers name lookup, free space and the
 * network interface without touching the real ones. Speed levels and settings are shared by the
 * whole process, so what one step installs stays in force until something replaces it.
 */
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/Utility.h"
#include "tests/p2p/core/EngineTestSupport.h"
#include "tests/p2p/fakes/RecordingServices.h"

namespace {

TEST(UtilityText, HashText) {
    uint8_t hash[20];
    // Filled with 0xEE so that bytes the parser never reached can be recognised.
    memset(hash, 0xEE, sizeof hash);
    HexToHash("0aFfzz3344556677889900112233445566778899", hash);
    EXPECT_EQ(hash[0], 0x0A);
    EXPECT_EQ(hash[1], 0xFF);
    EXPECT_EQ(hash[2], 0xEE);  // stopped at the fifth character
    EXPECT_EQ(hash[19], 0xEE);
    uint8_t zero[20] = {0};
    EXPECT_EQ(HashToHex(zero), std::string(40, '0'));
    uint8_t back[20];
    // Lower-case digits are accepted, but the way back gives upper case.
    HexToHash("00112233445566778899aabbccddeeff00112233", back);
    EXPECT_EQ(HashToHex(back), "00112233445566778899AABBCCDDEEFF00112233");
}

TEST(UtilityText, PercentCoding) {
    char out[64];
    size_t n = 0;
    // Six bytes go in; the space and the slash grow to three characters each, giving 4 + 2 * 3 =
    // 10. The count leaves out the terminator.
    UrlEscape(reinterpret_cast<const uint8_t*>("a b/Z9"), 6, out, &n);
    EXPECT_STREQ(out, "a%20b%2FZ9");
    EXPECT_EQ(n, 10u);

    uint8_t decoded[64] = {0};
    size_t limit = 0;
    // The last argument works both ways: on entry it caps the output, with 0 for no cap, and on
    // return it holds the bytes written. "%zz" is no hex pair and passes through unchanged.
    UrlDecode("a%20b%2fc%zz", 12, decoded, &limit);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), limit), "a b/c%zz");
    memset(decoded, 0, sizeof decoded);
    // With a cap of 4 only "abcd" is written; the zero at index 4 shows that nothing went past it.
    limit = 4;
    UrlDecode("abcdefgh", 8, decoded, &limit);
    EXPECT_EQ(limit, 4u);
    EXPECT_EQ(decoded[4], 0);
    limit = 0;
    UrlDecode("ab%4", 4, decoded, &limit);  // a cut sequence is copied as it stands
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), limit), "ab%4");

    // "a" + U+4E2D (3 bytes) + "b" + U+00E9 (2 bytes)
    const char* utf8 = "a%E4%B8%ADb%C3%A9";
    // A character of several UTF-8 bytes takes two bytes of output, whatever its length was: 1 + 2
    // + 1 + 2 = 6. That puts "b" at index 3.
    UrlDecodeUtf8(utf8, strlen(utf8), out, &n);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(strlen(out), 6u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[3], 'b');
    UrlDecodeUtf8("%E4", 3, out, &n);  // cut short: still bounded
    EXPECT_EQ(n, 2u);

    CountUtf8AsGbk(
        "x\xE4\xB8\xAD"
        "y",
        5, out, &n);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(out[3], 'y');
    // A lead byte with nothing after it still counts as a two-byte character, so output can be
    // longer than input: one byte in, two out.
    CountUtf8AsGbk("\xE4", 1, out, &n);
    EXPECT_EQ(n, 2u);
}

TEST(UtilityText, LinksNamesAndParameters) {
    char ip[16];
    // The address is passed in network order, hence the htonl.
    IpToString(htonl(0x7F000001), ip);
    EXPECT_STREQ(ip, "127.0.0.1");
    // Both positions are included: 4 to 7 covers "0123". With the end left out the result would be
    // 12.
    EXPECT_EQ(ParseDecimal("-VX-0123", 4, 7), 123u);
    // A stray letter voids the whole number; the digits before it do not yield 1.
    EXPECT_EQ(ParseDecimal("-VX-01a3", 4, 7), 0u);

    std::string hash40(40, 'A');
    EXPECT_TRUE(IsHashLink(("/1234/" + hash40 + "/name.mp4").c_str(), '/'));
    // One digit short, 39 in place of 40, and the link is refused.
    EXPECT_FALSE(IsHashLink(("/1234/" + hash40.substr(1) + "/name.mp4").c_str(), '/'));
    EXPECT_FALSE(IsHashLink("/1234/", '/'));

    struct Case {
        const char* url;
        const char* name;
    } cases[] = {{"http://h/a/b/movie.mp4?x=1&y=2", "movie.mp4"},
                 {"http://h/a/movie.mp4?redirect=/other/x", "movie.mp4"},
                 // The query starts at the first "?", whatever address it carries.
                 {"http://h/a/movie.mp4?u=http://x/other.flv?z", "movie.mp4"},
                 {"movie.rmvb?x", "movie.rmvb"},
                 {"http://h/dir/", ""}};
    for (const Case& c : cases) {
        // The marker separates two outcomes: a URL ending in a slash sets the name to empty, while
        // an empty URL leaves the name untouched.
        std::string name = "unset";
        GetUrlFileName(c.url, name);
        EXPECT_EQ(name, c.name) << c.url;
    }
    std::string unchanged = "unset";
    GetUrlFileName("", unchanged);
    EXPECT_EQ(unchanged, "unset");

    const char* request = "GET /x?preview_num=3&act=snap HTTP/1.1";
    // Pointers are compared, not text, so the answer must point into the request itself.
    // "act=snap" wins although "preview_num=" comes earlier.
    EXPECT_EQ(FindSnapshotParam(request), strstr(request, "act=snap"));
    EXPECT_EQ(FindSnapshotParam("GET /x?preview_num=3"), strstr("GET /x?preview_num=3", "preview_num="));
    EXPECT_EQ(FindSnapshotParam("GET /x"), nullptr);

    // Each forbidden character turns into one space, so lengths do not change. Dots are kept
    // inside longer names; only a name that is exactly ".." loses its first dot.
    struct NameCase {
        const char* in;
        const char* out;
    } names[] = {{"a?b/c\\d|e:f*g<h>i\"j", "a b c d e f g h i j"},
                 {"..", " ."},
                 {"../../etc/passwd", ".. .. etc passwd"},
                 {"movie..mp4", "movie..mp4"},
                 {"Title...mkv", "Title...mkv"},
                 {"plain.mp4", "plain.mp4"}};
    for (const NameCase& c : names) {
        std::string name = c.in;
        ReplaceInvalidFileNameChars(name);
        EXPECT_EQ(name, c.out) << c.in;
        // Holds for every case in the table: the result is a single path component and not the
        // parent folder.
        EXPECT_NE(name, "..");
        EXPECT_EQ(name.find('/'), std::string::npos);
    }

    int counter = 0;
    std::string name = "movie.part.mp4";
    // The counter goes up before it is used, so the first number is 1. It is placed before the
    // last dot, or at the end of a name with no dot, and the next call carries on with 2.
    AddNameNumber(name, &counter);
    EXPECT_EQ(name, "movie.part(1).mp4");
    std::string bare = "movie";
    AddNameNumber(bare, &counter);
    EXPECT_EQ(bare, "movie(2)");
    // Overlong names are cut so that the result is 511 characters.
    std::string longName(600, 'n');
    AddNameNumber(longName, &counter);
    EXPECT_EQ(longName.size(), 511u);

    char lower[] = "AbC-Z";
    EXPECT_STREQ(VexoStrLower(lower), "abc-z");
    EXPECT_EQ(VexoStrLower(nullptr), nullptr);
}

TEST(UtilityText, TimeVersionAndSpeedLevels) {
    char buffer[40] = "unchanged";
    GetTimeString(buffer, 2);
    EXPECT_STREQ(buffer, "unchanged");
    GetTimeString(buffer, 1);
    EXPECT_EQ(strlen(buffer), 19u);
    EXPECT_EQ(buffer[10], '-');
    GetTimeString(buffer, 0);
    EXPECT_EQ(strlen(buffer), 20u);
    EXPECT_EQ(buffer[19], ' ');

    // The expected values are the date as yyyymmdd plus 1000000: 20130313 becomes 21130313. A day
    // padded with a space counts as one digit, and an unknown month gives 00.
    EXPECT_EQ(MakeEngineVersion("Mar 13 2013"), 21130313u);
    EXPECT_EQ(MakeEngineVersion("Dec  1 2026"), 21261201u);
    EXPECT_EQ(MakeEngineVersion("Xyz 13 2013"), 21130013u);

    // Levels 1 and 9 fit 20 down and 5 up per step, as 9 gives 180 and 45. Zero and the negative
    // levels have pairs of their own, and from 10 upwards both values are 0, meaning no limit.
    struct Level {
        int level;
        int down;
        int up;
    } levels[] = {{0, 2, 1}, {1, 20, 5}, {9, 180, 45}, {-2, 40, 10}, {-1, 145, 255}, {10, 0, 0}, {11, 0, 0}};
    for (const Level& l : levels) {
        SetSpeedLimitLevel(l.level);
        EXPECT_EQ(GetDownloadPacing(), l.down) << l.level;
        EXPECT_EQ(GetUploadPacing(), l.up) << l.level;
    }
    // The answer is 1 when the limit goes up or there is none afterwards, which is why 10 to 10
    // also gives 1.
    struct Change {
        int from;
        int to;
        int answer;
    } changes[] = {{3, 10, 1}, {10, 3, 0}, {3, 5, 1}, {5, 3, 0}, {10, 10, 1}};
    for (const Change& c : changes) {
        SetSpeedLimitLevel(c.from);
        EXPECT_EQ(SetSpeedLimitLevel(c.to), c.answer) << c.from << " -> " << c.to;
        // Lowering has to clear an earlier mark: in the 10 to 3 case the first call leaves one,
        // yet none may be found here. Taking the mark also clears it, so the plain query after it
        // is false.
        EXPECT_EQ(TakeSpeedLimitRaised(), c.answer == 1);
        EXPECT_FALSE(SpeedLimitRaised());
    }
    // The level is global, so the limit is lifted again for whatever runs next.
    SetSpeedLimitLevel(10);
}

TEST(UtilityText, RequestKeyAndAuth) {
    uint8_t record[32];
    for (int i = 0; i < 32; ++i) record[i] = static_cast<uint8_t>(i);
    char key[6];
    MakeRequestKey(key, record);
    uint8_t digest[20];
    // The key is the first five hex digits of the SHA-1 over record bytes 15 to 29, so changing
    // byte 0 below must not alter it.
    Sha1Digest(record + 15, 15, digest);
    EXPECT_EQ(std::string(key), HashToHex(digest).substr(0, 5));
    record[0] = 99;  // outside the signed bytes
    char again[6];
    MakeRequestKey(again, record);
    EXPECT_STREQ(key, again);

    char auth[17];
    MakeRequestAuth(auth, record, 1234567890123ull, "text");
    EXPECT_EQ(strlen(auth), 16u);
    for (char c : std::string(auth)) EXPECT_TRUE(isxdigit(static_cast<unsigned char>(c)) && !islower(c));
    char other[17];
    MakeRequestAuth(other, record, 1234567890124ull, "text");
    EXPECT_STRNE(auth, other);
}

using UtilityServices = EngineFolderTest;

TEST_F(UtilityServices, ResolutionGoesThroughTheHostCache) {
    RecordingServices services;
    EngineSettings settings = *GetEngineSettings();
    // Twenty tries 1 ms apart keep the lookup that never succeeds short.
    settings.resolveIntervalMs = 1;
    settings.resolveAttempts = 20;
    SetEngineSettings(settings);
    services.dns->hosts["peer.example"] = htonl(0x0A000001);
    // Three lookups come back empty and the fourth finds the host, hence four find calls.
    services.dns->pendingLookups = 3;
    EXPECT_EQ(ResolveHostName("peer.example"), htonl(0x0A000001));
    EXPECT_TRUE(services.log->Contains("DNS.AddHost peer.example"));
    EXPECT_EQ(services.dns->findCalls, 4);
    services.dns->findCalls = 0;
    EXPECT_EQ(ResolveHostName("never.example"), 0u);
    EXPECT_EQ(services.dns->findCalls, 20);
    EXPECT_EQ(ResolveHostName("192.168.1.9"), inet_addr("192.168.1.9"));

    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_EQ(ParseUrlHostPort("http://peer.example/x", &address, &port), 0);
    EXPECT_EQ(port, htons(80));
    EXPECT_EQ(ParseUrlHostPort("udp://peer.example:6969/announce", &address, &port), 0);
    EXPECT_EQ(port, htons(6969));
    // Without a port, udp falls back to 8080 and http to 80. Ports are handed back in network
    // order.
    EXPECT_EQ(ParseUrlHostPort("udp://peer.example", &address, &port), 0);
    EXPECT_EQ(port, htons(8080));
    EXPECT_EQ(ParseUrlHostPort("ftp://peer.example", &address, &port), -1);
    EXPECT_EQ(ParseUrlHostPort("http://peer.example:99999/", &address, &port), -1);
    EXPECT_EQ(ParseUrlHostPort("http://never.example/", &address, &port), -1);
    // The cloud service's address is the one the tracker agent knows.
    services.tracker->serverAddr = inet_addr("10.9.8.7");
    EXPECT_EQ(ParseUrlHostPort(("http://" + settings.cloudServiceHost + ":81/").c_str(), &address, &port), 0);
    EXPECT_EQ(address, inet_addr("10.9.8.7"));
    EXPECT_EQ(port, htons(81));
}

TEST_F(UtilityServices, HttpHostAndUrlUseTheSettingsResolver) {
    EngineSettings settings = *GetEngineSettings();
    // An address of 0 means the host is unknown, and the parsers turn that into -1.
    settings.resolver = [](const std::string& host) {
        return host == "media.test" ? inet_addr("10.1.2.3") : 0u;
    };
    SetEngineSettings(settings);
    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_EQ(ParseHttpHost("GET / HTTP/1.1\r\nHost: media.test:8080\r\n\r\n", &address, &port), 0);
    EXPECT_EQ(address, inet_addr("10.1.2.3"));
    EXPECT_EQ(port, htons(8080));
    EXPECT_EQ(ParseHttpHost("GET / HTTP/1.1\r\nHost: media.test\r\n\r\n", &address, &port), 0);
    EXPECT_EQ(port, htons(80));
    EXPECT_EQ(ParseHttpHost("GET / HTTP/2\r\nHost: media.test\r\n\r\n", &address, &port), -1);
    EXPECT_EQ(ParseHttpHost("GET / HTTP/1.1\r\n\r\n", &address, &port), -1);
    EXPECT_EQ(ParseHttpHost("GET / HTTP/1.1\r\nHost: other.test\r\n\r\n", &address, &port), -1);
    // The colon in the path must not be taken for the start of a port.
    EXPECT_EQ(ParseHttpUrl("http://media.test:81/a:b/c", &address, &port), 0);
    EXPECT_EQ(port, htons(81));
    EXPECT_EQ(ParseHttpUrl("media.test/x", &address, &port), -1);
}

TEST_F(UtilityServices, FreeSpaceComesFromTheProbe) {
    EngineSettings settings = *GetEngineSettings();
    settings.freeSpaceProbe = [](const std::string&) -> int64_t { return 5000; };
    SetEngineSettings(settings);
    std::string path;
    // The space must exceed what is asked for: 5000 free satisfies 4999 but not 5000.
    EXPECT_EQ(GetFreeDiskSpace(&path, 4999), 1);
    EXPECT_EQ(path, EngineFolders::MediaPath());
    EXPECT_EQ(GetFreeDiskSpace(&path, 5000), 0);
    settings.freeSpaceProbe = [](const std::string&) -> int64_t { return -1; };
    SetEngineSettings(settings);
    EXPECT_EQ(GetFreeDiskSpace(&path, 0), 0);
    ResetEngineSettings();
    EXPECT_GT(DefaultFreeSpaceProbe("/tmp"), 0);
}

TEST_F(UtilityServices, MacAddressOfAMissingInterfaceFails) {
    EngineSettings settings = *GetEngineSettings();
    settings.macInterfaceName = "nosuchif0";
    SetEngineSettings(settings);
    char mac[13] = "unchanged";
    EXPECT_EQ(GetMacAddr(mac), 0);
    settings.macInterfaceName = "lo";  // loopback has an all-zero link address
    SetEngineSettings(settings);
    // Whether an interface called "lo" exists depends on the machine, so the text is checked only
    // when the call succeeds.
    if (GetMacAddr(mac) == 1) {
        EXPECT_STREQ(mac, "000000000000");
    }
}

}  // namespace
