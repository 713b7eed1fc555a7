#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VexoNet.h"

namespace {

using namespace vexo;

const std::string H = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";  // plain hash
// The scrambled form of H: the golden vector that the engine's local media server shares.
const std::string S = "29854B8901A96666AD9E30D6E8D19A3FEBCC8462";
const std::string h = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

struct LinkCase {
    std::string text;
    bool vexo;
    bool http;
    std::optional<std::string> proxy;   // urlVexo2Http
    std::optional<std::string> asVexo;  // urlHttp2Vexo
    std::optional<std::string> hash;
    std::optional<std::string> name;
    std::optional<std::string> length;
};

std::string proxy(const std::string& length, const std::string& hash, const std::string& name) {
    return "http://127.0.0.1:18022/" + length + "/" + hash + "/" + name;
}

TEST(VXLinkFormat, RecognisesAndTakesApartBothForms) {
    const std::string zeros = StringURLTransform::hashVexo2Http("");
    const std::vector<LinkCase> cases = {
        {"vexo://123|" + H + "|movie.rmvb|", true, false, proxy("123", S, "movie.rmvb"),
         "vexo://123|" + H + "|movie.rmvb|", H, "movie.rmvb", "123"},
        {"VEXO://123|" + H + "|movie.rmvb|", true, false, std::nullopt, "VEXO://123|" + H + "|movie.rmvb|", H,
         "movie.rmvb", "123"},
        {"Vexo://123|" + H + "|m|", false, false, std::nullopt, std::nullopt, H, "m", "123"},
        {"vexo://123|" + H + "|movie.rmvb", true, false, proxy("123", S, "movie.rmvb"),
         "vexo://123|" + H + "|movie.rmvb", H, "movie.rmvb", "123"},
        {"vexo://123|" + H + "|movie.rmvb| ", true, false, proxy("123", S, "movie.rmvb"),
         "vexo://123|" + H + "|movie.rmvb| ", H, "movie.rmvb", "123"},
        {"vexo://123|" + H + "|movie.rmvb\r\n", true, false, proxy("123", S, "movie.rmvb\r\n"),
         "vexo://123|" + H + "|movie.rmvb\r\n", H, "movie.rmvb\r\n", "123"},
        {"vexo://1|" + H.substr(1) + "|m|", false, false, proxy("1", StringURLTransform::hashVexo2Http(H.substr(1)), "m"),
         "vexo://1|" + H.substr(1) + "|m|", H.substr(1), "m", "1"},
        {"vexo://1|" + H + "A|m|", false, false, proxy("1", S, "m"), "vexo://1|" + H + "A|m|", H + "A", "m", "1"},
        {"vexo://0|" + H + "|m|", true, false, proxy("0", S, "m"), "vexo://0|" + H + "|m|", H, "m", "0"},
        {"vexo://abc|" + H + "|m|", true, false, proxy("abc", S, "m"), "vexo://abc|" + H + "|m|", H, "m", "abc"},
        {"vexo://1|" + std::string(40, 'Z') + "|m|", true, false, proxy("1", zeros, "m"),
         "vexo://1|" + std::string(40, 'Z') + "|m|", std::string(40, 'Z'), "m", "1"},
        {"vexo://-5|" + H + "|m|", true, false, proxy("-5", S, "m"), "vexo://-5|" + H + "|m|", H, "m", "-5"},
        {"vexo://1|" + H + "|a|b|", false, false, proxy("1", S, "a"), "vexo://1|" + H + "|a|b|", H, "a", "1"},
        {"vexo://1|" + H + "|../../etc/passwd|", true, false, proxy("1", S, "../../etc/passwd"),
         "vexo://1|" + H + "|../../etc/passwd|", H, "../../etc/passwd", "1"},
        {"vexo://1|" + h + "|m|", true, false, proxy("1", S, "m"), "vexo://1|" + h + "|m|", h, "m", "1"},
        {"http://host:8080/123/" + S + "/movie.rmvb", false, true, proxy("123", S, "movie.rmvb"),
         "vexo://123|" + H + "|movie.rmvb|", H, "movie.rmvb", "123"},
        {"HTTP://host:8080/123/" + S + "/m.zam", false, true, std::nullopt, "vexo://123|" + H + "|m.zam|", H,
         "m.zam", "123"},
        {"Http://host:8080/123/" + S + "/m", false, false, std::nullopt, "vexo://123|" + H + "|m|", H, "m", "123"},
        {"http://host/123/" + S + "/m", false, false, proxy("123", S, "m"), "vexo://123|" + H + "|m|", H, "m", "123"},
        {"http://host:1/0/" + S + "/m", false, false, proxy("0", S, "m"), "vexo://0|" + H + "|m|", H, "m", "0"},
        {"http://host:1/x/" + S + "/m", false, false, proxy("x", S, "m"), "vexo://x|" + H + "|m|", H, "m", "x"},
        {"http://host:1/12/" + S + "/", false, true, proxy("12", S, ""), "vexo://12|" + H + "||", H, "", "12"},
        {"http://host:1/12/" + S + "/a/b", false, false, proxy("12", S, "a"), "vexo://12|" + H + "|a|", H, "b", "12"},
        {"http://a:b:c/12/" + S + "/m", false, false, proxy("12", S, "m"), "vexo://12|" + H + "|m|", H, "m", "12"},
        {"", false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"vexo:", false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"ftp://x/1/2/3", false, false, std::nullopt, "vexo://1|" + StringURLTransform::hashHttp2Vexo("2") + "|3|",
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringNet::isVexoURL(c.text), c.vexo);
        EXPECT_EQ(StringNet::isVexoHttpURL(c.text), c.http);
        EXPECT_EQ(StringNet::isVexoLink(c.text), c.vexo || c.http);
        EXPECT_EQ(StringURLTransform::urlVexo2Http(c.text), c.proxy);
        EXPECT_EQ(StringURLTransform::urlHttp2Vexo(c.text), c.asVexo);
        EXPECT_EQ(StringURLTransform::getHashFromURL(c.text), c.hash);
        EXPECT_EQ(StringURLTransform::getNameFromURL(c.text), c.name);
        EXPECT_EQ(StringURLTransform::getLenFromURL(c.text), c.length);
    }
}

TEST(VXLinkFormat, ConversionsRoundTrip) {
    const std::string link = "vexo://123|" + h + "|movie.rmvb|";
    const std::string local = *StringURLTransform::urlVexo2Http(link);
    EXPECT_EQ(local, proxy("123", S, "movie.rmvb"));
    // The local proxy URL is an http-form link of its own, and converts back with the hash in upper case.
    EXPECT_TRUE(StringNet::isVexoHttpURL(local));
    EXPECT_EQ(StringURLTransform::urlHttp2Vexo(local), "vexo://123|" + H + "|movie.rmvb|");
}

TEST(VXLinkHashScramble, GoldenVectorAndRoundTripOverRandomHashes) {
    EXPECT_EQ(StringURLTransform::hashVexo2Http(H), S);
    EXPECT_EQ(StringURLTransform::hashVexo2Http(h), S);
    EXPECT_EQ(StringURLTransform::hashHttp2Vexo(S), H);
    std::mt19937 random(20240521);
    const char* digits = "0123456789abcdefABCDEF";
    for (int round = 0; round < 2000; ++round) {
        std::string hash;
        for (int i = 0; i < 40; ++i) hash.push_back(digits[random() % 22]);
        std::string upper = hash;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string scrambled = StringURLTransform::hashVexo2Http(hash);
        ASSERT_EQ(scrambled.size(), 40u);
        ASSERT_EQ(StringURLTransform::hashHttp2Vexo(scrambled), upper) << hash;
    }
    // Parsing stops at the first character that is no hexadecimal digit; the rest counts as zero.
    EXPECT_EQ(StringURLTransform::hashVexo2Http("DA39xx"), StringURLTransform::hashVexo2Http("DA39"));
    EXPECT_EQ(StringURLTransform::hashHttp2Vexo(StringURLTransform::hashVexo2Http("DA39")),
              "DA39" + std::string(36, '0'));
}

TEST(VXLinkFormat, PercentEncodedTextsAndSafeNames) {
    EXPECT_TRUE(StringNet::isBaseUrlAddres("%E4%B8%AD"));
    EXPECT_FALSE(StringNet::isBaseUrlAddres("abc%"));
    EXPECT_FALSE(StringNet::isBaseUrlAddres("%41b"));
    EXPECT_FALSE(StringNet::isBaseUrlAddres(std::string("%41%\xFF", 5)));
    EXPECT_EQ(StringURLTransform::safeFileName("../../etc/passwd"), ".._.._etc_passwd");
    EXPECT_EQ(StringURLTransform::safeFileName(".."), "_");
    EXPECT_EQ(StringURLTransform::safeFileName(""), "_");
    EXPECT_EQ(StringURLTransform::safeFileName(std::string("a\0b\\c", 5)), "a_b_c");
    EXPECT_EQ(StringURLTransform::safeFileName("\xE4\xB8\xAD.rmvb"), "\xE4\xB8\xAD.rmvb");
    EXPECT_EQ(StringURLTransform::getSafeFileNameFromURL("vexo://1|" + H + "|/abs/x.rmvb|"), "_abs_x.rmvb");
    EXPECT_FLOAT_EQ(VXConstValue::defaultVolume(), 0.2f);
}

// Proxy URLs name the local media server's port that the run chose, so that a player never reaches another
// program's server on the fixed port.
TEST(VXLinkFormat, ProxyURLsNameTheChosenMediaServerPort) {
    // Unset, 0 (any free port: the links cannot know it) and out of range name the fixed port.
    const std::vector<std::pair<platform::Value, std::string>> cases = {{platform::Value(), "18022"},
                                                                        {platform::Value(4711), "4711"},
                                                                        {platform::Value(0), "18022"},
                                                                        {platform::Value(70000), "18022"},
                                                                        {platform::Value(-5), "18022"}};
    for (const auto& [port, shown] : cases) {
        platform::Singletons::resetAll();
        if (!port.isNull())
            platform::UserDefaults::registerStandardDefaults({{VexoNet::kEngineMediaServerPortKey, port}});
        EXPECT_EQ(StringURLTransform::urlVexo2Http("vexo://123|" + H + "|movie.rmvb|"),
                  "http://127.0.0.1:" + shown + "/123/" + S + "/movie.rmvb")
            << shown;
    }
    platform::Singletons::resetAll();
}

}  // namespace
