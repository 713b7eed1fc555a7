// The QR encoder against libqrencode module for module, its version and capacity boundaries, its
// segmentation and terminator rules, and its mask penalty on small hand-made matrices.
#include <gtest/gtest.h>
#include <qrencode.h>

#include <memory>
#include <string>

#include "browser/qrcode/QREncoder.h"

using browser::QREncoder;

namespace {

std::unique_ptr<QREncoder> makeEncoder() { return std::make_unique<QREncoder>(); }

// The mask libqrencode chose, read from the format bits beside the top-left finder.
int maskOf(const QRcode* code) {
    auto dark = [&](int x, int y) { return (code->data[y * code->width + x] & 1) != 0; };
    int bits = 0;
    for (int i = 0; i <= 5; ++i) bits |= dark(8, i) << i;
    bits |= dark(8, 7) << 6;
    bits |= dark(8, 8) << 7;
    bits |= dark(7, 8) << 8;
    for (int i = 9; i < 15; ++i) bits |= dark(14 - i, 8) << i;
    return ((bits ^ 0x5412) >> 10) & 7;
}

struct OracleCase {
    QRencodeMode mode;
    std::string text;
    int version;
};

TEST(QREncoder, MatchesLibqrencodeForSingleModeTexts) {
    const OracleCase cases[] = {
        {QR_MODE_NUM, "01234567", 1},
        {QR_MODE_AN, "HELLO WORLD", 1},
        {QR_MODE_8, "hello, world!", 1},
        {QR_MODE_NUM, std::string(150, '7'), 7},
        {QR_MODE_AN, std::string(120, 'Q'), 7},
        {QR_MODE_8, std::string(100, 'k'), 7},
        {QR_MODE_8, std::string(200, 'z'), 10},
        {QR_MODE_AN, std::string(900, 'A'), 27},
        {QR_MODE_NUM, std::string(5000, '3'), 40},
        {QR_MODE_8, std::string(2000, 'x'), 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.text.size()));
        QRinput* input = QRinput_new2(c.version, QR_ECLEVEL_M);
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(QRinput_append(input, c.mode, static_cast<int>(c.text.size()),
                                 reinterpret_cast<const unsigned char*>(c.text.data())),
                  0);
        QRcode* code = QRcode_encodeInput(input);
        QRinput_free(input);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->version, c.version);

        auto ours = makeEncoder();
        ASSERT_TRUE(ours->encode(QREncoder::LevelM, code->version, false, maskOf(code), c.text.data(),
                                 static_cast<int>(c.text.size())));
        EXPECT_EQ(ours->blockCount, 1);
        ASSERT_EQ(ours->symbolSize, code->width);
        int differing = 0;
        for (int y = 0; y < code->width; ++y) {
            for (int x = 0; x < code->width; ++x) {
                differing += ours->isDark(x, y) != ((code->data[y * code->width + x] & 1) != 0);
            }
        }
        EXPECT_EQ(differing, 0);
        QRcode_free(code);
    }
}

TEST(QREncoder, VersionAndCapacityBoundaries) {
    auto e = makeEncoder();
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 0, true, -1, "12345", 0));
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->symbolSize, 21);
    EXPECT_EQ(e->blockCount, 1);
    EXPECT_EQ(e->blockModes[0], QREncoder::ModeNumeric);
    // 31 data bits, then the 4-bit terminator; padding starts at byte 5 with 0xEC.
    EXPECT_EQ(e->dataBitCount, 35);
    EXPECT_EQ(e->dataCodewords[5], 0xEC);
    EXPECT_EQ(e->dataCodewords[6], 0x11);
    EXPECT_EQ(e->dataCodewords[15], 0xEC);

    std::string digits(5596, '9');
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 0, true, -1, digits.c_str(), 0));
    EXPECT_EQ(e->version, 40);
    EXPECT_EQ((e->dataBitCount + 7) / 8, 2334);
    EXPECT_EQ(QREncoder::dataCodewordsFor(40, QREncoder::LevelM), 2334);
    digits += '9';
    EXPECT_FALSE(e->encode(QREncoder::LevelM, 0, true, -1, digits.c_str(), 0));

    // Version 2-M holds 63 digits: 64 need version 3.
    std::string sixtyFour(64, '1');
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 0, true, -1, sixtyFour.c_str(), 0));
    EXPECT_EQ(e->version, 3);
    EXPECT_FALSE(e->encode(QREncoder::LevelM, 2, false, -1, sixtyFour.c_str(), 0));
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 2, true, -1, sixtyFour.c_str(), 0));
    EXPECT_EQ(e->version, 3);
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 5, false, -1, sixtyFour.c_str(), 0));
    EXPECT_EQ(e->version, 5);

    EXPECT_FALSE(e->encode(QREncoder::LevelM, 0, true, -1, "", 0));
    EXPECT_FALSE(e->encode(QREncoder::LevelM, 41, true, -1, "1", 0));
    EXPECT_FALSE(e->encode(QREncoder::LevelM, 0, true, 8, "1", 0));
}

