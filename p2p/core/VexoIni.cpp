/*
 * Reads and rewrites single keys of an ini file, going through the file anew on each call, with no
 * cache in between. Reading scans line by line and stops at the first usable value or at the end
 * of the section. Writing loads the whole file, finds the byte range to replace or the place to
 * insert, and hands the new content to WriteFileAtomically while g_writeLock is held. CIniFile
 * only keeps a path and forwards to these functions.
 */
#include "p2p/core/VexoIni.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"

namespace {

// A longer line reaches the reader in pieces, each treated as a line of its own.
constexpr int kLineSize = 1024;  // lines are at most 1023 bytes
std::mutex g_writeLock;

// Strips the characters of left from the front and those of right from the end; an empty right
// leaves the end as it is, apart from NUL bytes.
std::string trimmed(const std::string& text, const char* left, const char* right) {
    size_t start = text.find_first_not_of(left);
    if (start == std::string::npos) return {};
    size_t end = text.size();
    while (end > start && strchr(right, text[end - 1])) --end;
    return text.substr(start, end - start);
}

// The name of a header line that starts with "[".
std::string sectionName(const std::string& line) {
    // The closing bracket goes with the trailing blanks, so "[ main ]" followed by a line end
    // gives "main".
    size_t start = line.find_first_not_of('[');
    if (start == std::string::npos) return {};
    return trimmed(line.substr(start), " \t", " ]\t\r\n");
}

void copyBounded(char* out, int outSize, const std::string& text) {
    if (!out || outSize <= 0) return;
    // One byte is kept for the terminator: five characters into a five-byte buffer leave four and
    // the NUL.
    size_t n = text.size() < static_cast<size_t>(outSize) ? text.size() : static_cast<size_t>(outSize) - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool hasLineBreak(const char* text) { return strpbrk(text, "\r\n") != nullptr; }

}  // namespace

void VexoTrimLeft(char* text, const char* characters) {
    if (!text || !characters) return;
    size_t skip = strspn(text, characters);
    // The ranges overlap, which memmove permits, and the extra byte moves the terminator along.
    if (skip) memmove(text, text + skip, strlen(text + skip) + 1);
}

void VexoTrimRight(char* text, const char* characters) {
    if (!text || !characters) return;
    size_t n = strlen(text);
    while (n > 0 && strchr(characters, text[n - 1])) text[--n] = '\0';
}

// Returns the length of the copied value. The answer is 0 both for a key without a value and when
// the default was copied, so the caller must look at the buffer to tell these apart.
int VexoGetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* out,
                                int outSize, const char* path) {
    if (!section || !key || !path) return 0;
    FILE* file = fopen(path, "r");
    if (!file) {
        WriteLog(1, "%s(%d)-%s: fopen error %s %d", __FILE__, __LINE__, "VexoGetPrivateProfileString", path,
                 errno);
        return 0;
    }
    char buffer[kLineSize];
    bool inSection = false;
    bool done = false;
    int copied = -1;
    while (!done && fgets(buffer, sizeof buffer, file)) {
        std::string line = trimmed(buffer, " \t", "");
        size_t equals = line.find('=');
        if (!inSection) {
            if (!line.empty() && line[0] == '[' && sectionName(line) == section) inSection = true;
            continue;
        }
        if (equals == std::string::npos) {
            if (!line.empty() && line[0] == '[') done = true;
            continue;
        }
        if (trimmed(line.substr(0, equals), " \t", " \t") != key) continue;
        // The value ends at a second equals sign, so "a=b=c" gives "b" for key a.
        size_t next = line.find('=', equals + 1);
        std::string value =
            line.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1);
        value = trimmed(value, " \t", " ;,\t\n\r");
        if (value.empty()) {
            copied = 0;  // found without a value: a later line may still give one
            continue;
        }
        copyBounded(out, outSize, value);
        copied = static_cast<int>(strlen(out));
        done = true;
    }
    fclose(file);
    if (copied > 0) return copied;
    // The default is used only when the key never appeared. A key that was present but empty
    // leaves the buffer as the caller had it.
    if (copied < 0 && defaultText) copyBounded(out, outSize, defaultText);
    return 0;
}

int VexoGetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
    char buffer[256] = {0};
    int length = VexoGetPrivateProfileString(section, key, "-1", buffer, sizeof buffer, path);
    // The text "-1" with length 0 can only be the default just passed in, meaning the key is
    // absent. A stored -1 comes back with length 2 and is returned as a number.
    if (length != 0 || strcmp(buffer, "-1") != 0) return atoi(buffer);
    return defaultValue;
}

