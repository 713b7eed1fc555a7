// The foundation and view categories: date texts on a fixed clock and time zone, URL decoding with the
// GB 18030 fallback, queries, version comparison, digests, Base64, ROT13, colours, images and views.
#include <gtest/gtest.h>

#include "platform/foundation/WallClock.h"
#include "browser/shell/categories/AdditionsFunction.h"
#include "browser/shell/categories/Base64.h"
#include "browser/shell/categories/ButtonHelper.h"
#include "browser/shell/categories/ColorHex.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/shell/categories/DeviceMacAddress.h"
#include "browser/shell/categories/DigestCategories.h"
#include "browser/shell/categories/ImageExtra.h"
#include "browser/shell/categories/QueryParams.h"
#include "browser/shell/categories/Rot13.h"
#include "browser/shell/categories/UrlCoding.h"
#include "browser/shell/categories/ViewExtended.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::Date;

namespace {

constexpr double kDecember9 = 1796781600.0;  // Wednesday 2026-12-09 10:00 in Shanghai

class DateHelperTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        platform::WallClock::setLocale("en_US_POSIX");
        platform::WallClock::setVirtualDate(Date(kDecember9));
    }
    static std::string text(const char* key) {
        return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
    }
};

TEST_F(DateHelperTest, DisplayTexts) {
    struct Case {
        double date;
        bool prefixed, alwaysTime;
        const char* expected;
    };
    for (Case c : {Case{kDecember9 - 6900, false, false, "8:05 AM"},
                   Case{kDecember9 - 6900, true, false, "at 8:05 AM"},
                   Case{1796522400, false, false, "Sunday"}, Case{1796522400, false, true, "Sunday 10:00 AM"},
                   Case{1796522400, true, false, "on Sunday"}, Case{1741060800, false, false, "Mar 4, 2025"},
                   Case{1741060800, true, true, "on Mar 4, 2025 12:00 PM"},
                   Case{1795147200, false, false, "Nov 20"}}) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DateHelper::stringForDisplayFromDate(Date(c.date), c.prefixed, c.alwaysTime), c.expected);
    }
}

TEST_F(DateHelperTest, RelativeDaysCountTheUsersLocalDays) {
    EXPECT_EQ(DateHelper::stringDaysAgo(Date(kDecember9 - 3600)), text("KLReader_Today"));
    EXPECT_EQ(DateHelper::stringDaysAgo(Date(1796742000)), text("KLReader_Yestoday"));  // 8 Dec 23:00
    EXPECT_EQ(DateHelper::stringDaysAgo(Date(1796522400)), "3 days ago");
    EXPECT_EQ(DateHelper::daysAgo(Date(1796522400)), 3u);

    // At 00:30 on 9 December, 23:00 the evening before is yesterday (in GMT both lie on 8 December).
    platform::WallClock::setVirtualDate(Date(1796747400));
    EXPECT_EQ(DateHelper::daysAgoAgainstMidnight(Date(1796742000)), 1);
    EXPECT_EQ(DateHelper::daysAgo(Date(1796742000)), 0u);
    EXPECT_EQ(DateHelper::stringDaysAgoAgainstMidnight(Date(1796742000), false), text("KLReader_Today"));
}

TEST_F(DateHelperTest, FormatsWeeksAndDays) {
    Date date(kDecember9);
    EXPECT_EQ(DateHelper::string(date), "2026-12-09 10:00:00");
    EXPECT_EQ(DateHelper::dateFromString("2026-12-09 10:00:00"), date);
    EXPECT_EQ(DateHelper::dateFromString("9 Dec"), std::nullopt);
    EXPECT_EQ(DateHelper::stringFromDate(date, "MMdd"), "1209");
    EXPECT_EQ(DateHelper::dateForMatter("yyyy-MM-dd"), "2026-12-09");
    EXPECT_EQ(DateHelper::weekday(date), 4);
    EXPECT_EQ(DateHelper::beginningOfDay(date), Date(kDecember9 - 36000));
    EXPECT_EQ(DateHelper::endOfDay(date), Date(kDecember9 - 36000 + 86400));
    EXPECT_EQ(DateHelper::beginningOfWeek(date), Date(kDecember9 - 36000 - 3 * 86400));
    EXPECT_EQ(DateHelper::endOfWeek(date), Date(kDecember9 + 3 * 86400));
}

TEST(UrlCodingTest, DecodesUtf8ThenGb18030) {
    EXPECT_EQ(UrlCoding::decodeUrl("a%20b%E4%B8%AD"), "a b中");
    EXPECT_EQ(UrlCoding::decodeUrl("%D6%D0%CE%C4"), "中文");  // GB 18030 bytes
    EXPECT_EQ(UrlCoding::decodeUrl("%zz"), std::nullopt);
    EXPECT_EQ(UrlCoding::advanced_decodeUrl("q%3Da%26b%E4%B8%AD%41"), "q%3Da%26b中A");
    EXPECT_EQ(UrlCoding::advanced_decodeUrl("%D6%D0%2F"), "中%2F");
    EXPECT_TRUE(UrlCoding::isASCIIString("abc\xC2\x80"));   // U+0080 counts
    EXPECT_FALSE(UrlCoding::isASCIIString("abc\xC2\x81"));  // U+0081 does not
    EXPECT_TRUE(UrlCoding::isASCIIString(""));
}

