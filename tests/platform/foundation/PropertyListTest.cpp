/*
 * Checks that property lists survive writing and reading in the XML and binary formats, and that
 * bad input is refused. Good values go through write() and back through read(); fixed texts and
 * bytes pin each side separately, so a mistake shared by writer and reader does not cancel out.
 * Malformed binary lists come largely from changing one byte of a known good list or from binary()
 * and ref(), which must agree on two-byte references. The file tests then check that a failed
 * write leaves the old content in place.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/KesuTest.h"

using platform::Data;
using platform::Date;
using platform::PropertyList;
using platform::Value;

namespace {

using Format = PropertyList::Format;

// The result is dereferenced unchecked, so the text must be valid hex.
Data hex(const char* text) { return *Data::fromHex(text); }

// Many entries sit at the edge of their kind: 1LL << 40 does not fit 32 bits, 2.0 must not turn
// into an integer, and -1.0 is one second before 1970. The data string needs its explicit length
// of 10, three raw bytes plus seven for " binary", because it starts with a zero byte that would
// otherwise end it at once.
Value everyKind() {
    Value::Dictionary nested{{"empty array", Value::array()}, {"empty dict", Value::dictionary()}};
    return Value::dictionary({
        {"string", "hello & <world> \"quoted\"\ttab\r\nline"},
        {"unicode", "中文 ✓ 😀"},
        {"empty string", ""},
        {"integer", 42},
        {"negative", -7},
        {"big", 1LL << 40},
        {"min", INT64_MIN},
        {"max", INT64_MAX},
        {"real", 3.25},
        {"whole real", 2.0},
        {"tiny real", 1e-300},
        {"true", true},
        {"false", false},
        {"date", Date(1767323045.0)},
        {"before 1970", Date(-1.0)},
        {"data", Data::fromString(std::string("\x00\x01\xff binary", 10))},
        {"empty data", Data()},
        {"array", Value::array({1, "two", 3.5, Value::array({true}), Value::dictionary({{"k", "v"}})})},
        {"nested", Value(nested)},
    });
}

class PropertyListTest : public KesuTest {};

TEST_F(PropertyListTest, EveryKindRoundTripsInBothFormats) {
    for (Format format : {Format::XML, Format::Binary}) {
        SCOPED_TRACE(format == Format::XML ? "XML" : "binary");
        std::string error;
        std::optional<Data> bytes = PropertyList::write(everyKind(), format, &error);
        ASSERT_TRUE(bytes) << error;
        Format detected;
        std::optional<Value> back = PropertyList::read(*bytes, &error, &detected);
        ASSERT_TRUE(back) << error;
        // The reader finds the format from the bytes alone; it is never told which one was
        // written.
        EXPECT_EQ(detected, format);
        EXPECT_EQ(*back, everyKind());
        // Kinds survive: a whole real stays a real, a bool is not an integer.
        EXPECT_TRUE((*back)["whole real"].isReal());
        EXPECT_TRUE((*back)["true"].isBool());
        EXPECT_TRUE((*back)["date"].isDate());
    }
}

TEST_F(PropertyListTest, EitherRootAndScalarRoots) {
    const Value roots[] = {Value::array({"a", 1}), Value("just text"), Value(7), Value(true),
                           Value(Date(0.0))};
    for (Format format : {Format::XML, Format::Binary})
        for (const Value& root : roots) {
            std::optional<Data> bytes = PropertyList::write(root, format);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(PropertyList::read(*bytes), root);
        }
}

TEST_F(PropertyListTest, SpecialRealsRoundTrip) {
    for (Format format : {Format::XML, Format::Binary}) {
        Value list = Value::array({INFINITY, -INFINITY, std::nan("")});
        std::optional<Value> back = PropertyList::read(*PropertyList::write(list, format));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->at(0).doubleValue(), INFINITY);
        EXPECT_EQ(back->at(1).doubleValue(), -INFINITY);
        // NaN is unequal even to itself, so the list is checked item by item instead of against
        // the original.
        EXPECT_TRUE(std::isnan(back->at(2).doubleValue()));
    }
}

TEST_F(PropertyListTest, XMLIsWrittenInThePlatformLayout) {
    Value root = Value::dictionary({{"a", 1},
                                    {"b", Value::array({true, "x<y"})},
                                    {"c", Date(1767323045.0)},
                                    {"d", Data::fromString("hi")},
                                    {"e", Value::dictionary()}});
    std::optional<Data> bytes = PropertyList::write(root, Format::XML);
    ASSERT_TRUE(bytes);
    // The root dictionary is not indented and each level inside it adds one tab, except that
    // base64 lines stand level with their data tag. The bytes of "hi", 68 69, encode as aGk=, and
    // an empty dictionary becomes a single closed tag.
    EXPECT_EQ(bytes->toString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>a</key>\n"
              "\t<integer>1</integer>\n"
              "\t<key>b</key>\n"
              "\t<array>\n"
              "\t\t<true/>\n"
              "\t\t<string>x&lt;y</string>\n"
              "\t</array>\n"
              "\t<key>c</key>\n"
              "\t<date>2026-01-02T03:04:05Z</date>\n"
              "\t<key>d</key>\n"
              "\t<data>\n"
              "\taGk=\n"
              "\t</data>\n"
              "\t<key>e</key>\n"
              "\t<dict/>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST_F(PropertyListTest, ReadsHandWrittenXML) {
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <!-- a comment -->
  <key>hex</key><integer> 0x1F </integer>
  <key>plus</key><real>+1.5e2</real>
  <key>when</key><date>2026-01-02T03:04:05.5Z</date>
  <key>blob</key><data>
     AAEC
     Aw==
  </data>
  <key>amp</key><string>a &amp; b &#x4E2D;<![CDATA[<raw>]]></string>
  <key>big</key><integer>18446744073709551615</integer>
</dict></plist>)";
    std::string error;
    std::optional<Value> v = PropertyList::read(Data::fromString(text), &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ((*v)["hex"], Value(31));
    EXPECT_EQ((*v)["plus"], Value(150.0));
    EXPECT_EQ((*v)["when"], Value(Date(1767323045.5)));
    // AAEC decodes to 00 01 02 and Aw== to 03, once the line break and indentation between them
    // are skipped.
    EXPECT_EQ((*v)["blob"], Value(*Data::fromHex("00010203")));
    // Three pieces join into one string: text with an entity, a character reference (4E2D is 中)
    // and a CDATA section whose angle brackets stay literal.
    EXPECT_EQ((*v)["amp"], Value("a & b 中<raw>"));
    EXPECT_EQ((*v)["big"].integerValue(), -1);  // the bits of the unsigned maximum
}

TEST_F(PropertyListTest, MalformedXMLGivesAnError) {
    // -9223372036854775809 is one below the smallest 64-bit integer, month 13 does not exist, and
    // two values under plist leave no single root. The entity cases declare e in the document
    // type, once as text and once as a file, and both must fail rather than expand.
    const char* cases[] = {
        "",
        "not xml at all",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><integer>12abc</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><real>1.5.5</real></plist>",
        "<plist><date>2026-13-02T03:04:05Z</date></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>!!!</data></plist>",
        "<plist><dict>stray text<key>a</key><true/></dict></plist>",
        "<plist><frob/></plist>",
        "<plist><key>k</key></plist>",
        "<plist></plist>",
        "<plist><true/><false/></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><true>x</true></plist>",
        "<!DOCTYPE plist [<!ENTITY e \"boom\">]><plist><string>&e;</string></plist>",
        "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>",
        "<plist><array><string>unclosed</array></plist>",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(PropertyList::read(Data::fromString(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST_F(PropertyListTest, DeepNestingIsRefusedNotACrash) {
    // Every opening tag has its closing tag, so the depth is the only thing wrong with this text.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    for (int i = 0; i < 5000; ++i) deep += "</array>";
    EXPECT_FALSE(PropertyList::read(Data::fromString("<plist>" + deep + "</plist>")));

    Value tooDeep = Value::array();
    for (int i = 0; i < PropertyList::kMaxDepth + 5; ++i) tooDeep = Value::array({tooDeep});
    for (Format format : {Format::XML, Format::Binary}) {
        std::string error;
        EXPECT_FALSE(PropertyList::write(tooDeep, format, &error));
        // The message must name the nesting, which shows that depth caused the refusal and not
        // some other fault.
        EXPECT_NE(error.find("nesting"), std::string::npos);
    }
}

TEST_F(PropertyListTest, ValuesAPropertyListCannotHoldAreRefused) {
    const Value cases[] = {Value(), Value::array({Value()}), Value("bad \xff utf-8")};
    for (Format format : {Format::XML, Format::Binary})
        for (const Value& value : cases) EXPECT_FALSE(PropertyList::write(value, format));
    // XML 1.0 has no form for most control characters; the binary form keeps them.
    EXPECT_FALSE(PropertyList::write(Value("bell\x07"), Format::XML));
    EXPECT_EQ(PropertyList::read(*PropertyList::write(Value("bell\x07"), Format::Binary)), Value("bell\x07"));
}

// {"a": 1, "b": [true, "a"]}: the dictionary first, its keys, then its values; "a" is written once.
constexpr const char* kGolden =
    "62706c6973743030"   // bplist00
    "d201020304"         // 8: dict of 2, keys 1 2, values 3 4
    "5161"               // 13: "a"
    "5162"               // 15: "b"
    "1001"               // 17: 1
    "a20501"             // 19: array of 2: refs 5 1
    "09"                 // 22: true
    "080d0f111316"       // 23: offset table
    "000000000000"       // unused, sort version
    "0101"               // offset size 1, reference size 1
    "0000000000000006"   // 6 objects
    "0000000000000000"   // top object 0
    "0000000000000017";  // offset table at 23

TEST_F(PropertyListTest, BinaryMatchesHandReasonedBytes) {
    // Objects are numbered in writing order, 0 to 5. The array's second reference is 1, the object
    // already written for the key "a", which is why six objects cover the list. The dictionary
    // takes 5 bytes from offset 8, so "a" starts at 13 (0d), and the table follows the last object
    // at 23 (17 hex).
    Value root = Value::dictionary({{"a", 1}, {"b", Value::array({true, "a"})}});
    std::optional<Data> bytes = PropertyList::write(root, Format::Binary);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->hexString(), hex(kGolden).hexString());
    EXPECT_EQ(PropertyList::read(hex(kGolden)), root);
}

// A binary list with objects given as hex, two-byte offsets and two-byte references.
Data binary(const std::vector<std::string>& objects, std::uint16_t top = 0) {
    std::string text = "62706c6973743030";
    std::vector<std::size_t> offsets;
    for (const std::string& object : objects) {
        // Two hex digits make one byte, so the first object, after the 16 header digits, starts at
        // offset 8.
        offsets.push_back(text.size() / 2);
        text += object;
    }
    std::size_t table = text.size() / 2;
    Data out = hex(text.c_str());
    for (std::size_t offset : offsets) {
        // Offsets are big-endian and cut to two bytes, so a list built here must stay below 64
        // KiB.
        std::uint8_t b[2] = {static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
        out.append(b, 2);
    }
    // The object count, top object and table offset are 8-byte big-endian numbers at 8, 16 and 24.
    // Only their two low bytes are filled in, and the zeros above them stand. Bytes 6 and 7 hold
    // the offset size and the reference size.
    std::uint8_t trailer[32] = {};
    trailer[6] = 2;
    trailer[7] = 2;
    trailer[14] = static_cast<std::uint8_t>(objects.size() >> 8);
    trailer[15] = static_cast<std::uint8_t>(objects.size());
    trailer[22] = static_cast<std::uint8_t>(top >> 8);
    trailer[23] = static_cast<std::uint8_t>(top);
    trailer[30] = static_cast<std::uint8_t>(table >> 8);
    trailer[31] = static_cast<std::uint8_t>(table);
    out.append(trailer, 32);
    return out;
}

// Gives a reference as four hex digits, two bytes big-endian, to match the size binary() declares:
// ref(1000) is "03e8". An index above 0xffff would need more digits and no longer fit.
std::string ref(std::size_t index) {
    char text[8];
    std::snprintf(text, sizeof text, "%04zx", index);
    return text;
}

TEST_F(PropertyListTest, BinaryEncodingsOfScalars) {
    // The low digit of an integer's marker is a power of two: 255 is 10 ff, while 70000 (0x11170)
    // needs four bytes under 12. The negative case takes eight. Dates count seconds from 2001,
    // which is 978307200 after 1970, so that case is stored as 1.0. The string of 15 has the low
    // digit f, meaning that its length follows as an integer, here 10 0f.
    struct Case {
        Value value;
        const char* object;  // the single object's bytes
    } cases[] = {
        {Value(255), "10ff"},
        {Value(256), "110100"},
        {Value(70000), "1200011170"},
        {Value(-1), "13ffffffffffffffff"},
        {Value(0.5), "233fe0000000000000"},
        {Value(Date(978307200.0 + 1.0)), "333ff0000000000000"},
        {Value("é"), "6100e9"},
        {Value(std::string(15, 'x')), "5f100f787878787878787878787878787878"},
    };
    for (const Case& c : cases) {
        std::optional<Data> bytes = PropertyList::write(c.value, Format::Binary);
        ASSERT_TRUE(bytes);
        std::string hexText = bytes->hexString();
        // The 8-byte header is 16 hex digits, so the single object starts at digit 16.
        EXPECT_EQ(hexText.substr(16, std::string(c.object).size()), c.object) << c.object;
        EXPECT_EQ(PropertyList::read(*bytes), c.value) << c.object;
    }
    // Reader-only forms from other writers: a 4-byte real and a 16-byte integer.
    EXPECT_EQ(PropertyList::read(binary({"223fc00000"})), Value(1.5));
    // The low digit 4 stands for 2^4 = 16 bytes; the upper eight are zero here, so the value fits
    // 64 bits.
    EXPECT_EQ(PropertyList::read(binary({"1400000000000000000000000000000005"})), Value(5));
}

TEST_F(PropertyListTest, MalformedBinaryGivesAnError) {
    Data good = hex(kGolden);
    // Changes one byte in a copy and leaves good as it was for the next case; at must lie within
    // the list.
    auto patched = [&](std::size_t at, std::uint8_t byte) {
        Data copy = good;
        copy.mutableBytes()[at] = byte;
        return copy;
    };
    const std::size_t trailer = good.length() - 32;
    // The patches follow the layout of kGolden. Its objects are 0 to 5, so top object 6 is the
    // first out of range; byte 9 is the dictionary's first key, and 3 points it at the integer 1;
    // marker 17 at byte 17 asks for 2^7 = 128 bytes. In the cycle cases a10000 is an array whose
    // one item is object 0, and the longer one goes from 0 to 1 and back.
    std::vector<std::pair<const char*, Data>> cases = {
        {"offset size 0", patched(trailer + 6, 0)},
        {"reference size 0", patched(trailer + 7, 0)},
        {"reference size 9", patched(trailer + 7, 9)},
        {"huge object count", patched(trailer + 8, 0x40)},
        {"top out of range", patched(trailer + 23, 6)},
        {"table past the end", patched(trailer + 24, 0x01)},
        {"table inside the header", patched(trailer + 31, 0x02)},
        {"object offset past the table", patched(23, 0x30)},
        {"object offset in the header", patched(23, 0x02)},
        {"reference out of range", patched(20, 0x09)},
        {"unknown marker", patched(22, 0x70)},
        {"bad integer size", patched(17, 0x17)},
        {"key is not a string", patched(9, 0x03)},
        {"self cycle", binary({"a10000"})},
        {"longer cycle", binary({"a10001", "a10000"})},
        {"array count beyond the bytes", binary({"af13"
                                                 "00000000ffffffff"
                                                 "00"})},
        {"array count as a huge integer", binary({"af137fffffffffffffff"})},
        {"data length beyond the bytes", binary({"4f1300ffffffffffffff"})},
        {"string length in a bad marker", binary({"5f5061"})},
        {"lone surrogate", binary({"61d800"})},
        {"non-ASCII byte in ASCII string", binary({"51ff"})},
        {"truncated integer", binary({"13ff"})},
        {"dictionary count beyond the bytes", binary({"df0001"})},
        {"too short", hex("62706c697374303000")},
    };
    for (auto& [name, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(PropertyList::read(bytes, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // Every truncation of a valid list fails cleanly.
    for (std::size_t length = 0; length < good.length(); ++length)
        EXPECT_FALSE(PropertyList::read(good.bytes(), length)) << length;
}

TEST_F(PropertyListTest, BinaryNestingAndSharingAreBounded) {
    std::string error;
    // A chain of arrays deeper than the limit.
    std::vector<std::string> chain;
    // Object i is an array whose one item is object i + 1, so the nesting grows by a level per
    // object until the closing true.
    for (int i = 0; i < PropertyList::kMaxDepth + 10; ++i) chain.push_back("a1" + ref(i + 1));
    chain.push_back("09");
    EXPECT_FALSE(PropertyList::read(binary(chain), &error));
    EXPECT_NE(error.find("nesting"), std::string::npos) << error;

    // 60 levels, each array holding its child twice: 2^60 nodes if expanded naively.
    std::vector<std::string> fan;
    for (int i = 0; i < 60; ++i) fan.push_back("a2" + ref(i + 1) + ref(i + 1));
    fan.push_back("09");
    EXPECT_FALSE(PropertyList::read(binary(fan), &error));
    // Sixty levels are well under the depth limit, as 401 nested arrays are accepted elsewhere
    // here, so this refusal must come from a separate bound on the total size.
    EXPECT_NE(error.find("size limit"), std::string::npos) << error;

    // Modest sharing is fine: the same dictionary listed many times.
    std::vector<std::string> shared{"af1103e8"};
    // The front object's af 11 03e8 means an array whose count follows as a two-byte integer,
    // 1000; the loop adds that many references to object 1.
    for (int i = 0; i < 1000; ++i) shared.front() += ref(1);
    // A dictionary of one entry, key in object 2 and value in object 3: {"k": 7}.
    shared.push_back("d1" + ref(2) + ref(3));
    shared.push_back("516b");
    shared.push_back("1007");
    std::optional<Value> list = PropertyList::read(binary(shared), &error);
    ASSERT_TRUE(list) << error;
    EXPECT_EQ(list->size(), 1000u);
    EXPECT_EQ(list->at(999)["k"], Value(7));
}

TEST_F(PropertyListTest, LargeBinaryListsUseWideOffsetsAndReferences) {
    Value::Array items;
    // Each string is different, so none can be shared: with the array that makes 70001 objects,
    // and a number that high needs three bytes. The strings alone take more than 64 KiB, which
    // widens the offsets as well.
    for (int i = 0; i < 70000; ++i) items.push_back(Value("item " + std::to_string(i)));
    Value root(items);
    std::optional<Data> bytes = PropertyList::write(root, Format::Binary);
    ASSERT_TRUE(bytes);
    const std::uint8_t* trailer = bytes->bytes() + bytes->length() - 32;
    EXPECT_EQ(trailer[6], 3);  // offsets above 64 KiB
    EXPECT_EQ(trailer[7], 3);  // more than 65535 objects
    EXPECT_EQ(PropertyList::read(*bytes), root);

    Value deep = Value::array({1});
    for (int i = 0; i < 400; ++i) deep = Value::array({deep});
    EXPECT_EQ(PropertyList::read(*PropertyList::write(deep, Format::Binary)), deep);
}

TEST_F(PropertyListTest, FilesAreWrittenAtomically) {
    std::string path = home() + "/list.plist";
    Value first = Value::dictionary({{"version", 1}});
    ASSERT_TRUE(PropertyList::writeFile(first, path));
    EXPECT_EQ(PropertyList::readFile(path), first);

    // A value that cannot be encoded leaves the file untouched.
    std::string error;
    EXPECT_FALSE(PropertyList::writeFile(Value::array({Value()}), path, Format::Binary, &error));
    EXPECT_EQ(PropertyList::readFile(path), first);

    // A write that fails part-way (the file-size limit stops it) leaves the old file and no temporary file.
    Value big = Value::dictionary({{"blob", Data(std::vector<std::uint8_t>(100000, 7))}});
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ kills the process. Ignored, it lets the oversized write fail with an
    // error that writeFile() can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, so the process may raise it again. The 100000-byte blob
    // cannot fit in 4096.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool written = PropertyList::writeFile(big, path, Format::Binary, &error);
    // The limit goes back before the handler, and the result is checked only after both, so that
    // no other output meets the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(PropertyList::readFile(path), first);
    auto names = platform::FileManager::defaultManager()->contentsOfDirectoryAtPath(home());
    ASSERT_TRUE(names);
    // The exact listing would show a temporary file left behind.
    EXPECT_EQ(*names, std::vector<std::string>{"list.plist"});

    EXPECT_FALSE(PropertyList::readFile(home() + "/missing.plist", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST_F(PropertyListTest, ReadingADictionaryFileRefusesOtherRoots) {
    Value dictionary = Value::dictionary({{"version", 3}});
    ASSERT_TRUE(PropertyList::writeFile(dictionary, home() + "/dictionary.plist"));
    ASSERT_TRUE(PropertyList::writeFile(Value::array({1}), home() + "/array.plist"));
    ASSERT_TRUE(
        platform::FileManager::writeToFile(Data::fromString("<plist>"), home() + "/broken.plist", true));
    EXPECT_EQ(PropertyList::readDictionaryFile(home() + "/dictionary.plist"), dictionary);
    // A wrong root, unreadable text, an absent file and an empty path all give no value.
    for (const std::string& path :
         {home() + "/array.plist", home() + "/broken.plist", home() + "/missing.plist", std::string()})
        EXPECT_FALSE(PropertyList::readDictionaryFile(path)) << path;
}

}  // namespace
