/*
 * Turns text into a finished QR module matrix. encode picks a version through chooseVersion, which
 * splits the text into mode blocks and writes their bits, then pads the data, has makeCodewords
 * add error correction and has buildMatrix lay out and mask the symbol. The steps share the
 * object's arrays and counters, so they must run in that order: the matrix needs the codewords,
 * and the codewords need the version, level and padded data. A failed encode leaves symbolSize at
 * 0.
 */
#include "browser/qrcode/QREncoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace browser {

namespace {

// The stride of the matrix: module (x, y) is at x * N + y for every version, so smaller symbols
// use only the start of each column.
constexpr int N = QREncoder::kMaxSymbolSize;

// Module values while the matrix is built.
constexpr std::uint8_t kFunction = 0x20;
// Function modules carry 0x20, and 0x10 as well when dark. The 0x20 flag is what keeps data
// placement and masking off them.
constexpr std::uint8_t kFunctionDark = 0x30;
// The bit before masking. It is kept apart from the masked result so that one mask after another
// can be tried without undoing the last.
constexpr std::uint8_t kDataBit = 0x02;
constexpr std::uint8_t kMaskedBit = 0x01;
// Dark means 0x10 on a function module or 0x01 on a masked data module; the unmasked bit 0x02 does
// not count.
constexpr std::uint8_t kDarkBits = 0x11;

// Error-correction codewords per block and number of blocks, by level (L, M, Q, H) and version.
constexpr std::int8_t kEccPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
// Versions start at 1, so column 0 in both tables is a filler that must not be used.
constexpr std::int8_t kBlockCount[4][41] = {
    {-1, 1, 1, 1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7, 8,
     8,  9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 80},
};

// Format information level bits for L, M, Q, H.
constexpr int kLevelFormatBits[4] = {1, 0, 3, 2};

// Arithmetic in the field of 256 elements used by Reed-Solomon codes, where multiplying means
// adding logarithms. The powers are repeated past 254 so that a sum of two logarithms, at most
// 508, indexes exp without a remainder step. For example 0x80 * 2 adds 7 and 1, and exp[8] is
// 0x1D.
struct GaloisField {
    std::array<std::uint8_t, 512> exp{};
    std::array<int, 256> log{};
    constexpr GaloisField() {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = static_cast<std::uint8_t>(x);
            log[x] = i;
            x <<= 1;
            if (x & 0x100) x ^= 0x11D;
        }
        for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
    }
    constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b) const {
        // Zero has no logarithm, so it is answered before the tables are read.
        return (a == 0 || b == 0) ? 0 : exp[log[a] + log[b]];
    }
};
constexpr GaloisField kGF;

// Answers 0 to 44, or -1 for a character outside the alphanumeric set. Lower case letters are
// outside it and therefore end up in byte mode.
int alnumValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    switch (c) {
        case ' ':
            return 36;
        case '$':
            return 37;
        case '%':
            return 38;
        case '*':
            return 39;
        case '+':
            return 40;
        case '-':
            return 41;
        case '.':
            return 42;
        case '/':
            return 43;
        case ':':
            return 44;
        default:
            return -1;
    }
}

// Accepts the Shift JIS pairs that Kanji mode can carry. The upper limits on the second byte end
// the two ranges at 0x9FFC and 0xEBBF, the bounds the packing in writeBlocks relies on.
bool isKanjiPair(std::uint8_t b, std::uint8_t b2) {
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEB))) return false;
    if (b2 < 0x40) return false;
    if (b == 0x9F && b2 > 0xFC) return false;
    if (b == 0xEB && b2 >= 0xC0) return false;
    return true;
}

// The character count fields change width at versions 10 and 27, so a bit stream is valid within
// one of these three groups only.
int groupOfVersion(int version) { return version <= 9 ? 0 : (version <= 26 ? 1 : 2); }
constexpr int kGroupFirst[3] = {1, 10, 27};
constexpr int kGroupLast[3] = {9, 26, 40};