TEST(AdditionsFunctionTest, VersionCompare) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The release parts compare as text: "3.10" sorts before "3.9" and "3.6.0" after "3.6".
    for (Case c : {Case{"3.10", "3.9", -1}, Case{"3.9", "3.10", 1}, Case{"3.6", "3.6a2", 1},
                   Case{"3.6a2", "3.6", -1}, Case{"3.6a3", "3.6a10", -1}, Case{"3.6", "3.6", 0},
                   Case{"3.6.0", "3.6", 1}, Case{"4.0", "3.99.9", 1}}) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(AdditionsFunction::versionStringCompare(c.a, c.b), c.expected);
    }
}

TEST(AdditionsFunctionTest, QueriesBlanksAndIdentifiers) {
    auto query =
        AdditionsFunction::queryDictionaryUsingEncoding("a=1;b=%E4%B8%AD&&c&d=1=2&e=%D6%D0", "UTF-8");
    EXPECT_EQ(query, (std::map<std::string, std::string>{{"a", "1"}, {"b", "中"}}));
    EXPECT_EQ(AdditionsFunction::queryDictionaryUsingEncoding("e=%D6%D0", "GB18030").at("e"), "中");

    platform::Value::Dictionary add{{"q", platform::Value("a=b?")}, {"x", platform::Value(1)}};
    EXPECT_EQ(AdditionsFunction::stringByAddingQueryDictionary("http://h/p", add),
              "http://h/p?q=a%3Db%3F&x=1");
    EXPECT_EQ(AdditionsFunction::stringByAddingQueryDictionary("http://h/p?z=1", {}), "http://h/p?z=1&");

    EXPECT_TRUE(AdditionsFunction::isWhitespaceAndNewlines(" \t\n\r"));
    EXPECT_FALSE(AdditionsFunction::isWhitespaceAndNewlines(" x "));
    EXPECT_TRUE(AdditionsFunction::isEmptyOrWhitespace(" \t "));
    EXPECT_FALSE(AdditionsFunction::isEmptyOrWhitespace(" \n "));
    EXPECT_TRUE(AdditionsFunction::checkStringIsValid("abc~"));
    EXPECT_FALSE(AdditionsFunction::checkStringIsValid("abc\xC2\x80"));

    std::string uuid = AdditionsFunction::stringWithNewUUID();
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_NE(uuid, AdditionsFunction::generateGuid());
}

TEST(QueryParamsTest, QueryAndFragment) {
    auto url = platform::URL::URLWithString("http://h/p?a=1&b&c=%E4%B8%AD&d=x=y#k=v%26w%3D2");
    ASSERT_TRUE(url);
    auto params = QueryParams::paramsDictionary(*url);
    EXPECT_EQ(params, (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}, {"c", "中"}, {"d", "x"}}));
    auto fragment = QueryParams::paramsDictionaryInFragments(*url);
    EXPECT_EQ(fragment.at("k"), "v");
    EXPECT_EQ(fragment.at("w"), "2");
    EXPECT_TRUE(QueryParams::paramsDictionary(*platform::URL::URLWithString("http://h/p")).empty());
}