TEST(QREncoder, TerminatorShortenedOrLeftOutWhenTheSymbolIsFull) {
    auto e = makeEncoder();
    // Version 1-M holds 128 data bits. 14 bytes: 4 + 8 + 112 = 124 bits, room for the full terminator.
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 1, false, 0, "abcdefghijklmn", 0));
    EXPECT_EQ(e->dataBitCount, 128);
    EXPECT_EQ(e->dataCodewords[15], static_cast<std::uint8_t>('n' << 4));  // no pad byte left
    // 33 digits: 4 + 10 + 110 = 124 bits, terminator of 4 -> full. 34 digits: 4 + 10 + 114 = 128, none.
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 1, false, 0, std::string(34, '0').c_str(), 0));
    EXPECT_EQ(e->dataBitCount, 128);
    // 26 alphanumerics at 1-M: 4 + 9 + 143 = 156 bits do not fit; 20: 4 + 9 + 110 = 123, terminator 4, one
    // pad.
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 1, false, 0, "ABCDEFGHIJKLMNOPQRST", 0));
    EXPECT_EQ(e->dataBitCount, 127);
    EXPECT_EQ(e->dataCodewords[15] & 0x01, 0);
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 1, false, 0, "ABCDEFGHIJKLMNOPQ", 0));
    EXPECT_EQ(e->dataBitCount, 4 + 9 + 88 + 6 + 4);
    EXPECT_EQ(e->dataCodewords[14], 0xEC);
    EXPECT_EQ(e->dataCodewords[15], 0x11);
}

struct SegmentCase {
    const char* text;
    std::vector<std::pair<int, int>> blocks;  // mode, bytes
};