// Alignment pattern centre coordinates of a version; answers their count.
int alignmentPositions(int version, int* out) {
    if (version == 1) return 0;
    int count = version / 7 + 2;
    // Positions are filled from the far edge backwards with an even step, leaving any irregular
    // gap next to 6. Version 7 has 3 positions, step 16 and size 45, giving 6, 22, 38. Version 32
    // is an exception to the formula, which would give 28.
    int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
    int size = version * 4 + 17;
    out[0] = 6;
    for (int i = count - 1, pos = size - 7; i >= 1; --i, pos -= step) out[i] = pos;
    return count;
}

}  // namespace

// The mode value is a row index here and a shift in writeBlocks, so the modes' numbering has to
// suit both.
int QREncoder::countLength(int mode, int group) {
    static constexpr int kLengths[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
    return kLengths[mode][group];
}

// Full cost of a block: 4 mode bits, the count field and the payload. Eight digits in the first
// group take 4 + 10 + 20 + 7 = 41 bits. n is in bytes for Kanji too, two per character, so blocks
// can change mode without their length being recounted.
int QREncoder::bitLength(int mode, int n, int group) {
    int c = countLength(mode, group);
    switch (mode) {
        case ModeNumeric: {
            static constexpr int kTail[3] = {0, 4, 7};
            return 4 + c + 10 * (n / 3) + kTail[n % 3];
        }
        case ModeAlphanumeric:
            return 4 + c + 11 * (n / 2) + 6 * (n % 2);
        case ModeByte:
            return 4 + c + 8 * n;
        default:
            return 4 + c + 13 * (n / 2);
    }
}

// Counts the modules left after the function patterns, then divides by 8. Version 1 has 208, or 26
// codewords; version 2 has 384 - 25 = 359, or 44 codewords with 7 modules left over. From version
// 7 on, the two version areas take another 36.
int QREncoder::totalCodewordsFor(int version) {
    int modules = (16 * version + 128) * version + 64;
    if (version >= 2) {
        int align = version / 7 + 2;
        modules -= (25 * align - 10) * align - 55;
        if (version >= 7) modules -= 36;
    }
    return modules / 8;
}

int QREncoder::dataCodewordsFor(int version, int level) {
    // For version 1 at level L this is 26 - 7 * 1 = 19.
    return totalCodewordsFor(version) - kEccPerBlock[level][version] * kBlockCount[level][version];
}

// Writes the highest bit first and answers the next position, or -1 when the buffer is full; a -1
// passed in comes back out, so callers can check once at the end. Bits are only ever set, which
// requires a zeroed buffer. Value 5 in 4 bits at position 6 sets 0x01 in the first byte and 0x40
// in the second.
int QREncoder::appendBits(int position, unsigned value, int count) {
    if (position == -1 || position + count > kMaxDataCodewords * 8) return -1;
    for (int i = count - 1; i >= 0; --i, ++position) {
        if ((value >> i) & 1)
            dataCodewords[position >> 3] |= static_cast<std::uint8_t>(0x80 >> (position & 7));
    }
    return position;
}

// Adds one block's length to its neighbour, which keeps its mode, and closes the gap. The two must
// be adjacent: blocks store no text offset, so writeBlocks finds their bytes by summing lengths.
// Blocks after the removed one move down by one index.
void QREncoder::absorb(int into, int from) {
    blockLengths[into] += blockLengths[from];
    std::memmove(blockModes + from, blockModes + from + 1, static_cast<std::size_t>(blockCount - from - 1));
    std::memmove(blockLengths + from, blockLengths + from + 1,
                 static_cast<std::size_t>(blockCount - from - 1) * sizeof(int));
    --blockCount;
}

// Joins neighbouring numeric and alphanumeric blocks where that saves bits. For "A1" in the first
// group, separate blocks cost 19 + 18 = 37 bits and one alphanumeric block 24. A merge leaves k in
// place so the new neighbours are compared next, and since it also removes a block, the loop ends.
void QREncoder::mergeAlphanumeric(int group) {
    int k = 0;
    while (k < blockCount - 1) {
        int m0 = blockModes[k], m1 = blockModes[k + 1];
        bool mixed =
            (m0 == ModeNumeric && m1 == ModeAlphanumeric) || (m0 == ModeAlphanumeric && m1 == ModeNumeric);
        int a = bitLength(ModeAlphanumeric, blockLengths[k] + blockLengths[k + 1], group);
        if (!mixed || blockBits(k, group) + blockBits(k + 1, group) <= a) {
            ++k;
            continue;
        }
        // Alternative to joining the pair: give the first block to a byte block before it. A value
        // of 0 marks this choice as absent or dearer; a real cost is never 0.
        int front = 0;
        if (k >= 1 && blockModes[k - 1] == ModeByte) {
            front =
                bitLength(ModeByte, blockLengths[k - 1] + blockLengths[k], group) + blockBits(k + 1, group);
            if (front > a + blockBits(k - 1, group)) front = 0;
        }
        // The mirror case, giving the second block to a byte block behind it.
        int behind = 0;
        if (k < blockCount - 2 && blockModes[k + 2] == ModeByte) {
            behind =
                blockBits(k, group) + bitLength(ModeByte, blockLengths[k + 1] + blockLengths[k + 2], group);
            if (behind > a + blockBits(k + 2, group)) behind = 0;
        }
        // The cheaper alternative wins, and on equal cost the one behind does.
        if (front != 0 && (behind == 0 || front < behind)) {
            absorb(k - 1, k);
        } else if (behind != 0) {
            blockModes[k + 1] = ModeByte;
            absorb(k + 1, k + 2);
        } else {
            // The following block is absorbed first, while k still points at the pair. Taking in
            // both alphanumeric neighbours keeps adjacent blocks in different modes.
            if (k + 2 < blockCount && blockModes[k + 2] == ModeAlphanumeric) absorb(k + 1, k + 2);
            blockModes[k] = ModeAlphanumeric;
            absorb(k, k + 1);
            if (k >= 1 && blockModes[k - 1] == ModeAlphanumeric) absorb(k - 1, k);
        }
    }
}

// Turns pairs of blocks into byte mode where that is cheaper. Two digits followed by one byte cost
// 21 + 20 = 41 bits apart but 36 as three bytes in the first group; with three digits both ways
// cost 44 and the pair stays apart.
void QREncoder::mergeBytes(int group) {
    int header = 4 + countLength(ModeByte, group);
    int k = 0;
    while (k < blockCount - 1) {
        int s = blockBits(k, group) + blockBits(k + 1, group);
        int d = bitLength(ModeByte, blockLengths[k] + blockLengths[k + 1], group);
        // Joining a byte neighbour as well saves a header, so it is taken off the merged cost,
        // once for each side.
        if (k >= 1 && blockModes[k - 1] == ModeByte) d -= header;
        if (k + 2 < blockCount && blockModes[k + 2] == ModeByte) d -= header;
        if (s <= d) {
            ++k;
            continue;
        }
        if (k >= 1 && blockModes[k - 1] == ModeByte) {
            absorb(k - 1, k);
            --k;
        }
        if (k + 2 < blockCount && blockModes[k + 2] == ModeByte) absorb(k + 1, k + 2);
        blockModes[k] = ModeByte;
        absorb(k, k + 1);
        // Steps back so that the enlarged block is compared with the one before it.
        if (k >= 1) --k;
    }
}

// Writes the blocks in text order, moving through the text by their lengths. Overflow shows as a
// position of -1, which stops the loop, is left in dataBitCount and makes the answer false.
bool QREncoder::writeBlocks(const std::uint8_t* bytes, int group) {
    int p = 0;
    const std::uint8_t* s = bytes;
    for (int b = 0; b < blockCount && p != -1; ++b) {
        int mode = blockModes[b], n = blockLengths[b];
        p = appendBits(p, 1u << mode, 4);
        switch (mode) {
            case ModeNumeric:
                p = appendBits(p, static_cast<unsigned>(n), countLength(mode, group));
                for (int i = 0; i < n; i += 3) {
                    // Three digits share 10 bits; a remainder of two takes 7 and of one takes 4,
                    // matching bitLength.
                    int take = n - i >= 3 ? 3 : n - i;
                    unsigned v = 0;
                    for (int j = 0; j < take; ++j) v = v * 10 + (s[i + j] - '0');
                    p = appendBits(p, v, take == 3 ? 10 : (take == 2 ? 7 : 4));
                }
                break;
            case ModeAlphanumeric:
                p = appendBits(p, static_cast<unsigned>(n), countLength(mode, group));
                for (int i = 0; i < n; i += 2) {
                    // A pair is at most 45 * 44 + 44 = 2024, which fits in 11 bits.
                    if (i + 1 < n)
                        p = appendBits(p, static_cast<unsigned>(45 * alnumValue(s[i]) + alnumValue(s[i + 1])),
                                       11);
                    else
                        p = appendBits(p, static_cast<unsigned>(alnumValue(s[i])), 6);
                }
                break;
            case ModeByte:
                p = appendBits(p, static_cast<unsigned>(n), countLength(mode, group));
                for (int i = 0; i < n; ++i) p = appendBits(p, s[i], 8);
                break;
            default:
                // The count field holds characters, hence half the byte length.
                p = appendBits(p, static_cast<unsigned>(n / 2), countLength(mode, group));
                for (int i = 0; i + 1 < n; i += 2) {
                    unsigned w = (static_cast<unsigned>(s[i]) << 8) | s[i + 1];
                    // Closes the gap between the two Shift JIS ranges, then packs the pair in base
                    // 0xC0. For 0x935F the difference is 0x121F, and 0x12 * 0xC0 + 0x1F gives
                    // 0xD9F.
                    w -= (w - 0x8140 < 0x1EBD) ? 0x8140 : 0xC140;
                    p = appendBits(p, ((w >> 8) * 0xC0) + (w & 0xFF), 13);
                }
                break;
        }
        s += n;
    }
    dataBitCount = p;
    return p != -1;
}

// Classifies the text into runs of one mode, merges them and writes the bits for one version
// group. It may run again for a later group, so it first clears the buffer, because appendBits
// cannot turn old bits off.
bool QREncoder::segmentText(const std::uint8_t* bytes, int length, int group) {
    std::memset(dataCodewords, 0, sizeof dataCodewords);
    blockCount = 0;
    for (int i = 0; i < length;) {
        int mode, width = 1;
        if (_shiftJis && i + 1 < length && isKanjiPair(bytes[i], bytes[i + 1])) {
            mode = ModeKanji;
            // Skipping both bytes matters: the second byte of a pair may equal an ASCII letter and
            // would otherwise start a block of its own.
            width = 2;
        } else if (bytes[i] >= '0' && bytes[i] <= '9') {
            mode = ModeNumeric;
        } else if (alnumValue(bytes[i]) >= 0) {
            mode = ModeAlphanumeric;
        } else {
            mode = ModeByte;
        }
        if (blockCount > 0 && blockModes[blockCount - 1] == mode) {
            blockLengths[blockCount - 1] += width;
        } else {
            if (blockCount == kMaxDataCodewords) return false;  // more blocks than any symbol holds
            blockModes[blockCount] = static_cast<std::uint8_t>(mode);
            blockLengths[blockCount] = width;
            ++blockCount;
        }
        i += width;
    }
    mergeAlphanumeric(group);
    mergeBytes(group);
    return writeBlocks(bytes, group);
}

// Answers the smallest fitting version, starting from the first version of the requested one's
// group, or 0 when none fits. The answer can therefore be below the request: a request for 15
// searches from 10. The bit stream of the successful group stays in dataCodewords for encode.
int QREncoder::chooseVersion(int requestedVersion, const std::uint8_t* bytes, int length) {
    for (int group = groupOfVersion(requestedVersion <= 0 ? 1 : requestedVersion); group < 3; ++group) {
        if (!segmentText(bytes, length, group)) continue;
        // Bits are rounded up to whole codewords before comparing.
        int needed = (dataBitCount + 7) / 8;
        for (int v = kGroupFirst[group]; v <= kGroupLast[group]; ++v) {
            if (dataCodewordsFor(v, level) >= needed) return v;
        }
    }
    return 0;
}

bool QREncoder::encode(int level_, int requestedVersion, bool autoExtend, int mask_, const char* text,
                       int length, bool shiftJis) {
    // Cleared before the checks so that a refused call does not leave the previous symbol's size
    // behind.
    symbolSize = 0;
    if (level_ < LevelL || level_ > LevelH || requestedVersion < 0 || requestedVersion > 40 || mask_ < -1 ||
        mask_ > 7 || text == nullptr)
        return false;
    level = level_;
    mask = mask_;
    _shiftJis = shiftJis;
    // Zero or a negative length means a null-terminated text; text with embedded zero bytes needs
    // its length given.
    if (length <= 0) length = static_cast<int>(std::strlen(text));
    if (length == 0) return false;
    auto bytes = reinterpret_cast<const std::uint8_t*>(text);

    int fitting = chooseVersion(requestedVersion, bytes, length);
    if (fitting == 0) return false;
    if (requestedVersion == 0) {
        // A request at or above the fitting version lies in the same group, so the stream's count
        // fields still have the right width. A smaller request is raised to the fitting version
        // only when autoExtend allows it.
        version = fitting;
    } else if (requestedVersion >= fitting) {
        version = requestedVersion;
    } else if (autoExtend) {
        version = fitting;
    } else {
        return false;
    }

    int capacity = dataCodewordsFor(version, level);
    // Up to four zero bits end the data, fewer when less room is left. The rest of a started byte
    // is already zero. At version 1, level L, 24 data bits become 28, so the alternating pad bytes
    // fill codewords 4 to 18.
    int terminator = 8 * capacity - dataBitCount;
    if (terminator > 4) terminator = 4;
    if (terminator > 0) dataBitCount = appendBits(dataBitCount, 0, terminator);
    for (int i = (dataBitCount + 7) / 8, pad = 0; i < capacity; ++i, pad ^= 1) {
        dataCodewords[i] = pad ? 0x11 : 0xEC;
    }
    makeCodewords();
    symbolSize = 4 * version + 17;
    buildMatrix();
    return true;
}

// Splits the data into blocks, computes the check codewords of each and interleaves the result.
// Version 5 at level Q has 134 codewords in 4 blocks with 18 check codewords each: two blocks hold
// 15 data codewords and two hold 16, 62 in all.
void QREncoder::makeCodewords() {
    allCodewordCount = totalCodewordsFor(version);
    int blocks = kBlockCount[level][version];
    int ecc = kEccPerBlock[level][version];
    int shortBlocks = blocks - allCodewordCount % blocks;
    int shortData = allCodewordCount / blocks - ecc;
    int dataTotal = dataCodewordsFor(version, level);

    // Generator polynomial of degree ecc, coefficients highest first without the leading 1.
    std::uint8_t gen[68] = {};
    // Starts as the polynomial 1 and is multiplied by one linear factor per round, the roots being
    // successive powers of 2. The ascending inner loop reads gen[j + 1] before it is changed.
    gen[ecc - 1] = 1;
    std::uint8_t root = 1;
    for (int i = 0; i < ecc; ++i) {
        for (int j = 0; j < ecc; ++j) {
            gen[j] = kGF.mul(gen[j], root);
            if (j + 1 < ecc) gen[j] ^= gen[j + 1];
        }
        root = kGF.mul(root, 0x02);
    }

    const std::uint8_t* data = dataCodewords;
    for (int b = 0; b < blocks; ++b) {
        int len = shortData + (b >= shortBlocks ? 1 : 0);
        for (int j = 0; j < len; ++j) {
            // Codewords are taken from the blocks in turn. The extra codeword of the longer blocks
            // follows all shared positions: in the version 5 example, blocks 2 and 3 put theirs at
            // 60 and 61.
            int at = j < shortData ? j * blocks + b : shortData * blocks + (b - shortBlocks);
            allCodewords[at] = data[j];
        }
        std::memset(rsWork, 0, sizeof rsWork);
        for (int j = 0; j < len; ++j) {
            // One step of polynomial division; after the last data codeword, rsWork holds the
            // remainder, which is the block's error correction.
            std::uint8_t factor = data[j] ^ rsWork[0];
            std::memmove(rsWork, rsWork + 1, static_cast<std::size_t>(ecc - 1));
            rsWork[ecc - 1] = 0;
            for (int k = 0; k < ecc; ++k) rsWork[k] ^= kGF.mul(gen[k], factor);
        }
        for (int j = 0; j < ecc; ++j) allCodewords[dataTotal + j * blocks + b] = rsWork[j];
        data += len;
    }
}

// Marks the modules that data must avoid. The order matters: alignment patterns skip centres
// already taken by finders, so timing comes after them, or those on row and column 6 would be
// skipped too. Timing also follows the format reservation, restoring the two dark modules where
// they cross.
void QREncoder::placeFunctionPatterns() {
    const int n = symbolSize;
    auto set = [&](int x, int y, bool dark) { modules[x * N + y] = dark ? kFunctionDark : kFunction; };
    // Finder patterns with their light separators.
    const int corners[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
    for (auto& c : corners) {
        for (int dy = -1; dy <= 7; ++dy) {
            for (int dx = -1; dx <= 7; ++dx) {
                int x = c[0] + dx, y = c[1] + dy;
                if (x < 0 || y < 0 || x >= n || y >= n) continue;
                // Distance in rings from the finder's centre: 0 and 1 form the dark core, 2 is
                // light, 3 is the dark frame and 4 the light separator.
                int dist = std::max(std::abs(dx - 3), std::abs(dy - 3));
                set(x, y, dist != 2 && dist != 4);
            }
        }
    }
    // Format areas, reserved light until the format is written.
    for (int i = 0; i <= 8; ++i) {
        set(8, i, false);
        set(i, 8, false);
    }
    for (int i = 0; i < 8; ++i) {
        set(n - 1 - i, 8, false);
        set(8, n - 1 - i, false);
    }
    if (version >= 7) {
        // Appends a 12-bit BCH remainder to the version number, so version 7 becomes 0x7C94. The
        // 18 bits are written twice, the second copy with x and y swapped.
        int rem = version;
        for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
        long bits = (static_cast<long>(version) << 12) | rem;
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 3; ++j) {
                bool dark = (bits >> (3 * i + j)) & 1;
                set(i, n - 11 + j, dark);
                set(n - 11 + j, i, dark);
            }
        }
    }
    int pos[7];
    int count = alignmentPositions(version, pos);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            // For version 7 this skips (6, 6), (6, 38) and (38, 6), which lie in the finders.
            if (modules[pos[i] * N + pos[j]] & kFunction) continue;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    set(pos[i] + dx, pos[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
                }
            }
        }
    }
    for (int i = 8; i <= n - 9; ++i) {
        set(6, i, i % 2 == 0);
        set(i, 6, i % 2 == 0);
    }
}

