/*
 * Turns text into barcode pictures. The constructor expands compact symbol tables into strings of
 * "1" for bar and "0" for space, and the one-dimensional encoders join these into a pattern. That
 * pattern gets quiet zones, is rendered to a BMP in memory and read back into a transparent image.
 * QR codes take another path: an encoder fills a module matrix, which is both written to a PNG
 * file and painted directly into an image.
 */
#include "browser/qrcode/Barcode.h"

#include <cairo.h>

#include <cstring>

#include "browser/qrcode/QRDraw.h"
#include "browser/qrcode/QREncoder.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

namespace browser {

namespace {

// Seven modules per digit. Only this left-hand odd set is stored; the constructor derives the
// other two from it.
constexpr const char* kLeftOdd[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                      "0110001", "0101111", "0111011", "0110111", "0001011"};
// Indexed by the leading EAN-13 digit. Each character tells how one of the next six digits is
// drawn: "0" picks the odd pattern, "1" the even one.
constexpr const char* kParity[10] = {"000000", "001011", "001101", "001110", "010011",
                                     "011001", "011100", "010101", "010110", "011010"};
// Bar and space widths of the Code 128 symbols 0 to 106 (106: the stop pattern without its last bar).
constexpr const char* kCode128Widths[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "233111"};

constexpr int kCode128StartB = 104, kCode128StartC = 105, kCode128CodeB = 100, kCode128CodeC = 99;
constexpr int kCode128Stop = 106;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An ARGB32 image of pixelWidth x pixelHeight, transparent, with dark(x, y) pixels opaque black.
template <class Dark>
std::shared_ptr<platform::Image> maskImage(int width, int height, Dark dark) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards, or
    // it may work from stale contents. Rows are found through the stride, which can differ from 4
    // * width.
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) row[x] = dark(x, y) ? 0xFF000000u : 0u;
    }
    cairo_surface_mark_dirty(surface);
    auto image = platform::Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace

Barcode::Barcode() {
    for (auto left : kLeftOdd) {
        std::string odd = left, right, even;
        // The right-hand pattern is the odd one with bars and spaces swapped, and the even one is
        // that reversed. For digit 0, "0001101" gives right "1110010" and even "0100111". The push
        // order fixes the indexes getDigit uses: 0 odd, 1 even, 2 right.
        for (char c : odd) right += c == '0' ? '1' : '0';
        even.assign(right.rbegin(), right.rend());
        encoding.push_back({odd, even, right});
    }
    first.assign(std::begin(kParity), std::end(kParity));
    for (auto widths : kCode128Widths) {
        std::string pattern;
        // Widths alternate between bar and space, starting with a bar: "212222" becomes
        // "11011001100".
        for (int i = 0; widths[i] != 0; ++i)
            pattern.append(static_cast<std::size_t>(widths[i] - '0'), i % 2 == 0 ? '1' : '0');
        code128Encoding.push_back(pattern);
    }
}

std::string Barcode::temporaryQRPath() {
    return platform::FileManager::applicationSupportDirectory() + "/tmpqrcode/tmpqr.png";
}

void Barcode::setupQRCode(const std::string& text) {
    // The folder and file name are spelled out again in temporaryQRPath, so the two must change
    // together.
    std::string folder = platform::FileManager::applicationSupportDirectory() + "/tmpqrcode";
    platform::FileManager::defaultManager()->createDirectoryAtPath(folder, true);  // a failure shows in draw
    std::string path = folder + "/tmpqr.png";

    // The encoder's fixed arrays are large: keep them off the stack.
    auto encoder = std::make_unique<QREncoder>();
    // The text is passed as a C string, which ends at its first zero byte, so a text containing
    // one is refused rather than cut short. On this return the picture and the last draw answer
    // both keep their earlier values.
    if (text.empty() || std::memchr(text.data(), 0, text.size()) != nullptr ||
        !encoder->encode(QREncoder::LevelM, 0, true, -1, text.c_str(), 0)) {
        return;
    }
    QRDrawPNG writer;
    _lastDrawAnswer = writer.draw(path.c_str(), kPixelsPerModule, encoder->symbolSize, encoder->modules);
    if (_lastDrawAnswer != 0) platform::log::warn("Barcode: cannot write {} ({})", path, _lastDrawAnswer);
    writer.close();

    // The picture comes from the matrix itself, so a failed write never shows an older code.
    const int margin = 2, n = encoder->symbolSize, side = (n + 2 * margin) * kPixelsPerModule;
    // Integer division maps ten pixels to a module. With 21 modules the side is 250 px; pixels 0
    // to 19 give -2 or -1 and stay transparent, and pixel 20 is module 0. The range test comes
    // first so that isDark is asked only about modules inside the symbol.
    _qRBarcode = maskImage(side, side, [&](int x, int y) {
        int mx = x / kPixelsPerModule - margin, my = y / kPixelsPerModule - margin;
        return mx >= 0 && my >= 0 && mx < n && my < n && encoder->isDark(mx, my);
    });
}

