// QR pictures read back by zbarimg and zxing-cpp, the PNG file's layout, a failed write, the
// one-dimensional patterns and their bitmap, and the file-name singleton.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "browser/qrcode/Barcode.h"
#include "browser/qrcode/FileManager.h"
#include "browser/qrcode/QRDraw.h"
#include "browser/qrcode/QREncoder.h"
#include "browser/qrcode/QRImageDecoder.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "tests/browser/qrcode/QRTestImages.h"
#include "tests/support/KesuTest.h"

using browser::Barcode;

namespace {

class BarcodeTest : public KesuTest {};

std::string longUrl() {
    std::string url = "http://www.example.com/search/results?query=";
    while (url.size() < 280) url += "qr+code+round+trip+";
    url += "&page=2&lang=zh";
    return url.substr(0, 300);
}

struct RoundTrip {
    std::string text;
    int version;  // 0: not checked (mixed modes)
};

TEST_F(BarcodeTest, PicturesReadBackByZbarimgAndZxing) {
    const RoundTrip cases[] = {
        {"a", 1},
        {"0123456789012345", 1},
        {"HELLO WORLD 123", 1},
        {longUrl(), 0},
        {"二维码信息：扫描结果，生成当前网址的二维码。", 0},
        {std::string(2300, 'q'), 40},
    };
    auto decoder = browser::QRImageDecoder::create();
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Barcode barcode;
        barcode.setupQRCode(c.text);
        auto image = barcode.qRBarcode();
        ASSERT_NE(image, nullptr);
        if (c.version != 0) {
            browser::QREncoder e;
            ASSERT_TRUE(e.encode(browser::QREncoder::LevelM, 0, true, -1, c.text.c_str(), 0));
            EXPECT_EQ(e.version, c.version);
            EXPECT_EQ(image->pixelWidth(), (e.symbolSize + 4) * 10);
        }
        auto flat = qrtest::onWhite(*image, 20);
        std::string path = home() + "/code" + std::to_string(index++) + ".png";
        auto png = flat->pngData();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
        EXPECT_EQ(qrtest::zbarimg(path), c.text);
        // In process: zxing-cpp over the whole picture.
        auto lum = qrtest::luminance(*flat);
        ZXing::ImageView view(lum.data(), flat->pixelWidth(), flat->pixelHeight(), ZXing::ImageFormat::Lum);
        auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        EXPECT_EQ(result.text(), c.text);
        if (c.text.size() < 400) {
            EXPECT_EQ(decoder->syncDecode(flat).value_or("<none>"), c.text);
        }
    }
}