int VexoWritePrivateProfileString(const char* section, const char* key, const char* value, const char* path) {
    if (!section || !key || !value || !path) return 0;
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) || strchr(section, ']') ||
        strchr(key, '=')) {
        WriteLog(1, "%s(%d)-%s: refused a line break in [%s] %s", __FILE__, __LINE__,
                 "VexoWritePrivateProfileString", section, key);
        return 0;
    }
    // The lock spans reading, editing and replacing. Without it, two writers could start from the
    // same content and the later one would drop the other's key.
    std::lock_guard<std::mutex> guard(g_writeLock);
    std::string content;
    if (FILE* file = fopen(path, "rb")) {
        char block[4096];
        size_t n;
        while ((n = fread(block, 1, sizeof block, file)) > 0) content.append(block, n);
        bool failed = ferror(file) != 0;
        fclose(file);
        if (failed) return 0;
    } else if (errno != ENOENT) {
        WriteLog(1, "%s(%d)-%s: fopen error %d", __FILE__, __LINE__, "VexoWritePrivateProfileString", errno);
        return 0;
    }
    for (char& c : content) {
        // NUL bytes become line ends so that the text after them is scanned as separate lines. The
        // length stays the same.
        if (c == '\0') c = '\n';
    }

    bool sectionFound = false;
    size_t keyStart = std::string::npos;
    size_t keyEnd = std::string::npos;
    size_t insertAt = std::string::npos;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        size_t next = end == std::string::npos ? content.size() : end + 1;
        std::string line =
            trimmed(content.substr(pos, (end == std::string::npos ? content.size() : end) - pos), " \t", "");
        // Only the copy used for matching is cut; the content itself keeps its comments.
        size_t comment = line.find("//");
        if (comment != std::string::npos) line.resize(comment);
        bool skip = line.empty();
        for (size_t i = 0; !skip && i < line.size(); ++i) {
            // A line with a backslash not followed by x or X is never matched as a header or a
            // key, and is carried over unchanged.
            if (line[i] == '\\' && (i + 1 >= line.size() || (line[i + 1] != 'x' && line[i + 1] != 'X')))
                skip = true;
        }
        if (!skip) {
            size_t equals = line.find('=');
            if (!sectionFound) {
                if (line[0] == '[' && strcasecmp(sectionName(line).c_str(), section) == 0)
                    sectionFound = true;
            } else if (equals == std::string::npos) {
                if (line[0] == '[') {
                    // Reaching the next header means the key is absent, so the entry goes just
                    // before it. Adding y=2 to section a of "[a]", "x=1", "[b]" inserts at byte 8,
                    // where "[b]" begins.
                    insertAt = pos;
                    break;
                }
            } else if (strcasecmp(trimmed(line.substr(0, equals), " \t", " \t").c_str(), key) == 0) {
                // The range covers the whole line with its line end, so a comment on that line is
                // replaced too.
                keyStart = pos;
                keyEnd = next;
                break;
            }
        }
        pos = next;
    }

    std::string entry = std::string(key) + "=" + value + "\n";
    std::string result;
    // Without this, an entry appended after a last line that lacks a line end would join that
    // line.
    auto withNewline = [](std::string text) {
        if (!text.empty() && text.back() != '\n') text += '\n';
        return text;
    };
    if (!sectionFound) {
        result = withNewline(content) + "[" + section + "]\n" + entry;
    } else if (keyStart != std::string::npos) {
        result = content.substr(0, keyStart) + entry + content.substr(keyEnd);
    } else if (insertAt != std::string::npos) {
        result = content.substr(0, insertAt) + entry + content.substr(insertAt);
    } else {
        result = withNewline(content) + entry;
    }
    if (WriteFileAtomically(path, result.data(), result.size()) != 0) {
        WriteLog(1, "%s(%d)-%s: fopen error %d", __FILE__, __LINE__, "VexoWritePrivateProfileString", errno);
        return 0;
    }
    return 1;
}

CIniFile::CIniFile(const char* path) { SetPath(path); }

CIniFile::~CIniFile() { free(m_path); }

void CIniFile::SetPath(const char* path) {
    // A null path keeps the current one. Otherwise the old copy is freed, so a pointer obtained
    // earlier from GetPath is no longer valid.
    if (!path) return;
    free(m_path);
    m_path = strdup(path);
}

int CIniFile::GetString(const char* section, const char* key, char* out, int size) {
    if (!m_path) return 0;
    // The empty default clears the caller's buffer when the file is readable but lacks the key.
    return VexoGetPrivateProfileString(section, key, "", out, size, m_path);
}

int CIniFile::GetInt(const char* section, const char* key, int defaultValue) {
    if (!m_path) return defaultValue;
    return VexoGetPrivateProfileInt(section, key, defaultValue, m_path);
}

int CIniFile::WriteString(const char* section, const char* key, const char* value) {
    if (!m_path) return 0;
    return VexoWritePrivateProfileString(section, key, value, m_path);
}