void Barcode::setupBarcodes(const std::string& text) {
    setupQRCode(text);
    setupOneDimBarcode(text, 1);
}

void Barcode::setupOneDimBarcode(const std::string& text, int type) {
    _oneDimCode = text;
    // An empty pattern for refused text is not an early exit: the quiet zones alone make a 40 px
    // wide, fully transparent image that replaces the previous one.
    std::string pattern = type == 1 ? getDigit(text, 13) : getDigit128(text);
    platform::Data bmp = digitToBmpRenderer(addQuietZone(pattern));
    // Read the bitmap back: rows bottom-up, 3 bytes per pixel; near-white pixels become transparent.
    auto le32 = [&](int at) {
        const std::uint8_t* b = bmp.bytes() + at;
        // The top byte is shifted as unsigned because shifting it into the sign bit of an int
        // could overflow.
        return static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24));
    };
    // Offsets into the header that digitToBmpRenderer writes: width at 18, height at 22, start of
    // the pixels at 10. They must follow any change of layout there.
    const int width = le32(18), height = le32(22), offset = le32(10);
    // Same rounding to four bytes as the renderer's padding: 230 px take 690 bytes, stored as 692.
    const int rowBytes = (3 * width + 3) / 4 * 4;
    _oneDimBarcode = maskImage(width, height, [&](int x, int y) {
        const std::uint8_t* p =
            bmp.bytes() + offset + static_cast<std::ptrdiff_t>(height - 1 - y) * rowBytes + 3 * x;
        return !(p[0] >= 222 && p[1] >= 222 && p[2] >= 222);
    });
}