// Fills the free modules in strips two columns wide from right to left, alternately upward and
// downward. Function patterns must already be marked. Modules left after the last codeword bit
// stay light until masking.
void QREncoder::placeCodewords() {
    const int n = symbolSize;
    int bit = 0;
    const int total = allCodewordCount * 8;
    for (int right = n - 1; right >= 1; right -= 2) {
        // Column 6 is the vertical timing pattern, so the remaining strips shift left by one.
        if (right == 6) right = 5;
        bool upward = ((right + 1) & 2) == 0;
        for (int vert = 0; vert < n; ++vert) {
            int y = upward ? n - 1 - vert : vert;
            for (int j = 0; j < 2; ++j) {
                std::uint8_t& m = modules[(right - j) * N + y];
                if (m & kFunction) continue;
                if (bit < total && ((allCodewords[bit >> 3] >> (7 - (bit & 7))) & 1)) m = kDataBit;
                ++bit;
            }
        }
    }
}

// Recomputes the masked bit from the stored data bit, so calls do not accumulate and any mask can
// follow another. Function modules are left alone.
void QREncoder::applyMask(int m) {
    // The mask conditions from small tables of row and column remainders (no division per module).
    static constexpr auto kMod = [] {
        struct Tables {
            std::uint8_t mod2[N], mod3[N], half[N], third[N];
        } t{};
        for (int i = 0; i < N; ++i) {
            t.mod2[i] = static_cast<std::uint8_t>(i % 2);
            t.mod3[i] = static_cast<std::uint8_t>(i % 3);
            t.half[i] = static_cast<std::uint8_t>((i / 2) % 2);
            t.third[i] = static_cast<std::uint8_t>((i / 3) % 2);
        }
        return t;
    }();
    for (int x = 0; x < symbolSize; ++x) {
        const int c2 = kMod.mod2[x], c3 = kMod.mod3[x], cThird = kMod.third[x];
        std::uint8_t* column = modules + x * N;
        for (int y = 0; y < symbolSize; ++y) {
            std::uint8_t& v = column[y];
            if (v & kFunction) continue;
            const int r2 = kMod.mod2[y], r3 = kMod.mod3[y];
            // The row and column product modulo 2 and 3 follows from the remainders. At y = 4, x =
            // 5 the product is 20, and (1 * 2) % 3 gives 2, the same as 20 % 3.
            const int product2 = r2 & c2, product3 = (r3 * c3) % 3;
            bool condition;
            switch (m) {
                case 0:
                    condition = (r2 ^ c2) == 0;
                    break;
                case 1:
                    condition = r2 == 0;
                    break;
                case 2:
                    condition = c3 == 0;
                    break;
                case 3:
                    condition = (r3 + c3) % 3 == 0;
                    break;
                case 4:
                    condition = (kMod.half[y] ^ cThird) == 0;
                    break;
                case 5:
                    condition = product2 + product3 == 0;
                    break;
                case 6:
                    condition = ((product2 + product3) & 1) == 0;
                    break;
                default:
                    condition = (((r2 ^ c2) + product3) & 1) == 0;
                    break;
            }
            const bool bit = ((v & kDataBit) != 0) != condition;
            v = static_cast<std::uint8_t>((v & ~kMaskedBit) | (bit ? kMaskedBit : 0));
        }
    }
}

