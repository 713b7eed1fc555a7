#pragma once
// The video component's link forms and their conversions:
//   vexo form   "vexo://LENGTH|HASH|NAME|"  (plain 40-hex-digit hash; the final "|" may be missing)
//   http form   "http://HOST:PORT/LENGTH/SCRAMBLED-HASH/NAME"
//   local proxy "http://127.0.0.1:PORT/LENGTH/SCRAMBLED-HASH/NAME", the engine's local media server (18022
//   unless the run chose another port for it).
// Every function but the proxy port is pure: unrecognised input answers false or nullopt.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// The two constants of the http form's hash scramble. The engine's local media server undoes the scramble
// with the same values, so they never change.
struct VXLinkHashScramble {
    static constexpr std::array<std::uint8_t, 4> kRotations = {7, 13, 19, 27};
    static constexpr std::array<std::uint8_t, 4> kMask = {0x5A, 0xC3, 0x96, 0x3C};
};

class VXConstValue {
public:
    // The player's initial volume.
    static float defaultVolume() { return 0.2f; }
};

namespace StringNet {
bool isVexoURL(std::string_view text);
bool isVexoHttpURL(std::string_view text);
bool isVexoLink(std::string_view text);
// Whether the text already looks percent-encoded (a "%" with another "%" three characters later).
bool isBaseUrlAddres(std::string_view text);
}  // namespace StringNet

namespace StringURLTransform {
// The port of proxy URLs: localMediaServerPort().
std::string localProxyPort();
// The local proxy URL of a vexo-form ("vexo:" in lower case only) or http-form link.
std::optional<std::string> urlVexo2Http(std::string_view link);
// The vexo form of an http-form link; a vexo-form link comes back unchanged.
std::optional<std::string> urlHttp2Vexo(std::string_view link);
// Plain hash -> scrambled hash and back, as 40 upper-case hexadecimal digits. Parsing stops at the first
// non-hexadecimal character; missing bytes count as zero.
std::string hashVexo2Http(std::string_view hash);
std::string hashHttp2Vexo(std::string_view hash);
// The plain hash (vexo form: as written; http form: unscrambled, upper case), the name and the length text.
std::optional<std::string> getHashFromURL(std::string_view link);
std::optional<std::string> getNameFromURL(std::string_view link);
std::optional<std::string> getLenFromURL(std::string_view link);

// A link's name made safe to join to a folder: "/", "\" and NUL become "_", and a name that is empty,
// "." or ".." becomes "_". Names from links must pass through this before they become paths.
std::string safeFileName(std::string_view name);
// safeFileName of getNameFromURL; nullopt when the link has no name.
std::optional<std::string> getSafeFileNameFromURL(std::string_view link);
}  // namespace StringURLTransform

}  // namespace vexo
