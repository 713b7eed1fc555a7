#include <gtest/gtest.h>

#include "platform/base/Data.h"
#include "platform/base/TextEncoding.h"

using platform::Data;
using platform::TextEncoding;
using Mode = platform::TextEncoding::Mode;

namespace {

std::string bytes(std::string_view hex) { return Data::fromHex(hex)->toString(); }

std::string hex(const std::optional<std::string>& s) {
    return s ? Data::fromString(*s).hexString(true) : "<none>";
}

}  // namespace

TEST(TextEncoding, ConvertsBothWays) {
    struct Case {
        const char* encoding;
        std::string text;
        std::string encodedHex;
    };
    const Case cases[] = {
        {"GBK", "中文", "D6D0CEC4"},
        {"gb2312", "中文", "D6D0CEC4"},
        {"GB18030", "中文😀", "D6D0CEC49439FC36"},
        {"Big5", "中文", "A4A4A4E5"},
        {"Shift_JIS", "日本", "93FA967B"},
        {"EUC-KR", "한국", "C7D1B1B9"},
        {"ISO-8859-1", "café", "636166E9"},
        {"latin1", "ÿ", "FF"},
        {"windows-1252", "€5", "8035"},
        {"UTF-16LE", "A中😀", "41002D4E3DD800DE"},
        {"UTF-16BE", "A中", "00414E2D"},
        {"utf-8", "中", "E4B8AD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(hex(TextEncoding::fromUTF8(c.text, c.encoding)), c.encodedHex);
        EXPECT_EQ(TextEncoding::toUTF8(bytes(c.encodedHex), c.encoding), c.text);
    }
    // Between two non-Unicode encodings.
    EXPECT_EQ(hex(TextEncoding::convert(bytes("A4A4A4E5"), "big5", "gbk")), "D6D0CEC4");
    EXPECT_EQ(TextEncoding::toUTF8("", "GBK"), "");
    // Output larger than one working buffer.
    std::string many;
    for (int i = 0; i < 600000; ++i) many += "中";
    auto gbk = TextEncoding::fromUTF8(many, "GBK");
    ASSERT_TRUE(gbk);
    EXPECT_EQ(gbk->size(), 1200000u);
    EXPECT_EQ(TextEncoding::toUTF8(*gbk + "\xff", "GBK", Mode::Lossy), many + "\xEF\xBF\xBD");
}

TEST(TextEncoding, NamesAndAliases) {
    struct Case {
        const char* name;
        const char* canonical;
    };
    const Case cases[] = {
        {"utf-8", "UTF-8"},
        {"UTF8", "UTF-8"},
        {" Utf-8 ", "UTF-8"},
        {"gb2312", "GB2312"},
        {"GB_2312-80", "GB2312"},
        {"x-gbk", "GBK"},
        {"cp936", "GBK"},
        {"gb18030", "GB18030"},
        {"latin1", "ISO-8859-1"},
        {"ISO_8859-1", "ISO-8859-1"},
        {"cp1252", "CP1252"},
        {"shift-jis", "SHIFT_JIS"},
        {"SJIS", "SHIFT_JIS"},
        {"ks_c_5601-1987", "EUC-KR"},
        {"BIG5", "BIG5"},
        {"utf-16", "UTF-16"},
        {"UTF-16le", "UTF-16LE"},
        // Names iconv knows that are not in the table pass through.
        {"ISO-8859-2", "ISO-8859-2"},
        {"CN-GB", "GB2312"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextEncoding::canonicalName(c.name), c.canonical) << c.name;
    for (const char* bad : {"", "no-such-encoding", "UTF-8//IGNORE", "GBK//TRANSLIT", "../gconv"}) {
        EXPECT_FALSE(TextEncoding::isSupported(bad)) << bad;
        EXPECT_FALSE(TextEncoding::toUTF8("abc", bad)) << bad;
        EXPECT_FALSE(TextEncoding::fromUTF8("abc", bad)) << bad;
    }
}

TEST(TextEncoding, StrictRefusesAndLossyReplaces) {
    struct Case {
        std::string input;
        const char* from;
        const char* to;
        std::string lossyHex;
    };
    const Case cases[] = {
        // A truncated double-byte character at the end.
        {bytes("41D6"), "GBK", "UTF-8", "41EFBFBD"},
        // A byte that starts no GBK character.
        {bytes("41FF42"), "GBK", "UTF-8", "41EFBFBD42"},
        // Malformed UTF-8: a bad continuation, an overlong form, an encoded surrogate.
        {bytes("C328"), "UTF-8", "UTF-8", "EFBFBD28"},
        {bytes("C0AF"), "UTF-8", "GBK", "3F3F"},
        {bytes("EDA080"), "UTF-8", "UTF-16LE", "FDFFFDFFFDFF"},
        // Characters the target cannot hold: "?" where U+FFFD is missing too.
        {"a中b", "UTF-8", "ISO-8859-1", "613F62"},
        {"😀x", "UTF-8", "GBK", "3F78"},
        {"😀", "UTF-8", "GB18030", "9439FC36"},
        // An odd byte count in UTF-16 and a lone surrogate.
        {bytes("410042"), "UTF-16LE", "UTF-8", "41EFBFBD"},
        {bytes("00D84100"), "UTF-16LE", "UTF-8", "EFBFBD41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lossyHex);
        auto lossy = TextEncoding::convert(c.input, c.from, c.to, Mode::Lossy);
        EXPECT_EQ(hex(lossy), c.lossyHex);
        auto strict = TextEncoding::convert(c.input, c.from, c.to);
        // GB 18030 holds every character, so only the other cases fail in strict mode.
        if (std::string(c.to) == "GB18030")
            EXPECT_EQ(hex(strict), c.lossyHex);
        else
            EXPECT_FALSE(strict);
    }
}

TEST(TextEncoding, Utf16ByteOrderMark) {
    EXPECT_EQ(TextEncoding::toUTF8(bytes("FFFE41002D4E"), "UTF-16"), "A中");
    EXPECT_EQ(TextEncoding::toUTF8(bytes("FEFF00414E2D"), "UTF-16"), "A中");
    auto encoded = TextEncoding::fromUTF8("A", "UTF-16");
    ASSERT_TRUE(encoded);
    EXPECT_EQ(TextEncoding::toUTF8(*encoded, "UTF-16"), "A");
}

TEST(TextEncoding, CharsetFromContentType) {
    struct Case {
        const char* header;
        std::optional<std::string> charset;
    };
    const Case cases[] = {
        {"text/html; charset=GBK", "GBK"},
        {"text/html;charset=utf-8", "utf-8"},
        {"text/html; Charset = \"gb2312\" ; q=1", "gb2312"},
        {"text/html; boundary=\"a;charset=x\"; charset=big5", "big5"},
        {"text/plain; format=flowed; CHARSET=iso-8859-1", "iso-8859-1"},
        {"text/html; charset=\"a\\\"b\"", "a\"b"},
        {"text/html", std::nullopt},
        {"text/html; charset=", std::nullopt},
        {"text/html; charset=\"\"", std::nullopt},
        {"text/html; xcharset=utf-8", std::nullopt},
        {"charset=utf-8", std::nullopt},
        {"", std::nullopt},
        {";;;=;", std::nullopt},
        {"text/html; charset=\"unterminated", "unterminated"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::charsetFromContentType(c.header), c.charset) << c.header;
}
