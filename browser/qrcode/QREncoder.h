#pragma once
// A QR Code model 2 encoder (ISO/IEC 18004): segments a byte string into numeric, alphanumeric, byte and
// (for Shift-JIS input) Kanji blocks, picks the smallest version that holds it, adds terminator, padding
// and Reed-Solomon codewords, places them, chooses the mask with the lowest penalty and writes the format
// and version information. Everything lives in fixed arrays sized for version 40: encoding allocates
// nothing.
#include <cstdint>

namespace browser {

class QREncoder {
public:
    static constexpr int kMaxSymbolSize = 177;
    static constexpr int kMaxDataCodewords = 2956;
    static constexpr int kMaxCodewords = 3706;

    enum Mode { ModeNumeric = 0, ModeAlphanumeric = 1, ModeByte = 2, ModeKanji = 3 };
    enum Level { LevelL = 0, LevelM = 1, LevelQ = 2, LevelH = 3 };

    // Encodes length bytes (length <= 0: the bytes end with a NUL). requestedVersion 0 lets the encoder
    // choose; autoExtend allows a larger version than the requested one; mask -1 picks the best mask.
    // Kanji pairs are read only when shiftJis says the bytes are Shift-JIS (UTF-8 text is byte mode).
    // False (and no valid symbol) for an empty or too long text, a bad level, version or mask, or a
    // requested version too small without autoExtend.
    bool encode(int level, int requestedVersion, bool autoExtend, int mask, const char* bytes, int length,
                bool shiftJis = false);

    // The steps of encode, public for tests.
    int chooseVersion(int requestedVersion, const std::uint8_t* bytes, int length);
    bool segmentText(const std::uint8_t* bytes, int length, int group);
    int appendBits(int position, unsigned value, int count);
    void buildMatrix();
    int scorePenalty() const;

    // Bit length of a block of n source bytes in a mode, for a version group (0: 1-9, 1: 10-26, 2: 27-40).
    static int bitLength(int mode, int n, int group);
    static int countLength(int mode, int group);
    static int dataCodewordsFor(int version, int level);
    static int totalCodewordsFor(int version);

    // Dark module at column x, row y (after a successful encode).
    bool isDark(int x, int y) const { return modules[x * kMaxSymbolSize + y] != 0; }

    int level = LevelM;
    int version = 0;
    int mask = -1;
    int symbolSize = 0;
    // Column-major: modules[x * 177 + y], 1 dark and 0 light once built.
    std::uint8_t modules[kMaxSymbolSize * kMaxSymbolSize] = {};
    int dataBitCount = 0;
    std::uint8_t dataCodewords[kMaxDataCodewords] = {};
    int blockCount = 0;
    std::uint8_t blockModes[kMaxDataCodewords] = {};
    int blockLengths[kMaxDataCodewords] = {};
    int allCodewordCount = 0;
    std::uint8_t allCodewords[kMaxCodewords] = {};
    std::uint8_t rsWork[153] = {};

private:
    int blockBits(int k, int group) const { return bitLength(blockModes[k], blockLengths[k], group); }
    void absorb(int into, int from);  // block `into` takes the bytes of block `from`, which is removed
    void mergeAlphanumeric(int group);
    void mergeBytes(int group);
    bool writeBlocks(const std::uint8_t* bytes, int group);
    void makeCodewords();
    void placeFunctionPatterns();
    void placeCodewords();
    void applyMask(int m);
    void writeFormat(int m);
    bool _shiftJis = false;
};

}  // namespace browser
