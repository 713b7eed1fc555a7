// Feeds arbitrary text to the own-link parser: no crash, and an accepted link yields a positive length, a
// hash of 40 hexadecimal digits and a name without "|".
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "p2p/core/VexoLink.h"

namespace {
void check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int64_t length = 0;
    std::string hash, name;
    int result = ParseVexoLink(text.c_str(), &length, &hash, &name);
    check(result == 0 || result == -1 || result == -5);
    if (result == 0) {
        check(length > 0);
        check(hash.size() == 40);
        for (char c : hash) check(isxdigit(static_cast<unsigned char>(c)) != 0);
        check(!name.empty() && name.find('|') == std::string::npos);
    }
    return 0;
}