std::string Barcode::compute(const std::string& text, int n) const {
    if (static_cast<int>(text.size()) < n) return {};
    int sum = 0;
    // Weights run 3, 1, 3, 1 from the right. For "590123412345" the sum is 83, so the check digit
    // is 7; the outer % 10 turns a result of 10 into 0. The characters are not tested, so callers
    // must pass digits.
    for (int i = n - 1, weight = 3; i >= 0; --i, weight = 4 - weight)
        sum += charToInt(text[static_cast<std::size_t>(i)]) * weight;
    return text.substr(0, static_cast<std::size_t>(n)) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string Barcode::getDigit(const std::string& text, int type) const {
    if (type != 13 && type != 8) return {};
    if (static_cast<int>(text.size()) < type) return {};
    // The digits index the tables below, so anything else has to be turned away first. Characters
    // beyond the first 8 or 13 are ignored.
    for (int i = 0; i < type; ++i) {
        if (!isDigit(text[static_cast<std::size_t>(i)])) return {};
    }
    // The text's own last digit is encoded as the check digit, as given.
    auto d = [&](int i) { return charToInt(text[static_cast<std::size_t>(i)]); };
    std::string pattern = "101";
    if (type == 8) {
        for (int i = 0; i < 4; ++i) pattern += encoding[static_cast<std::size_t>(d(i))][0];
        pattern += "01010";
        for (int i = 4; i < 8; ++i) pattern += encoding[static_cast<std::size_t>(d(i))][2];
    } else {
        // The leading digit gets no bars of its own; it shows only in the choice of patterns for
        // the next six. A 5 selects "011001", so the second, third and sixth of them use the even
        // set. The whole pattern has 3 + 42 + 5 + 42 + 3 = 95 modules.
        const std::string& parity = first[static_cast<std::size_t>(d(0))];
        for (int i = 1; i <= 6; ++i)
            pattern += encoding[static_cast<std::size_t>(d(i))]
                               [parity[static_cast<std::size_t>(i - 1)] == '1' ? 1 : 0];
        pattern += "01010";
        for (int i = 7; i <= 12; ++i) pattern += encoding[static_cast<std::size_t>(d(i))][2];
    }
    pattern += "101";
    return pattern;
}

std::string Barcode::getDigit128(const std::string& text) const {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return {};
    }
    const std::size_t length = text.size();
    auto digitAt = [&](std::size_t i) { return i < length && isDigit(text[i]); };
    // Set C packs two digits into a symbol. It is chosen at the start for exactly two digits, or
    // when the first three characters are digits: "12" and "123" start in C, "1" and "12A" in B.
    bool setC = length > 1 && digitAt(0) && (length < 2 || digitAt(1)) && (length < 3 || digitAt(2));
    int sum = setC ? kCode128StartC : kCode128StartB;
    std::string pattern = code128Encoding[static_cast<std::size_t>(sum)];
    int k = 0;
    // The start symbol enters the checksum once; each later symbol, code switches included, is
    // multiplied by its position from 1. "123" gives 105 + 12*1 + 100*2 + 19*3 = 374, and 374 %
    // 103 = 65.
    auto put = [&](int value) {
        pattern += code128Encoding[static_cast<std::size_t>(value)];
        ++k;
        sum += value * k;
    };
    std::size_t i = 0;
    while (i < length) {
        if (!setC) {
            std::size_t run = 0;
            while (digitAt(i + run)) ++run;
            // A switch costs a symbol, so in set B only a run of six or more digits triggers it.
            if (run >= 6) {
                put(kCode128CodeC);
                setC = true;
            }
        }
        if (setC) {
            if (digitAt(i) && digitAt(i + 1)) {
                put((text[i] - '0') * 10 + (text[i + 1] - '0'));
                i += 2;
                continue;
            }
            // No digit pair is left here, so the encoder returns to set B and falls through to
            // write the current character there. At most one digit can remain, so the run test
            // cannot switch straight back.
            put(kCode128CodeB);
            setC = false;
        }
        // Set B values start at the space: ' ' is 0 and '~' is 94, which is why the input was
        // limited to that range.
        put(text[i] - 32);
        ++i;
    }
    pattern += code128Encoding[static_cast<std::size_t>(sum % 103)];
    pattern += code128Encoding[kCode128Stop];
    // Completes the stop pattern with its closing two-module bar, making it 13 modules long.
    pattern += "11";
    return pattern;
}

std::string Barcode::addQuietZone(const std::string& pattern) {
    return "0000000000" + pattern + "0000000000";
}

platform::Data Barcode::digitToBmpRenderer(const std::string& pattern) {
    const std::uint32_t width = static_cast<std::uint32_t>(kBarModuleWidth * pattern.size());
    // BMP rows must fill whole groups of four bytes; the outer % 4 turns a padding of 4 into 0.
    const std::uint32_t pad = (4 - (3 * width) % 4) % 4;
    const std::uint32_t imageSize = (3 * width + pad) * kBarHeight;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(54 + imageSize);
    auto u16 = [&](std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // The 14-byte file header and the 40-byte info header, 54 bytes together. Fields must stay in
    // this order, low byte first.
    bytes.push_back('B');
    bytes.push_back('M');
    u32(54 + imageSize);
    u32(0);
    u32(54);
    u32(40);
    u32(width);
    u32(kBarHeight);
    u16(1);
    u16(24);
    u32(0);
    u32(imageSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    std::vector<std::uint8_t> row;
    for (char c : pattern) row.insert(row.end(), 3 * kBarModuleWidth, c == '0' ? 0xFF : 0x00);
    row.insert(row.end(), pad, 0);
    // Every row is the same, so the bottom-up order of the format makes no difference to the bars.
    for (int y = 0; y < kBarHeight; ++y) bytes.insert(bytes.end(), row.begin(), row.end());
    return platform::Data(std::move(bytes));
}

}  // namespace browser