// Encodes the level and mask as 5 bits plus a 10-bit BCH remainder. The final XOR keeps the
// pattern from being all light: level M with mask 0 has only zero bits and becomes 0x5412.
void QREncoder::writeFormat(int m) {
    const int n = symbolSize;
    int data = (kLevelFormatBits[level] << 3) | m;
    int rem = data;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    int bits = ((data << 10) | rem) ^ 0x5412;
    auto set = [&](int x, int y, int i) {
        modules[x * N + y] = ((bits >> i) & 1) ? kFunctionDark : kFunction;
    };
    // The first copy bends around the top left finder and steps over index 6, which belongs to the
    // timing patterns. The second is split between the other two finders.
    for (int i = 0; i <= 5; ++i) set(8, i, i);
    set(8, 7, 6);
    set(8, 8, 7);
    set(7, 8, 8);
    for (int i = 9; i < 15; ++i) set(14 - i, 8, i);
    for (int i = 0; i < 8; ++i) set(n - 1 - i, 8, i);
    for (int i = 8; i < 15; ++i) set(8, n - 15 + i, i);
    // This module is dark in every symbol and belongs to neither copy; the reservation had left it
    // light.
    modules[8 * N + (n - 8)] = kFunctionDark;
}

// Builds the symbol and, when mask is -1, tries all eight masks and keeps the one with the lowest
// penalty, the lower number on a tie.
void QREncoder::buildMatrix() {
    std::memset(modules, 0, sizeof modules);
    placeFunctionPatterns();
    placeCodewords();
    int chosen = mask;
    if (chosen < 0) {
        int best = 0;
        for (int m = 0; m < 8; ++m) {
            applyMask(m);
            // The format bits depend on the mask and count in the penalty, so they are rewritten
            // before scoring.
            writeFormat(m);
            int score = scorePenalty();
            if (m == 0 || score < best) {
                best = score;
                chosen = m;
            }
        }
    }
    // After the trials the matrix holds mask 7, so the chosen one is applied again.
    applyMask(chosen);
    writeFormat(chosen);
    mask = chosen;
    for (int x = 0; x < symbolSize; ++x) {
        for (int y = 0; y < symbolSize; ++y) {
            std::uint8_t& v = modules[x * N + y];
            // Reduces the working flags to 1 for dark and 0 for light, the form the callers read.
            // Masking can no longer be redone after this.
            v = (v & kDarkBits) ? 1 : 0;
        }
    }
}

