#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/PercentEscape.h"
#include "vexo/netmodule/VXLinkDecode.h"

namespace {

using namespace vexo;

const std::string H = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
const std::string kZhongWen = "\xE4\xB8\xAD\xE6\x96\x87";  // two ideographs
const std::string kLink = "vexo://123|" + H + "|" + kZhongWen + ".rmvb|";

std::string escapeAll(const std::string& text) { return platform::addPercentEscapesKeeping(text, ""); }

struct DecodeCase {
    std::string input;
    std::optional<std::string> general;  // urlDecode
    std::string link;                    // urlDecodeWithEncoding
};

TEST(VXLinkDecode, DecodesLinksInTheirEncodings) {
    const std::string once = escapeAll(kLink);
    const std::string twice = escapeAll(once);
    const std::string gbk = "vexo%3A%2F%2F123%7C" + H + "%7C%D6%D0%CE%C4.rmvb%7C";
    const std::vector<DecodeCase> cases = {
        {kLink, kLink, kLink},
        {"plain text", "plain text", "plain text"},
        {once, kLink, kLink},
        {twice, kLink, kLink},
        {gbk, kLink, kLink},
        {"vexo://1|" + H + "|%u4E2D%u6587.rmvb|", "vexo://1|" + H + "|" + kZhongWen + ".rmvb|",
         "vexo://1|" + H + "|" + kZhongWen + ".rmvb|"},
        {"a+b\\\\c", "a b\\c", "a b\\c"},
        // A literal percent sign escaped once: the link decoder stops after the pass that gives a link.
        {"vexo://1|" + H + "|100%2541.rmvb|", "vexo://1|" + H + "|100A.rmvb|", "vexo://1|" + H + "|100%41.rmvb|"},
        {"50% off", "50% off", "50% off"},
        // A GBK pair that is no link: the general decoder takes it, the link decoder goes on to the 16-bit
        // and GB 18030 readings of the decoded bytes, neither of which converts, and so gives "".
        {"%D6%D0", kZhongWen.substr(0, 3), ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(StringURLDecode::urlDecode(c.input), c.general);
        EXPECT_EQ(StringVexoLinkDecode::urlDecodeWithEncoding(c.input), c.link);
    }
}

TEST(VXLinkDecode, FallsBackWhenNoReadingIsUTF8) {
    // "N" and the byte FF: no UTF-8 either way, so the two bytes are read as one UTF-16 unit.
    const std::optional<std::string> unit = StringURLDecode::urlDecode("%4E%FF");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->size(), 3u);
    // One byte is no UTF-16 text either.
    EXPECT_EQ(StringURLDecode::urlDecode("%FF"), std::nullopt);
    // The link decoder prefers no reading that is no link, and gives "" when none decodes.
    EXPECT_EQ(StringVexoLinkDecode::urlDecodeWithEncoding("%4E%FF"), "");
    // A GB 18030 reading that yields a link wins over the 16-bit one.
    const std::string gbLink = "vexo://1|" + H + "|\xD6\xD0.rmvb|";
    EXPECT_EQ(StringVexoLinkDecode::urlDecodeWithEncoding(gbLink + "%41"), "vexo://1|" + H + "|\xE4\xB8\xAD.rmvb|A");
}

}  // namespace