TEST_F(BarcodeTest, PngFileAndImageOfAVersionOneSymbol) {
    Barcode barcode;
    barcode.setupQRCode("a");
    EXPECT_EQ(barcode.lastDrawAnswer(), 0);
    std::ifstream file(Barcode::temporaryQRPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 33u);
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), 290);
    EXPECT_EQ(be32(20), 290);
    EXPECT_EQ(bytes[24], 1);  // bit depth
    EXPECT_EQ(bytes[25], 0);  // greyscale

    auto png = platform::Image::imageWithContentsOfFile(Barcode::temporaryQRPath());
    ASSERT_NE(png, nullptr);
    for (int y : {0, 39, 250, 289}) {
        for (int x = 0; x < 290; x += 17) EXPECT_EQ(png->pixelAt(x, y).red(), 1.0) << x << "," << y;
    }
    EXPECT_EQ(png->pixelAt(40, 40).red(), 0.0);  // the finder's corner

    // The image is the PNG without two of its four quiet modules, white made transparent.
    auto image = barcode.qRBarcode();
    ASSERT_EQ(image->pixelWidth(), 250);
    ASSERT_EQ(image->pixelHeight(), 250);
    int mismatches = 0;
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < 250; ++x) {
            bool darkInPng = png->pixelAt(x + 20, y + 20).red() < 0.5;
            auto c = image->pixelAt(x, y);
            bool opaqueBlack = c.alpha() == 1.0 && c.red() == 0.0;
            bool clear = c.alpha() == 0.0;
            mismatches += darkInPng ? !opaqueBlack : !clear;
        }
    }
    EXPECT_EQ(mismatches, 0);
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(image->pixelAt(i, 19).alpha(), 0.0);
        EXPECT_EQ(image->pixelAt(19, i).alpha(), 0.0);
        EXPECT_EQ(image->pixelAt(230, i).alpha(), 0.0);
    }

    // Rows of the writer: 290 bits in 37 bytes.
    browser::QREncoder e;
    ASSERT_TRUE(e.encode(browser::QREncoder::LevelM, 0, true, -1, "a", 0));
    browser::QRDrawPNG writer;
    EXPECT_EQ(writer.draw((home() + "/again.png").c_str(), 10, e.symbolSize, e.modules), 0);
    ASSERT_EQ(writer.rows().size(), 290u);
    EXPECT_EQ(writer.rows()[0].size(), 37u);
    EXPECT_EQ(writer.close(), 0);
    EXPECT_TRUE(writer.rows().empty());

    // An encoder failure leaves the picture as it was.
    barcode.setupQRCode("");
    EXPECT_EQ(barcode.qRBarcode(), image);
    barcode.setupQRCode(std::string(3000, 'x'));
    EXPECT_EQ(barcode.qRBarcode(), image);
}

TEST_F(BarcodeTest, UnwritableFileStillGivesThisTextsPicture) {
    Barcode first;
    first.setupQRCode("http://first.example.com/");
    ASSERT_EQ(first.lastDrawAnswer(), 0);
    // A folder where the PNG should go: fopen fails even for root.
    std::string path = Barcode::temporaryQRPath();
    ASSERT_TRUE(platform::FileManager::defaultManager()->removeItemAtPath(path));
    ASSERT_TRUE(platform::FileManager::defaultManager()->createDirectoryAtPath(path, true));
    platform::log::Capture log;
    Barcode second;
    second.setupQRCode("http://second.example.com/");
    EXPECT_EQ(second.lastDrawAnswer(), 1);
    EXPECT_TRUE(log.contains("tmpqr.png"));
    ASSERT_NE(second.qRBarcode(), nullptr);
    auto decoder = browser::QRImageDecoder::create();
    EXPECT_EQ(decoder->syncDecode(qrtest::onWhite(*second.qRBarcode(), 20)).value_or(""),
              "http://second.example.com/");

    browser::QREncoder e;
    ASSERT_TRUE(e.encode(browser::QREncoder::LevelM, 0, true, -1, "x", 0));
    browser::QRDrawPNG writer;
    EXPECT_EQ(writer.draw((home() + "/no/such/folder/x.png").c_str(), 10, e.symbolSize, e.modules), 1);

    // A file that takes no bytes: the PNG writer's own write error answers 1 and the process goes on.
    auto large = std::make_unique<browser::QREncoder>();
    ASSERT_TRUE(large->encode(browser::QREncoder::LevelM, 0, true, -1, std::string(2000, 'x').c_str(), 0));
    EXPECT_EQ(writer.draw("/dev/full", 10, large->symbolSize, large->modules), 1);
}

TEST_F(BarcodeTest, ATextWithAZeroByteGivesNoPicture) {
    // Encoded up to the zero byte, the code would read as another, shorter text.
    Barcode barcode;
    barcode.setupQRCode(std::string("http://a.example/\0more", 22));
    EXPECT_EQ(barcode.qRBarcode(), nullptr);
}

std::string readOneDim(const platform::Image& image, ZXing::BarcodeFormat format) {
    auto flat = qrtest::onWhite(image, 20);
    auto lum = qrtest::luminance(*flat);
    ZXing::ImageView view(lum.data(), flat->pixelWidth(), flat->pixelHeight(), ZXing::ImageFormat::Lum);
    return ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format)).text();
}