// Adds up the four QR penalties: long runs, finder-like patterns, 2 x 2 squares of one colour and
// imbalance between dark and light. Lower is better, and it must run before buildMatrix reduces
// the flags to 0 and 1.
int QREncoder::scorePenalty() const {
    const int n = symbolSize;
    // The dark modules once by column and once by row, each line with 4 light modules of margin on both
    // sides, so that every rule reads contiguous bytes and "outside" is light without bounds checks.
    constexpr int kPad = 4, kStride = N + 2 * kPad;
    // Static to keep some 65 KB off the stack, and per thread so that encoders on different
    // threads do not share them.
    static thread_local std::uint8_t byColumn[N * kStride], byRow[N * kStride];
    std::memset(byColumn, 0, static_cast<std::size_t>(n) * kStride);
    std::memset(byRow, 0, static_cast<std::size_t>(n) * kStride);
    int dark = 0;
    for (int x = 0; x < n; ++x) {
        const std::uint8_t* column = modules + x * N;
        std::uint8_t* out = byColumn + x * kStride + kPad;
        for (int y = 0; y < n; ++y) {
            const std::uint8_t d = (column[y] & kDarkBits) != 0;
            out[y] = d;
            byRow[y * kStride + kPad + x] = d;
            dark += d;
        }
    }
    // Run penalty by length: 3 + (r - 5) from five modules on; shorter runs add nothing.
    static constexpr auto kRunPenalty = [] {
        std::array<int, N + 1> t{};
        for (int r = 5; r <= N; ++r) t[static_cast<std::size_t>(r)] = r - 2;
        return t;
    }();
    int score = 0;
    for (const std::uint8_t* lines : {byColumn, byRow}) {
        for (int l = 0; l < n; ++l) {
            const std::uint8_t* m = lines + l * kStride + kPad;
            // Runs, without branches: a run ends where the next module differs (or at the end).
            int run = 1;
            for (int j = 1; j < n; ++j) {
                const int same = m[j] == m[j - 1];
                score += (1 - same) * kRunPenalty[static_cast<std::size_t>(run)];
                // Grows by one while modules match and falls back to 1 when they differ. A run of
                // 7 has added 5 points by then.
                run = run * same + 1;
            }
            score += kRunPenalty[static_cast<std::size_t>(run)];
            // Finder-like patterns through a 15-module window: bit b holds module j + 10 - b.
            unsigned window = 0;
            for (int i = -kPad; i < n + kPad; ++i) {
                window = ((window << 1) | m[i]) & 0x7FFF;
                const int j = i - 10;
                if (j < 0 || j > n - 7) continue;
                const bool core = (window & 0xFF8) == 0x5D0;  // light, 1:1:3:1:1 dark-light, light
                // The core already includes one light module at either end, so three more on one
                // side make the four the rule asks for.
                const bool quiet = (window & 0x7000) == 0 || (window & 0x7) == 0;
                score += 40 * (core && quiet);
            }
        }
    }
    for (int x = 0; x + 1 < n; ++x) {
        const std::uint8_t* a = byColumn + x * kStride + kPad;
        const std::uint8_t* b = a + kStride;
        for (int y = 0; y + 1 < n; ++y) {
            // All four equal: their sum is 0 or 4.
            const int sum = a[y] + a[y + 1] + b[y] + b[y + 1];
            // Squares overlap, so a 3 x 3 area of one colour contains four of them and adds 12.
            score += (sum == 0 || sum == 4) ? 3 : 0;
        }
    }
    const int light = n * n - dark;
    // Whole-number division drops fractions: 250 light modules of 441 give 56 percent, 6 away from
    // 50, which counts as one step of 5 and adds 10.
    const int p = light * 100 / (n * n);
    score += (std::abs(50 - p) / 5) * 10;
    return score;
}

}  // namespace browser
