/*
 * Gathers stateless helpers that callers use independently of each other. The text tests search
 * with regular expressions shared through compiled(), and a hit anywhere in the text is enough.
 * The network messages go from error code to string key to localized text, and a missing text is
 * answered with false or nullopt.
 */
#include "browser/shell/utilities/CommonUtility.h"

#include "platform/base/Regex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/Image.h"

namespace browser {
namespace {

// One label that cannot start with a hyphen, up to 64 further characters, a dot and a listed
// ending. Nothing anchors the pattern, so "see example.com now" matches through "example.com".
constexpr const char* kDomainPattern =
    "[a-z0-9\\x{00A0}-\\x{D7FF}\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFEF}]"
    "[a-z0-9\\x{00A0}-\\x{D7FF}\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFEF}\\-]{0,64}\\."
    "(aero|arpa|asia|a[cdefgilmnoqrstuwxz]|biz|b[abdefghijmnorstvwyz]|cat|com|coop|c[acdfghiklmnoruvxyz]|"
    "d[ejkmoz]|edu|e[cegrstu]|f[ijkmor]|gov|g[abdefghilmnpqrstuwy]|h[kmnrtu]|info|int|i[delmnoqrst]|jobs|"
    "j[emop]|k[eghimnprwyz]|l[abcikrstuvy]|mil|mobi|museum|m[acdeghklmnopqrstuvwxyz]|name|net|"
    "n[acefgilopruz]|org|om|pro|p[aefghklmnrstwy]|qa|r[eosuw]|s[abcdeghijklmnortuvyz]|tel|travel|"
    "t[cdfghjklmnoprtvwz]|u[agksyz]|v[aceginu]|s[fs]|xn--0zwm56d|xn--11b5bs3a9aj6g|xn--80akhbyknj4f|"
    "xn--9t4b11yi5a|xn--deba0ad|xn--g6w251d|xn--hgbk6aj7f53bba|xn--hlcj6aya9esc7a|xn--jxalpdlp|"
    "xn--kgbechtv|xn--zckzah|y[etu]|z[zmw])";

constexpr const char* kIPv4Pattern =
    "(25[0-5]|2[0-4][0-9]|[0-1][0-9]{2}|[1-9][0-9]|[1-9])\\.(25[0-5]|2[0-4][0-9]|[0-1][0-9]{2}|[0-9][0-9]|[1-"
    "9]|0)"
    "\\.(25[0-5]|2[0-4][0-9]|[0-1][0-9]{2}|[0-9][0-9]|[1-9]|0)\\.(25[0-5]|2[0-4][0-9]|[0-1][0-9]{2}|[0-9][0-"
    "9]|"
    "[1-9])";

constexpr const char* kEmailPattern = "\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*";

// Compiled once; the patterns are fixed and valid.
const platform::Regex& compiled(const char* pattern) {
    static const platform::Regex domain =
        *platform::Regex::compile(kDomainPattern, platform::Regex::CaseInsensitive);
    static const platform::Regex ipv4 =
        *platform::Regex::compile(kIPv4Pattern, platform::Regex::CaseInsensitive);
    static const platform::Regex email =
        *platform::Regex::compile(kEmailPattern, platform::Regex::CaseInsensitive);
    // The choice compares pointers, not pattern text, so callers must pass one of the constants
    // above. Any pointer other than the first two selects the e-mail expression, so a new pattern
    // needs its own branch here.
    if (pattern == kDomainPattern) return domain;
    if (pattern == kIPv4Pattern) return ipv4;
    return email;
}

}  // namespace

std::vector<std::string> CommonUtility::getPackageListFromDirectory(const std::string& folder) {
    auto fm = platform::FileManager::defaultManager();
    std::vector<std::string> folders;
    auto names = fm->contentsOfDirectoryAtPath(folder);
    if (!names) return folders;
    for (const std::string& name : *names) {
        bool isDirectory = false;
        // The check needs the full path, but the result holds bare names. Plain files are skipped.
        if (fm->fileExistsAtPath(folder + "/" + name, &isDirectory) && isDirectory) folders.push_back(name);
    }
    return folders;
}

std::string CommonUtility::messageKeyForNetworkErrorCode(int code) {
    switch (code) {
        case -1009:
            return "KSNetworkMessage_kCFURLErrorNotConnectedToInternet";
        case -1005:
            return "KSNetworkMessage_kCFURLErrorNetworkConnectionLost";
        case -1004:
            return "KSNetworkMessage_kCFURLErrorCannotConnectToHost";
        case -1003:
            return "KSNetworkMessage_kCFURLErrorCannotFindHost";
        case -1001:
            return "KSNetworkMessage_kCFURLErrorTimedOut";
        default:
            // Codes without a message of their own share this general key, so the lookup always
            // has a key to work with.
            return "KSNetworkMessage_Common";
    }
}

std::string CommonUtility::messageForNetworkError(const platform::Error& error) {
    return platform::Bundle::mainBundle()->localizedStringForKey(messageKeyForNetworkErrorCode(error.code),
                                                                 "");
}

std::shared_ptr<platform::Image> CommonUtility::imageNamed(const std::string& name) {
    return platform::Image::imageWithContentsOfFile(platform::Bundle::mainBundle()->resourcePath() + "/" +
                                                    name);
}

bool CommonUtility::isUrl(const std::optional<std::string>& text) {
    if (!text) return false;
    if (compiled(kDomainPattern).firstMatch(*text)) return true;
    return compiled(kIPv4Pattern).firstMatch(*text).has_value();
}

bool CommonUtility::isEmail(const std::optional<std::string>& text) {
    if (!text) return false;
    return compiled(kEmailPattern).firstMatch(*text).has_value();
}

std::optional<std::string> CommonUtility::fetchMainUrlStr(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::size_t scheme = text->find("://");
    if (scheme == std::string::npos) return std::nullopt;
    std::size_t slash = text->find('/', scheme + 3);
    if (slash == std::string::npos) return *text;
    return text->substr(0, slash);
}

}  // namespace browser