TEST(EncodingsTest, DigestsBase64AndRot13) {
    EXPECT_EQ(DataMd5::md5(platform::Data::fromString("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(DataAdditions::md5Hash(platform::Data()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StringMD5::md5String("abc"), "900150983CD24FB0D6963F7D28E17F72");

    struct Case {
        const char* plain;
        const char* encoded;
    };
    for (Case c : {Case{"", ""}, Case{"A", "QQ=="}, Case{"AB", "QUI="}, Case{"ABC", "QUJD"},
                   Case{"hello world", "aGVsbG8gd29ybGQ="}}) {
        EXPECT_EQ(Base64::base64Encoding(platform::Data::fromString(c.plain)), c.encoded);
        auto decoded = Base64::dataWithBase64EncodedString(c.encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->toString(), c.plain);
    }
    EXPECT_EQ(Base64::dataWithBase64EncodedString("QQ")->toString(), "A");
    EXPECT_EQ(Base64::dataWithBase64EncodedString("QU J\nD")->toString(), "ABC");
    EXPECT_EQ(Base64::dataWithBase64EncodedString("QUJDQ"), std::nullopt);  // a lone last character
    EXPECT_EQ(Base64::dataWithBase64EncodedString("QU$D"), std::nullopt);
    EXPECT_EQ(Base64::dataWithBase64EncodedString("QU\xC3\xA9"), std::nullopt);

    EXPECT_EQ(Rot13::rot13("Hello, World! 123"), "Uryyb, Jbeyq! 123");
    EXPECT_EQ(Rot13::rot13(Rot13::rot13("The Quick zebra")), "The Quick zebra");
}

TEST(DeviceMacAddressTest, IdentifierShape) {
    std::string id = DeviceMacAddress::identifierForMacText("001122334455");
    // The SHA-256 digits of the MAC text, lower case, in groups of 8-4-4-4-12-12-4-4-4-8: the push service
    // receives this text as the device's identifier.
    EXPECT_EQ(id, "a9b2ad6f-4919-c2dd-cc2e-04825227372c-e079c0fe392d-636d-293d-9f04-8a2c7926");
    ASSERT_EQ(id.size(), 73u);
    std::size_t at = 0;
    for (std::size_t length : {8, 4, 4, 4, 12, 12, 4, 4, 4, 8}) {
        for (std::size_t i = 0; i < length; ++i)
            EXPECT_TRUE(std::isxdigit(id[at + i]) && !std::isupper(id[at + i]));
        at += length;
        if (at < id.size()) {
            EXPECT_EQ(id[at], '-');
            ++at;
        }
    }
    EXPECT_EQ(DeviceMacAddress::uniqueDeviceIdentifier().size(), 73u);
}

TEST(ColorHexTest, HexTexts) {
    struct Case {
        const char* text;
        bool valid;
        double r, g, b;
    };
    for (Case c :
         {Case{"#FF0000", true, 1, 0, 0}, Case{"FF0000", true, 1, 0, 0},
          Case{"00ff80", true, 0, 1, 128 / 255.0}, Case{"#FFF", false, 0, 0, 0},
          Case{"12345", false, 0, 0, 0}, Case{"#1234567", false, 0, 0, 0}, Case{"zz00FF", true, 0, 0, 1}}) {
        SCOPED_TRACE(c.text);
        auto colour = ColorHex::colorForHex(c.text);
        ASSERT_EQ(colour.has_value(), c.valid);
        if (!colour) continue;
        EXPECT_DOUBLE_EQ(colour->red(), c.r);
        EXPECT_DOUBLE_EQ(colour->green(), c.g);
        EXPECT_DOUBLE_EQ(colour->blue(), c.b);
        EXPECT_DOUBLE_EQ(colour->alpha(), 1);
    }
    EXPECT_TRUE(ColorHex::colorForRandom());
}

class ImageCategoriesTest : public KesuTest {};

TEST_F(ImageCategoriesTest, CentreCropKeepsTheMiddle) {
    // 40 × 20: red left half, blue right half.
    auto context = platform::GraphicsContext::bitmap({40, 20}, 1.0, true);
    context->setFillColor(platform::Color::rgba(1, 0, 0));
    context->fillRect(platform::Rect(0, 0, 20, 20));
    context->setFillColor(platform::Color::rgba(0, 0, 1));
    context->fillRect(platform::Rect(20, 0, 20, 20));
    auto image = context->makeImage();

    platform::Size covering = ImageExtra::calculateNewSizeForCroppingBox(*image, {10, 10});
    EXPECT_EQ(covering.width, 20);
    EXPECT_EQ(covering.height, 10);
    auto square = ImageExtra::cropCenterAndScaleImageToSize(*image, {10, 10});
    ASSERT_TRUE(square);
    EXPECT_EQ(square->pixelWidth(), 10);
    EXPECT_GT(square->pixelAt(2, 5).red(), 0.9);
    EXPECT_GT(square->pixelAt(7, 5).blue(), 0.9);

    auto scaled = ImageExtra::rescaleImageToSize(*image, {8, 4});
    EXPECT_EQ(scaled->pixelWidth(), 8);
    EXPECT_GT(scaled->pixelAt(1, 2).red(), 0.9);
    auto cropped = ImageExtra::cropImageToRect(*image, platform::Rect(30, 0, 5, 5));
    EXPECT_EQ(cropped->pixelWidth(), 5);
    EXPECT_GT(cropped->pixelAt(2, 2).blue(), 0.9);
}

TEST_F(ImageCategoriesTest, ViewSnapshotIgnoresAlphaAndButtonsCarryTheirImages) {
    auto view = platform::View::create(platform::Rect(0, 0, 6, 4));
    view->setBackgroundColor(platform::Color::rgba(0, 1, 0));
    view->setAlpha(0.2);
    auto image = ViewExtended::imageByRenderingView(*view);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 6);
    EXPECT_GT(image->pixelAt(3, 2).green(), 0.9);
    EXPECT_GT(image->pixelAt(3, 2).alpha(), 0.9);
    EXPECT_DOUBLE_EQ(view->alpha(), 0.2);
    EXPECT_EQ(ViewExtended::imageByRenderingViewWithScale(*view, 2)->pixelWidth(), 12);

    auto normal = platform::Image::blank(4, 4), pressed = platform::Image::blank(4, 4);
    auto button = ButtonHelper::buttonWithImage(normal, pressed);
    EXPECT_EQ(button->imageForState(platform::ControlStateNormal), normal);
    EXPECT_EQ(button->imageForState(platform::ControlStateHighlighted), pressed);
    EXPECT_EQ(button->frame().size.width, 0);
}

}  // namespace