TEST(QREncoder, SegmentationMergesWhereItSavesBits) {
    const SegmentCase cases[] = {
        // Letters then a short digit run: one alphanumeric block.
        {"ABCDEF12", {{QREncoder::ModeAlphanumeric, 8}}},
        // A long digit run stays numeric.
        {"AB123456789012", {{QREncoder::ModeAlphanumeric, 2}, {QREncoder::ModeNumeric, 12}}},
        // Lower-case with a few digits: one byte block.
        {"www.example.com/a1", {{QREncoder::ModeByte, 18}}},
        {"0123456789", {{QREncoder::ModeNumeric, 10}}},
        // A lone letter between bytes and digits joins the byte block in front, or behind.
        {"aA111", {{QREncoder::ModeByte, 2}, {QREncoder::ModeNumeric, 3}}},
        {"111Az", {{QREncoder::ModeNumeric, 3}, {QREncoder::ModeByte, 2}}},
        // Byte blocks on both sides take in the short runs between them.
        {"a1111111Az", {{QREncoder::ModeByte, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto e = makeEncoder();
        ASSERT_TRUE(e->encode(QREncoder::LevelM, 0, true, -1, c.text, 0));
        ASSERT_EQ(e->blockCount, static_cast<int>(c.blocks.size()));
        for (int i = 0; i < e->blockCount; ++i) {
            EXPECT_EQ(e->blockModes[i], c.blocks[static_cast<std::size_t>(i)].first);
            EXPECT_EQ(e->blockLengths[i], c.blocks[static_cast<std::size_t>(i)].second);
        }
    }
}

TEST(QREncoder, UTF8TextIsByteModeUnlessTheCallerSaysShiftJis) {
    const std::string chinese = "二维码信息";  // lead bytes 0xE4/0xE7/0xE7 look like Shift-JIS Kanji pairs
    auto e = makeEncoder();
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 0, true, -1, chinese.c_str(), 0));
    ASSERT_EQ(e->blockCount, 1);
    EXPECT_EQ(e->blockModes[0], QREncoder::ModeByte);
    // Shift-JIS "点茗" (0x935F, 0xE4AA): two Kanji characters.
    const char sjis[] = "\x93\x5F\xE4\xAA";
    ASSERT_TRUE(e->encode(QREncoder::LevelM, 0, true, -1, sjis, 4, true));
    ASSERT_EQ(e->blockCount, 1);
    EXPECT_EQ(e->blockModes[0], QREncoder::ModeKanji);
    EXPECT_EQ(e->dataBitCount, 4 + 8 + 26 + 4);
    // The standard's examples: 0x935F -> 0xD9F, 0xE4AA -> 0x1AAA (after mode and count, 13 bits each).
    auto bits = [&](int from, int count) {
        unsigned v = 0;
        for (int i = from; i < from + count; ++i)
            v = (v << 1) | ((e->dataCodewords[i / 8] >> (7 - i % 8)) & 1);
        return v;
    };
    EXPECT_EQ(bits(12, 13), 0xD9Fu);
    EXPECT_EQ(bits(25, 13), 0x1AAAu);
}

TEST(QREncoder, AutomaticMaskHasTheLowestPenaltyAndTheLowerNumberOnATie) {
    struct Case {
        const char* text;
        bool tie;  // the lowest score comes with two masks
    };
    const Case cases[] = {
        {"http://e.com/18", true},   // masks 2 and 3
        {"http://e.com/354", true},  // masks 0 and 1
        {"12345", false},
        {"HELLO WORLD", false},
        {"http://www.example.com/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto automatic = makeEncoder();
        ASSERT_TRUE(automatic->encode(QREncoder::LevelM, 0, true, -1, c.text, 0));
        int best = -1, bestScore = 0, ties = 0;
        for (int m = 0; m < 8; ++m) {
            auto fixed = makeEncoder();
            ASSERT_TRUE(fixed->encode(QREncoder::LevelM, automatic->version, false, m, c.text, 0));
            const int score = fixed->scorePenalty();
            if (best >= 0 && score == bestScore) ++ties;
            if (best < 0 || score < bestScore) {
                best = m;
                bestScore = score;
                ties = 0;
            }
        }
        EXPECT_EQ(automatic->mask, best);
        EXPECT_EQ(ties > 0, c.tie);
    }
}

// Fills an n x n matrix from rows of '#' (dark) and '.' (light).
void fill(QREncoder& e, const std::vector<std::string>& rows) {
    e.symbolSize = static_cast<int>(rows.size());
    for (int y = 0; y < e.symbolSize; ++y) {
        for (int x = 0; x < e.symbolSize; ++x) {
            e.modules[x * QREncoder::kMaxSymbolSize + y] =
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? 1 : 0;
        }
    }
}

TEST(QREncoder, PenaltyRules) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int score;
    };
    const Case cases[] = {
        {"checkerboard: nothing", {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"}, 0},
        // A run of 6 in row 0 (3 + 1); 15 light of 36 is 41 % (10).
        {"run", {"######", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"}, 14},
        // One dark 2 x 2 square (3); 16 light of 36 is 44 % (10).
        {"block", {"###.#.", "##.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"}, 13},
        // Runs 84, blocks 252, balance 90, and one finder-like row with light before it: 40.
        {"finder",
         {"...........", "...........", "...........", "...........", "...........", "..#.###.#..",
          "...........", "...........", "...........", "...........", "..........."},
         556},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = makeEncoder();
        fill(*e, c.rows);
        EXPECT_EQ(e->scorePenalty(), c.score);
    }
}

}  // namespace
