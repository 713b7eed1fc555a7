/*
 * Reads a torrent seed file into memory, parses its bencode and answers questions about its files,
 * pieces and hashes. Bytes enter through Read, ReadFromFile or SetBuffer. Parse then clears the
 * old results and runs a SeedParser, which makes one pass and writes straight into the CSeed
 * fields. The piece table and the "info" bytes are kept as offsets into m_buffer, so the hash
 * methods need both a successful Parse and the same buffer still in place. Save writes the raw
 * bytes back and does not need a parse.
 */
#include "p2p/core/Seed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/TaskCfg.h"
#include "p2p/core/Utility.h"

namespace {

// Both sizes include the terminating zero, so a name keeps at most 510 bytes and a path at most
// 1445.
constexpr size_t kNameBuffer = 511;
constexpr size_t kPathBuffer = 1446;

// A UTF-8 name or path, up to its first zero byte, cut to what a buffer of bufferSize bytes holds with
// its terminating zero, never inside a character. File names on this system are UTF-8, so the text keeps
// its bytes: the two-placeholder-bytes-per-character form would make distinct names collide.
std::string countedText(std::string_view text, size_t bufferSize) {
    std::string out(text.substr(0, text.find('\0')));
    if (out.size() > bufferSize - 1) {
        // out[cut] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the
        // cut falls inside a character, so it moves back to that character's lead byte and drops
        // the whole character. With a 511 buffer and a three-byte character starting at byte 509,
        // cut goes from 510 to 509.
        size_t cut = bufferSize - 1;
        while (cut > 0 && (static_cast<uint8_t>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// Unlike countedText this sets no length limit. When there is no zero byte, find gives npos and
// substr takes the whole text.
std::string upToZero(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// A stored file path must stay inside the task's folder: "/" followed by non-empty elements, none of
// them "." or "..".
bool isSafeFilePath(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    size_t start = 1;
    // The bound is <= so that a trailing slash is seen. For "/a/" the second round starts at 3,
    // the size of the path, finds an empty element and refuses it.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view element(path.data() + start, end - start);
        if (element.empty() || element == "." || element == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// A single forward scan of the seed's bencode with the engine's own rules: unknown keys are skipped,
// the "creation date" is a string, empty strings are allowed only as values directly inside a
// dictionary, a second "length" must agree with the first, and the bytes of "info" are recorded.
// Every length is checked against the bytes that remain, nesting is bounded, and file paths that would
// leave the task's folder are refused.
class SeedParser {
public:
    // The parser keeps the pointer without copying, and the string views it hands around point
    // into those bytes, so the buffer must stay unchanged while Run works.
    SeedParser(CSeed& seed, const uint8_t* data, size_t length)
        : m_seed(seed), m_data(data), m_length(length) {}

    // The scan accepts a buffer that ends before its closing "e", so the checks after parseDict
    // are what refuse a seed cut off before its essential fields. Bytes after the outer
    // dictionary's "e" are not looked at.
    bool Run() {
        if (m_length == 0 || m_data[0] != 'd') return fail("the seed is not a dictionary");
        ++m_pos;
        if (!parseDict(1)) return false;
        if (m_seed.m_pieceCount == 0) return fail("the seed has no pieces");
        if (m_seed.m_pieceLength == 0) return fail("the seed has no piece length");
        // The product is taken in 64 bits because two 32-bit factors can exceed 32 bits. Three
        // pieces of 262144 bytes cover 786432 bytes, so a length of 786433 is refused.
        if (static_cast<uint64_t>(m_seed.m_pieceCount) * m_seed.m_pieceLength < m_seed.m_length) {
            return fail("the piece table is shorter than the length needs");
        }
        return true;
    }

    const std::string& Error() const { return m_error; }

private:
    // Keeps the first reason only and returns false, so a caller can return its result directly
    // and the innermost cause survives.
    bool fail(const char* reason) {
        if (m_error.empty()) m_error = std::string(reason) + " (at byte " + std::to_string(m_pos) + ")";
        return false;
    }
    bool atEnd() const { return m_pos >= m_length; }
    // Reads without a bounds check: callers must have ruled out atEnd first.
    uint8_t peek() const { return m_data[m_pos]; }
    static bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

    // Reads "<digits>:<bytes>" and leaves m_pos after the last byte. "0:" succeeds with an empty
    // view; readKey and readListString are the ones that refuse it.
    bool readString(std::string_view& out) {
        if (atEnd() || !isDigit(peek())) {
            if (!atEnd() && peek() == '-') return fail("a string has a negative length");
            return fail("a string was expected");
        }
        uint64_t length = 0;
        while (!atEnd() && isDigit(peek())) {
            length = length * 10 + (peek() - '0');
            // Checked at each digit, so the number stays near the seed's size and the
            // multiplication cannot overflow however many digits follow.
            if (length > m_length) return fail("a string is longer than the seed");
            ++m_pos;
        }
        if (atEnd() || peek() != ':') return fail("a string has no ':'");
        ++m_pos;
        // Comparing with the remaining count avoids adding length to m_pos. The subtraction cannot
        // wrap, since m_pos never passes m_length.
        if (length > m_length - m_pos) return fail("a string is longer than the bytes that remain");
        out = std::string_view(reinterpret_cast<const char*>(m_data + m_pos), static_cast<size_t>(length));
        m_pos += static_cast<size_t>(length);
        return true;
    }

    bool readInteger(int64_t& out) {
        ++m_pos;  // "i"
        bool negative = false;
        if (!atEnd() && peek() == '-') {
            negative = true;
            ++m_pos;
        }
        uint64_t value = 0;
        size_t digits = 0;
        while (!atEnd() && isDigit(peek())) {
            // Tested before the multiplication: a value that passes can take any further digit and
            // still fit in int64_t. The largest number accepted is therefore 9223372036854775799,
            // slightly under the type's maximum.
            if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - 9) / 10) {
                return fail("an integer is too large");
            }
            value = value * 10 + (peek() - '0');
            ++m_pos;
            ++digits;
        }
        // Refuses "ie" and "i-e", which have no digits, and a number cut off before its "e".
        if (digits == 0 || atEnd() || peek() != 'e') return fail("an integer is malformed");
        ++m_pos;
        out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        return true;
    }

    // True, and past it, at the "e" that closes a dictionary or a list.
    bool closes() {
        // Needs at least one byte left, which the loops ensure by testing atEnd before each call.
        if (peek() != 'e') return false;
        ++m_pos;
        return true;
    }

    // A dictionary key: a string that is not empty, with a value after it.
    bool readKey(std::string_view& key) {
        uint8_t c = peek();
        if (c == 'd' || c == 'i' || c == 'l') return fail("a dictionary key is not a string");
        if (!readString(key)) return false;
        if (key.empty()) return fail("a dictionary key is empty");
        // With this check parseValue and parseFileEntry can peek at the value's first byte
        // straight after a key.
        if (atEnd()) return fail("a dictionary key has no value");
        return true;
    }

    // Each nested container calls this with its parent's depth plus one, starting from 1 in Run.
    // It bounds the recursion, so a long run of "l" or "d" bytes cannot exhaust the stack.
    bool enter(int depth) {
        if (depth > CSeed::kMaxNesting) return fail("the seed is nested too deeply");
        return true;
    }

    // The keys and values of a dictionary after its "d".
    bool parseDict(int depth) {
        if (!enter(depth)) return false;
        while (!atEnd()) {
            if (closes()) return true;
            std::string_view key;
            if (!readKey(key)) return false;
            if (!parseValue(key, depth)) return false;
        }
        return true;  // the buffer ended before the closing "e"
    }

    // Handles the value of one key. Keys are matched by name alone, whatever the depth, which is
    // how "name" and "pieces" inside "info" reach the same branches as the outer keys.
    bool parseValue(std::string_view key, int depth) {
        uint8_t c = peek();
        if (c == 'd') {
            // start is the offset of the "d" itself, and after parseDict m_pos is past the closing
            // "e", so the recorded range includes both. In "d4:infod4:name1:aee" the offset is 7
            // and the length 11. GetInfoHash digests exactly this range.
            size_t start = m_pos++;
            if (!parseDict(depth + 1)) return false;
            if (key == "info") {
                m_seed.m_infoOffset = start;
                m_seed.m_infoLength = m_pos - start;
            }
            return true;
        }
        if (c == 'i') {
            int64_t value = 0;
            if (!readInteger(value)) return false;
            if (key == "piece length") {
                // The bounds are tested on the signed 64-bit value, before the cast could turn a
                // negative or large number into a plausible one.
                if (value <= 0 || value > CSeed::kMaxPieceLength)
                    return fail("the piece length is out of bounds");
                m_seed.m_pieceLength = static_cast<uint32_t>(value);
            } else if (key == "length") {
                if (value < 0) return fail("a length is negative");
                auto length = static_cast<uint64_t>(value);
                // Zero means no length is known yet. Otherwise the value must equal what is
                // already there, which may come from SetLength, an earlier "length" or the sum
                // built up in parseFileEntry.
                if (m_seed.m_length == 0) {
                    m_seed.m_length = length;
                } else if (m_seed.m_length != length) {
                    return fail("two lengths disagree");
                }
            }
            return true;
        }
        if (c == 'l') {
            ++m_pos;
            if (key == "files") return parseFiles(depth + 1);
            if (key == "announce-list") return parseAnnounceList(depth + 1);
            return skipList(depth + 1);
        }
        std::string_view text;
        if (!readString(text)) return false;
        if (key == "pieces") {
            // Whole digests count; bytes after the last one are not part of any.
            if (text.size() < 20) return fail("the piece table holds no digest");
            if (text.size() / 20 > std::numeric_limits<uint32_t>::max())
                return fail("the piece table is too long");
            m_seed.m_pieceCount = static_cast<uint32_t>(text.size() / 20);
            // text is a view into m_data, so the difference is the table's offset in the seed.
            // GetPieces adds it to the buffer's start again.
            m_seed.m_piecesOffset =
                static_cast<size_t>(reinterpret_cast<const uint8_t*>(text.data()) - m_data);
        } else if (key == "announce") {
            m_seed.m_announce = upToZero(text);
            // The main tracker also joins the list, with no test for duplicates, so it appears
            // twice if "announce-list" repeats it.
            m_seed.m_announceList.push_back(m_seed.m_announce);
        } else if (key == "encoding") {
            // The match is exact, so another spelling such as "utf-8" leaves the encoding as it
            // was, GBK by default. The value affects only names and paths read after this point.
            if (text == "UTF-8") {
                m_seed.m_encoding = CSeed::ENCODING_UTF8;
            } else if (text == "Big5") {
                m_seed.m_encoding = CSeed::ENCODING_BIG5;
            } else if (text == "GBK") {
                m_seed.m_encoding = CSeed::ENCODING_GBK;
            }
        } else if (key == "name") {
            setName(m_seed.m_encoding == CSeed::ENCODING_UTF8 ? countedText(text, kNameBuffer)
                                                              : upToZero(text));
        } else if (key == "name.utf-8") {
            // Replaces a name read earlier, and is itself replaced by a "name" that comes later.
            // It is ignored under GBK, which includes seeds that have given no encoding so far.
            if (m_seed.m_encoding != CSeed::ENCODING_GBK) setName(countedText(text, kNameBuffer));
        } else if (key == "adurl") {
            m_seed.m_adurl = upToZero(text);
        } else if (key == "textadurl") {
            m_seed.m_textadurl = upToZero(text);
        } else if (key == "pauseadurl") {
            m_seed.m_pauseadurl = upToZero(text);
        } else if (key == "creation date") {
            uint64_t date = 0;
            // Takes the leading digits and stops at the first other character: "1700000000x" gives
            // 1700000000, and text without leading digits gives 0. The range test at each digit
            // also keeps the 64-bit sum from overflowing.
            for (char d : text) {
                if (d < '0' || d > '9') break;
                date = date * 10 + static_cast<uint64_t>(d - '0');
                if (date > std::numeric_limits<uint32_t>::max())
                    return fail("the creation date is out of bounds");
            }
            m_seed.m_creationDate = static_cast<uint32_t>(date);
        }
        return true;
    }

    void setName(std::string name) {
        // The name becomes the first part of the paths from GetFilePath, so it goes through the
        // replacement before it is stored.
        ReplaceInvalidFileNameChars(name);
        m_seed.m_torrentName = std::move(name);
    }

    // A string inside a list or a file entry: never empty.
    bool readListString(std::string_view& text) {
        if (!readString(text)) return false;
        if (text.empty()) return fail("an empty string inside a list");
        return true;
    }

    // The contents of a list nobody reads; a dictionary inside is parsed by the same rules.
    bool skipList(int depth) {
        if (!enter(depth)) return false;
        while (!atEnd()) {
            if (closes()) return true;
            if (!skipElement(peek(), depth)) return false;
        }
        return true;
    }

    bool skipElement(uint8_t c, int depth) {
        // A dictionary goes through parseDict and is not merely stepped over, so known keys inside
        // a skipped list or an unknown file-entry value still set the seed's fields.
        if (c == 'd') {
            ++m_pos;
            return parseDict(depth + 1);
        }
        if (c == 'l') {
            ++m_pos;
            return skipList(depth + 1);
        }
        if (c == 'i') {
            int64_t ignored = 0;
            return readInteger(ignored);
        }
        std::string_view ignored;
        return readListString(ignored);
    }

    // Every string inside, at any depth, joins the announce list.
    bool parseAnnounceList(int depth) {
        if (!enter(depth)) return false;
        while (!atEnd()) {
            if (closes()) return true;
            uint8_t c = peek();
            if (c == 'l') {
                ++m_pos;
                if (!parseAnnounceList(depth + 1)) return false;
                continue;
            }
            if (c == 'd' || c == 'i') return fail("the announce list holds a dictionary or an integer");
            std::string_view url;
            if (!readListString(url)) return false;
            m_seed.m_announceList.push_back(upToZero(url));
        }
        return true;
    }

    bool parseFiles(int depth) {
        if (!enter(depth)) return false;
        while (!atEnd()) {
            if (closes()) return true;
            if (peek() != 'd') return fail("a file entry is not a dictionary");
            ++m_pos;
            if (!parseFileEntry(depth + 1)) return false;
        }
        return true;
    }

    // Collects one file in a local record and adds it to m_files only at the closing "e", once a
    // path has been seen. Keys may come in any order; a repeated "path" replaces the earlier one.
    bool parseFileEntry(int depth) {
        if (!enter(depth)) return false;
        CSeed::fileinfo file;
        bool hasPath = false;
        while (!atEnd()) {
            if (closes()) {
                if (!hasPath) return fail("a file entry has no path");
                m_seed.m_files.push_back(std::move(file));
                return true;
            }
            std::string_view key;
            if (!readKey(key)) return false;
            uint8_t c = peek();
            if (key == "length") {
                int64_t value = 0;
                if (c != 'i') return fail("a file length is not an integer");
                if (!readInteger(value)) return false;
                if (value < 0) return fail("a length is negative");
                auto length = static_cast<uint64_t>(value);
                // Both sums are tested by subtraction before adding, as an overflowing sum would
                // wrap to a small number. file.length needs its own test because a repeated
                // "length" in one entry adds up.
                if (length > std::numeric_limits<uint64_t>::max() - m_seed.m_length ||
                    length > std::numeric_limits<uint64_t>::max() - file.length) {
                    return fail("the file lengths are too large");
                }
                file.length += length;
                m_seed.m_length += length;
            } else if (key == "path") {
                if (c != 'l') return fail("a file path is not a list");
                ++m_pos;
                if (!parsePath(depth + 1, file.path)) return false;
                hasPath = true;
            } else if (!skipElement(c, depth)) {
                return false;
            }
        }
        return true;  // the buffer ended inside the entry: it is not taken
    }

    // Joins the elements with a slash before each: "cd1" and "a.mp3" become "/cd1/a.mp3". The
    // caller's path is assigned only when every check has passed.
    bool parsePath(int depth, std::string& path) {
        if (!enter(depth)) return false;
        std::string joined;
        while (!atEnd() && peek() != 'e') {
            uint8_t c = peek();
            if (c == 'd' || c == 'i' || c == 'l') return fail("a path element is not a string");
            std::string_view element;
            if (!readListString(element)) return false;
            // Checked per element, before joining: an element "a/../b" would otherwise turn into
            // several path steps that can no longer be told from real ones.
            if (element == "." || element == ".." || element.find('/') != std::string_view::npos ||
                element.find('\0') != std::string_view::npos) {
                return fail("a path element leaves the task's folder");
            }
            joined += '/';
            joined += element;
        }
        if (!atEnd()) ++m_pos;
        if (m_seed.m_encoding == CSeed::ENCODING_UTF8) joined = countedText(joined, kPathBuffer);
        // Runs after the cut because shortening can create a bad ending, such as a bare slash or
        // an element "..x" reduced to "..". It also refuses an empty list, which joins to an empty
        // string.
        if (!isSafeFilePath(joined)) return fail("a file path is empty or leaves the task's folder");
        path = std::move(joined);
        return true;
    }

    CSeed& m_seed;
    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos = 0;
    std::string m_error;
};

CSeed::CSeed(const std::string& name) : m_name(name) {}

CSeed::~CSeed() = default;

// Loads the bytes only. The parsed fields are not refreshed until Parse runs.
bool CSeed::Read() { return readPath(EngineFolders::TorrentPath() + m_name + ".torrent"); }

bool CSeed::ReadFromFile(const std::string& path) { return readPath(path); }

// Drops the old bytes first, so after a failure the seed holds no buffer. The new bytes move into
// m_buffer only when the whole file has been read.
bool CSeed::readPath(const std::string& path) {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_bufferLength = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = "the seed file cannot be opened";
        return false;
    }
    struct stat st {};
    // The size is limited before it decides how much memory to allocate.
    if (fstat(fd, &st) != 0 || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kMaxSeedBytes) {
        m_error = st.st_size > 0 ? "the seed file is too large" : "the seed file is empty";
        close(fd);
        return false;
    }
    auto size = static_cast<size_t>(st.st_size);
    // One zero byte follows the data. m_bufferLength does not count it, so it is neither parsed
    // nor saved.
    std::vector<uint8_t> bytes(size + 1, 0);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, bytes.data() + done, size - done);
        // A signal may interrupt read before any byte arrives; that is retried, not treated as an
        // error.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    // A file that became shorter after fstat ends the loop early with a read of 0 bytes and is
    // refused here, so a partial seed is not kept.
    if (done != size) {
        m_error = "the seed file cannot be read";
        return false;
    }
    m_buffer = std::move(bytes);
    m_bufferLength = static_cast<uint32_t>(size);
    return true;
}

int CSeed::SetBuffer(const void* data, uint32_t length) {
    // While a buffer is held, only data of the same length may replace it; call Clear first to set
    // another length. Returns 1 when the data is taken and 0 otherwise.
    if (m_bufferLength != 0 && m_bufferLength != length) return 0;
    if (!data || length == 0 || length > kMaxSeedBytes) return 0;
    m_buffer.assign(static_cast<size_t>(length) + 1, 0);
    memcpy(m_buffer.data(), data, length);
    m_bufferLength = length;
    return 1;
}

// Writes the buffer as it stands, whether or not it parses. Returns 1 on success, the reverse of
// WriteFileAtomically, where 0 means success.
int CSeed::Save() {
    if (m_buffer.empty() || m_bufferLength == 0) return 0;
    std::string path = EngineFolders::TorrentPath() + m_name + ".torrent";
    if (WriteFileAtomically(path, m_buffer.data(), m_bufferLength) != 0) {
        WriteLog(1, "CSeed::Save failed: %s\n", path.c_str());
        return 0;
    }
    return 1;
}

void CSeed::resetParsed() {
    m_files.clear();
    m_announceList.clear();
    m_encoding = ENCODING_GBK;
    m_torrentName.clear();
    // A length given by SetLength survives the reset, so the seed is checked against it: with a
    // preset of 1000, a seed whose "length" is 999 fails as two lengths that disagree.
    m_length = m_presetLength;
    m_pieceCount = 0;
    m_pieceLength = 0;
    m_creationDate = 0;
    m_adurl.clear();
    m_announce.clear();
    m_textadurl.clear();
    m_pauseadurl.clear();
    m_loaded = false;
    m_piecesOffset = 0;
    m_infoOffset = 0;
    m_infoLength = 0;
    m_error.clear();
}

// Can be called again, since each run starts from cleared fields. After a failure the fields
// filled before the error stay, with m_loaded false, so callers must test the result before using
// them.
bool CSeed::Parse() {
    resetParsed();
    if (m_buffer.empty() || m_bufferLength == 0) {
        m_error = "there is no seed to parse";
        return false;
    }
    SeedParser parser(*this, m_buffer.data(), m_bufferLength);
    if (!parser.Run()) {
        m_error = parser.Error();
        WriteLog(1, "CSeed::Parse %s: %s\n", m_name.c_str(), m_error.c_str());
        return false;
    }
    m_loaded = true;
    return true;
}

// Parse is skipped when Read fails, which keeps Read's reason in m_error; resetParsed would clear
// it.
bool CSeed::Load() { return Read() && Parse(); }

bool CSeed::SeedFileExists() const {
    return access((EngineFolders::TorrentPath() + m_name + ".torrent").c_str(), F_OK) == 0;
}

// Removes only the file. The buffer stays in memory, so a later Save can write it back. False also
// when there was no file.
bool CSeed::RemoveSeedFile() {
    return unlink((EngineFolders::TorrentPath() + m_name + ".torrent").c_str()) == 0;
}

// With m_bufferLength back at 0, SetBuffer accepts any permitted length again. The preset length
// is dropped too, so the next Parse starts with no expected length.
void CSeed::Clear() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_bufferLength = 0;
    m_length = 0;
    m_presetLength = 0;
    m_pieceCount = 0;
    m_pieceLength = 0;
    m_creationDate = 0;
    m_piecesOffset = 0;
    m_infoOffset = 0;
    m_infoLength = 0;
    m_loaded = false;
    m_announceList.clear();
}

void CSeed::SetLength(uint32_t length) {
    m_length = length;
    // The second copy is needed because resetParsed overwrites m_length at the start of each
    // Parse.
    m_presetLength = length;
}

// The pointer leads into m_buffer and is valid only until the buffer is replaced or cleared. Null
// when no pieces have been parsed.
const uint8_t* CSeed::GetPieces() const {
    return m_pieceCount > 0 && !m_buffer.empty() ? m_buffer.data() + m_piecesOffset : nullptr;
}

const uint8_t* CSeed::GetInfo() const {
    return m_infoLength > 0 && !m_buffer.empty() ? m_buffer.data() + m_infoOffset : nullptr;
}

bool CSeed::IsPieceHash(uint32_t index, const uint8_t digest[20]) const {
    const uint8_t* pieces = GetPieces();
    if (!pieces || !digest || index >= m_pieceCount) return false;
    // Digests lie back to back, 20 bytes each, so index 2 compares bytes 40 to 59 of the table.
    // The cast makes the offset a size_t before it is multiplied.
    return memcmp(pieces + static_cast<size_t>(index) * 20, digest, 20) == 0;
}

std::string CSeed::GetFilePath(size_t index) const {
    // The stored path already starts with a slash, so "Album" and "/cd1/a.mp3" join to
    // "Album/cd1/a.mp3". A seed without a file list gives its name alone for any index, as does an
    // index past the end.
    if (index < m_files.size()) return m_torrentName + m_files[index].path;
    return m_torrentName;
}

bool CSeed::GetPiecesHash(uint8_t out[20]) const {
    const uint8_t* pieces = GetPieces();
    if (!pieces || !out) return false;
    // Digests the table of piece hashes, not the content: three pieces give 60 bytes of input.
    // Stray bytes after the last whole digest stay out of it.
    Sha1Digest(pieces, static_cast<size_t>(m_pieceCount) * 20, out);
    return true;
}

bool CSeed::GetInfoHash(uint8_t out[20]) const {
    const uint8_t* info = GetInfo();
    if (!info || !out) return false;
    Sha1Digest(info, m_infoLength, out);
    return true;
}

bool CSeed::AnnounceHoldsOwnTracker() const {
    const std::string& own = GetEngineSettings()->ownTrackerUrl;
    // The test for an empty setting is needed because find locates an empty string in any text.
    // Only the main announce address is searched, not the announce list.
    return !own.empty() && m_announce.find(own) != std::string::npos;
}

// Picks the digest that identifies the content for a task type. Shared tasks use the piece table's
// hash when the seed announces to the engine's own tracker and the "info" hash otherwise. False
// for other types, or when the needed part has not been parsed.
bool CSeed::GetContentHash(int taskType, uint8_t out[20]) const {
    switch (taskType) {
        case TASK_TYPE_LINK:
            return GetPiecesHash(out);
        case TASK_TYPE_TORRENT:
            return GetInfoHash(out);
        case TASK_TYPE_SHARE_OWN:
        case TASK_TYPE_SHARE_OTHER:
            return AnnounceHoldsOwnTracker() ? GetPiecesHash(out) : GetInfoHash(out);
        default:
            return false;
    }
}