TEST_F(BarcodeTest, EanPatterns) {
    Barcode barcode;
    const std::string ean13 = "4006381333931";
    std::string pattern = barcode.getDigit(ean13, 13);
    ASSERT_EQ(pattern.size(), 95u);
    EXPECT_EQ(pattern.substr(0, 3), "101");
    EXPECT_EQ(pattern.substr(45, 5), "01010");
    EXPECT_EQ(barcode.compute(ean13, 12), ean13);
    barcode.setupOneDimBarcode(ean13, 1);
    EXPECT_EQ(barcode.oneDimCode(), ean13);
    ASSERT_NE(barcode.oneDimBarcode(), nullptr);
    EXPECT_EQ(barcode.oneDimBarcode()->pixelWidth(), 230);
    EXPECT_EQ(barcode.oneDimBarcode()->pixelHeight(), 140);
    EXPECT_EQ(readOneDim(*barcode.oneDimBarcode(), ZXing::BarcodeFormat::EAN13), ean13);

    const char* invalid[] = {"400638133393", "40063813339a1", ""};
    for (auto text : invalid) EXPECT_EQ(barcode.getDigit(text, 13), "") << text;
    // The last digit is encoded as given, even when it is not the check digit of the others: the bars
    // differ only in the last R pattern ("1100110" for 1, "1101100" for 2).
    std::string wrongCheck = barcode.getDigit("4006381333932", 13);
    ASSERT_EQ(wrongCheck.size(), 95u);
    EXPECT_EQ(pattern.substr(85, 7), "1100110");
    EXPECT_EQ(wrongCheck.substr(85, 7), "1101100");
    EXPECT_EQ(wrongCheck.substr(0, 85), pattern.substr(0, 85));

    std::string ean8 = barcode.getDigit("96385074", 8);
    ASSERT_EQ(ean8.size(), 67u);
    EXPECT_EQ(ean8.substr(0, 10), "1010001011");  // "101", then the L pattern of 9
    EXPECT_EQ(ean8.substr(31, 5), "01010");
    std::string ean8WrongCheck = barcode.getDigit("96385075", 8);
    ASSERT_EQ(ean8WrongCheck.size(), 67u);
    EXPECT_EQ(ean8WrongCheck.substr(57, 7), "1001110");  // the R pattern of 5
    EXPECT_EQ(barcode.getDigit("9638507", 8), "");

    // Invalid input renders as an entirely transparent 40 x 140 image.
    barcode.setupOneDimBarcode("123", 1);
    ASSERT_EQ(barcode.oneDimBarcode()->pixelWidth(), 40);
    EXPECT_EQ(barcode.oneDimBarcode()->pixelAt(20, 70).alpha(), 0.0);
}

