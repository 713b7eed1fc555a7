/*
 * Takes a link apart from its end, cutting off the name, then the hash, then the length. As the
 * name is removed before the slash is searched for, a "/" inside it does no harm, while a "|"
 * inside it would shift the fields. The outputs are written only after all checks have passed and
 * each may be null.
 */
#include "p2p/core/VexoLink.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool isHex40(const std::string& text) {
    if (text.size() != 40) return false;
    for (char c : text) {
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

int ParseVexoLink(const char* link, int64_t* length, std::string* hashText, std::string* name) {
    if (!link) return -5;
    std::string text = link;
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find("vexo://") == std::string::npos) return -1;
    text = trimmed(text);
    if (text.empty() || text.back() != '|') return -5;
    text.pop_back();
    size_t bar = text.rfind('|');
    if (bar == std::string::npos) return -5;
    std::string fileName = text.substr(bar + 1);
    if (fileName.empty()) return -5;
    text.erase(bar);
    bar = text.rfind('|');
    if (bar == std::string::npos) return -5;
    std::string hash = text.substr(bar + 1);
    if (!isHex40(hash)) return -5;
    text.erase(bar);
    size_t slash = text.rfind('/');
    if (slash == std::string::npos) return -5;
    std::string number = text.substr(slash + 1);
    // INT64_MAX has 19 digits, so longer numbers are refused; a 19-digit number above it is
    // clamped to INT64_MAX by strtoll.
    if (number.empty() || number.size() > 19) return -5;
    for (char c : number) {
        if (c < '0' || c > '9') return -5;
    }
    int64_t value = strtoll(number.c_str(), nullptr, 10);
    if (value <= 0) return -5;
    if (length) *length = value;
    if (hashText) *hashText = hash;
    if (name) *name = fileName;
    return 0;
}