TEST_F(BarcodeTest, Code128SetsSwitchesAndChecksum) {
    Barcode barcode;
    // The eleven-module pattern of a symbol value, taken from a rendered empty text's neighbours.
    auto symbols = [](const std::string& pattern) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i + 13 <= pattern.size(); i += 11) out.push_back(pattern.substr(i, 11));
        return out;
    };
    std::string empty = barcode.getDigit128("");
    ASSERT_EQ(empty.size(), 11u * 3 + 2);
    EXPECT_EQ(empty.substr(0, 11), "11010010000");   // start B
    EXPECT_EQ(empty.substr(11, 11), "11001101100");  // value 1
    EXPECT_EQ(empty.substr(22), "1100011101011");    // stop

    struct Case {
        std::string text;
        std::string start;
        std::size_t symbolCount;  // data, switches and check, without start and stop
    };
    const Case cases[] = {
        {"42", "11010011100", 2},
        {"123", "11010011100", 4},
        {"AB123456", "11010010000", 7},
        {"Hello, World!", "11010010000", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string p = barcode.getDigit128(c.text);
        ASSERT_EQ(p.size(), 11 * (c.symbolCount + 2) + 2);
        EXPECT_EQ(p.substr(0, 11), c.start);
        barcode.setupOneDimBarcode(c.text, 2);
        EXPECT_EQ(readOneDim(*barcode.oneDimBarcode(), ZXing::BarcodeFormat::Code128), c.text);
    }
    // Two digits: the check symbol is (105 + n) mod 103; "42" -> 44, whose pattern is value 44's.
    auto fortyTwo = symbols(barcode.getDigit128("42"));
    auto fortyFour = symbols(barcode.getDigit128("44"));
    EXPECT_EQ(fortyTwo[2], fortyFour[1]);
    // Three digits switch to set B (CODE B, value 100) for the last one.
    EXPECT_EQ(symbols(barcode.getDigit128("123"))[2], "10111101110");
    // Six digits after letters switch to set C (CODE C, value 99) at the first digit.
    EXPECT_EQ(symbols(barcode.getDigit128("AB123456"))[3], "10111011110");
    // Five digits after letters stay in set B: the first of them is its own symbol ("1", value 17).
    EXPECT_EQ(symbols(barcode.getDigit128("AB12345"))[3], symbols(barcode.getDigit128("1"))[1]);

    EXPECT_EQ(barcode.getDigit128("a\tb"), "");
    EXPECT_EQ(barcode.getDigit128(std::string("a\x7F") + "b"), "");  // DEL lies outside 0x20-0x7E
    EXPECT_EQ(barcode.getDigit128("caf\xC3\xA9"), "");
}

TEST_F(BarcodeTest, BitmapHeaderAndRows) {
    Barcode barcode;
    std::string pattern = Barcode::addQuietZone(barcode.getDigit("4006381333931", 13));
    ASSERT_EQ(pattern.size(), 115u);
    platform::Data bmp = Barcode::digitToBmpRenderer(pattern);
    const std::uint8_t* b = bmp.bytes();
    auto le32 = [&](int at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24); };
    auto le16 = [&](int at) { return b[at] | (b[at + 1] << 8); };
    const int rowBytes = 690 + 2;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(2), 54 + rowBytes * 140);
    EXPECT_EQ(le32(6), 0);
    EXPECT_EQ(le32(10), 54);
    EXPECT_EQ(le32(14), 40);
    EXPECT_EQ(le32(18), 230);
    EXPECT_EQ(le32(22), 140);
    EXPECT_EQ(le16(26), 1);
    EXPECT_EQ(le16(28), 24);
    EXPECT_EQ(le32(30), 0);
    EXPECT_EQ(le32(34), rowBytes * 140);
    EXPECT_EQ(le32(38), 2835);
    EXPECT_EQ(le32(42), 2835);
    EXPECT_EQ(le32(46), 0);
    EXPECT_EQ(le32(50), 0);
    ASSERT_EQ(bmp.length(), static_cast<std::size_t>(54 + rowBytes * 140));
    // Quiet zone white, first bar black, two pad bytes of zero, every row the same.
    EXPECT_EQ(b[54], 0xFF);
    EXPECT_EQ(b[54 + 60], 0x00);
    EXPECT_EQ(b[54 + 690], 0);
    EXPECT_EQ(b[54 + 691], 0);
    EXPECT_TRUE(std::equal(b + 54, b + 54 + rowBytes, b + 54 + rowBytes * 139));
}

TEST_F(BarcodeTest, FileManagerIsASingleton) {
    platform::log::Capture log;
    auto shared = browser::FileManager::sharedFileManager();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->qRFile(),
              platform::FileManager::applicationSupportDirectory() + "/iPhoneTavrin/qR.png");
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(
        platform::FileManager::applicationSupportDirectory() + "/iPhoneTavrin"));
    EXPECT_EQ(browser::FileManager::sharedFileManager(), shared);
    EXPECT_EQ(browser::FileManager::alloc(), nullptr);
    EXPECT_TRUE(log.contains(browser::FileManager::kSecondInstanceMessage));
}

}  // namespace
