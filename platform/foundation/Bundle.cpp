/*
 * Finds a package's files and localized texts on disk. The main bundle comes from a set path, the
 * environment or the surroundings of the executable, while bundles opened by path are cached under
 * their normalized path. Lookups walk the .lproj folders in an order led by the preferred
 * language, which is read again for each walk. Strings tables are loaded on first use and kept in
 * their bundle: property lists go to PropertyList, and old-style text goes through a small UTF-16
 * parser here.
 */
#include "platform/foundation/Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/base/AsciiText.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListFormats.h"
#include "platform/foundation/Singletons.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kDefaultLanguage = "zh_CN";

struct BundleSettings {
    std::mutex mutex;
    std::string mainPath;
    std::string language = kDefaultLanguage;
};

BundleSettings& settings() {
    // The settings are allocated once and not deleted, so the pointer held by the reset hook stays
    // valid. A reset restores the default values in place.
    static BundleSettings* s = [] {
        auto* made = new BundleSettings;
        Singletons::addResetHook([made] {
            std::lock_guard lock(made->mutex);
            made->mainPath.clear();
            made->language = kDefaultLanguage;
        });
        return made;
    }();
    return *s;
}

// Bundles made by path, so that each folder's tables are parsed once.
struct BundleCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Bundle>> bundles;
};

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

// Tries the path set by the program, then the environment variable, then folders near the
// executable. An empty result yields a bundle without resources.
std::string locateMainBundle() {
    {
        std::lock_guard lock(settings().mutex);
        if (!settings().mainPath.empty()) return settings().mainPath;
    }
    if (const char* env = std::getenv("KESU_RESOURCES"); env && *env) return env;
    char buffer[4096];
    // readlink() adds no terminating zero, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    fs::path folder = fs::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path();
    // Next to the executable a plain "resources" folder is enough. Further up it must hold an
    // Info.plist, so that an unrelated folder of the same name is passed over. For /a/build/app
    // the walk checks /a/build, then /a, then /.
    if (isDirectory(folder / "resources")) return (folder / "resources").string();
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (isFile(at / "resources" / "Info.plist")) return (at / "resources").string();
        // The root is its own parent, so without this check the walk would not end.
        if (at == at.parent_path()) break;
    }
    return {};
}

// Other spellings of a language's folder: "zh_CN" is also "zh-Hans", "zh-CN" and "zh_Hans".
std::vector<std::string> languageFolders(const std::string& language) {
    // The order is the search order, with the exact spelling first. "zh_CN" gives zh_CN, zh-CN,
    // zh-Hans, zh_Hans, zh; "en_US" gives en_US, en-US, en.
    std::vector<std::string> names{language};
    auto add = [&](const std::string& n) {
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    };
    std::string dashed = language, underscored = language;
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    std::replace(underscored.begin(), underscored.end(), '-', '_');
    add(dashed);
    add(underscored);
    if (dashed == "zh-CN" || dashed == "zh-Hans" || dashed == "zh-SG") {
        for (const char* n : {"zh-Hans", "zh_CN", "zh-CN", "zh_Hans"}) add(n);
    } else if (dashed == "zh-TW" || dashed == "zh-Hant" || dashed == "zh-HK") {
        for (const char* n : {"zh-Hant", "zh_TW", "zh-TW", "zh_Hant"}) add(n);
    }
    if (auto cut = dashed.find('-'); cut != std::string::npos) add(dashed.substr(0, cut));
    return names;
}

// Old-style strings tables: "key" = "value"; entries, /* */ and // comments, unquoted simple words.
class StringsParser {
public:
    std::string error;

    explicit StringsParser(std::u16string text) : _text(std::move(text)) {}

    // Reads entries until the text runs out. Empty text gives an empty dictionary, a repeated key
    // keeps its last value, and the first error discards the entries read so far. The last entry
    // needs its ';' as well.
    std::optional<Value::Dictionary> parse() {
        Value::Dictionary entries;
        for (;;) {
            if (!skip()) return std::nullopt;
            if (_at >= _text.size()) break;
            std::optional<std::string> key = token();
            if (!key) return std::nullopt;
            if (!skip()) return std::nullopt;
            if (peek() == u';') {  // "key"; stands for "key" = "key";
                ++_at;
                entries[*key] = Value(*key);
                continue;
            }
            if (peek() != u'=') return fail("expected '=' after \"" + *key + "\"");
            ++_at;
            if (!skip()) return std::nullopt;
            std::optional<std::string> value = token();
            if (!value) return std::nullopt;
            if (!skip()) return std::nullopt;
            if (peek() != u';') return fail("expected ';' after the value of \"" + *key + "\"");
            ++_at;
            entries[*key] = Value(std::move(*value));
        }
        return entries;
    }

private:
    std::u16string _text;
    std::size_t _at = 0;

    // The zero character stands for the end of the text, so callers can compare without a bounds
    // check of their own.
    char16_t peek() const { return _at < _text.size() ? _text[_at] : u'\0'; }

    // The first message is kept, with its offset counted in UTF-16 units. Returning nullopt lets
    // callers with different optional result types return this call directly.
    std::nullopt_t fail(std::string message) {
        if (error.empty()) error = message + " (offset " + std::to_string(_at) + ")";
        return std::nullopt;
    }

    // Moves past blanks, byte order marks and comments. False means an unterminated comment;
    // reaching the end of the text is a success, which the caller has to check for.
    bool skip() {
        while (_at < _text.size()) {
            char16_t c = _text[_at];
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0xFEFF) {
                ++_at;
            } else if (c == u'/' && _at + 1 < _text.size() && _text[_at + 1] == u'/') {
                while (_at < _text.size() && _text[_at] != u'\n') ++_at;
            } else if (c == u'/' && _at + 1 < _text.size() && _text[_at + 1] == u'*') {
                std::size_t end = _text.find(u"*/", _at + 2);
                if (end == std::u16string::npos) {
                    fail("unterminated comment");
                    return false;
                }
                _at = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // A slash belongs to a word, so in a//b the slashes are part of the token. Comments are
    // recognized between tokens, where skip() runs.
    static bool isWordCharacter(char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_' || c == u'$' || c == u'.' || c == u':' || c == u'/' || c == u'-';
    }

    std::optional<std::string> utf8(const std::u16string& wide) {
        std::string out;
        if (!propertylist::utf16ToUtf8(wide, out)) return fail("malformed text");
        return out;
    }

    // The range check comes before the narrowing cast; otherwise a wide character such as 0x0131
    // would be cut to 0x31 and pass for the digit 1.
    static int hexDigit(char16_t c) { return c < 0x80 ? hexDigitValue(static_cast<char>(c)) : -1; }

    // Reads a quoted string or a bare word and leaves the position just after it. Callers run
    // skip() first, since a leading blank here is an error.
    std::optional<std::string> token() {
        char16_t c = peek();
        if (c != u'"') {
            std::size_t start = _at;
            while (_at < _text.size() && isWordCharacter(_text[_at])) ++_at;
            // An empty bare word is refused, whereas a quoted "" is a valid empty string.
            if (_at == start) return fail("expected a quoted string");
            return utf8(_text.substr(start, _at - start));
        }
        ++_at;
        std::u16string out;
        for (;;) {
            if (_at >= _text.size()) return fail("unterminated string");
            c = _text[_at++];
            if (c == u'"') break;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (_at >= _text.size()) return fail("unterminated string");
            c = _text[_at++];
            switch (c) {
                case u'n':
                    out += u'\n';
                    break;
                case u't':
                    out += u'\t';
                    break;
                case u'r':
                    out += u'\r';
                    break;
                case u'a':
                    out += u'\a';
                    break;
                case u'b':
                    out += u'\b';
                    break;
                case u'f':
                    out += u'\f';
                    break;
                case u'v':
                    out += u'\v';
                    break;
                case u'U':
                case u'u': {
                    char16_t unit = 0;
                    int digits = 0;
                    // Takes one to four digits and stops at the first character that is not
                    // hexadecimal: \U4e2d gives 0x4E2D. Units are appended singly, so a surrogate
                    // pair written as two escapes is complete by the time the whole string is
                    // converted.
                    while (digits < 4 && _at < _text.size() && hexDigit(_text[_at]) >= 0) {
                        unit = static_cast<char16_t>(unit * 16 + hexDigit(_text[_at++]));
                        ++digits;
                    }
                    if (digits == 0) return fail("bad \\U escape");
                    out += unit;
                    break;
                }
                default:
                    if (c >= u'0' && c <= u'7') {
                        // Up to three octal digits name a byte.
                        int byte = c - u'0';
                        // One digit is already taken, so two more at most: \101 goes 1, 8, 65,
                        // which is 'A'. The mask below keeps eight bits, turning \777 (511) into
                        // 255.
                        for (int k = 0;
                             k < 2 && _at < _text.size() && _text[_at] >= u'0' && _text[_at] <= u'7'; ++k)
                            byte = byte * 8 + (_text[_at++] - u'0');
                        out += static_cast<char16_t>(byte & 0xFF);
                    } else {
                        out += c;  // \" \\ \' and any other character stand for themselves
                    }
            }
        }
        return utf8(out);
    }
};

}  // namespace

// The info starts as an empty dictionary and stays so when Info.plist is missing, unreadable or
// not a dictionary, which leaves the key lookups something to search.
Bundle::Bundle(std::string path) : _path(std::move(path)), _info(Value::dictionary()) {
    std::string infoPath = (fs::path(_path) / "Info.plist").string();
    if (!_path.empty() && isFile(infoPath)) {
        std::optional<Value> info = PropertyList::readFile(infoPath);
        if (info && info->isDictionary()) _info = std::move(*info);
    }
}

std::shared_ptr<Bundle> Bundle::mainBundle() {
    return Singletons::get<Bundle>([] { return std::make_shared<Bundle>(locateMainBundle()); });
}

void Bundle::setMainBundlePath(const std::string& path) {
    {
        // The path is stored as well as used, so a main bundle that has to be located again is
        // found in the same place.
        std::lock_guard lock(settings().mutex);
        settings().mainPath = path;
    }
    Singletons::set<Bundle>(std::make_shared<Bundle>(path));
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
    if (path.empty() || !isDirectory(path)) return nullptr;
    // Different spellings of a folder must share one cache entry: "/a/./b/" and "/a/b" both become
    // "/a/b". The length check keeps "/" itself from becoming empty.
    std::string key = fs::path(path).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    auto cache = Singletons::get<BundleCache>();
    std::lock_guard lock(cache->mutex);
    // Indexing inserts a null pointer for a new key, and the reference fills it under the same
    // lock, so concurrent callers receive the same bundle.
    std::shared_ptr<Bundle>& bundle = cache->bundles[key];
    if (!bundle) bundle = std::make_shared<Bundle>(key);
    return bundle;
}

void Bundle::setPreferredLanguage(const std::string& language) {
    std::lock_guard lock(settings().mutex);
    settings().language = language.empty() ? kDefaultLanguage : language;
}

std::string Bundle::preferredLanguage() {
    std::lock_guard lock(settings().mutex);
    return settings().language;
}

std::string Bundle::bundleIdentifier() const {
    const Value& identifier = _info["CFBundleIdentifier"];
    return identifier.isString() ? *identifier.string() : std::string();
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const { return _info[key]; }

// Lists the existing .lproj folders, best match first: the preferred language, Base, the
// development region, then the rest. With zh_CN preferred, region "en" and folders en, fr and
// zh-Hans, the order is zh-Hans, en, fr.
std::vector<std::string> Bundle::localizedFolders() const {
    std::vector<std::string> folders;
    auto add = [&](const std::string& name) {
        std::string folder = name + ".lproj";
        // A name may be offered by several of the steps below; its first and highest place counts.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end() &&
            isDirectory(fs::path(_path) / folder))
            folders.push_back(folder);
    };
    for (const std::string& name : languageFolders(preferredLanguage())) add(name);
    add("Base");
    if (const Value& region = _info["CFBundleDevelopmentRegion"]; region.isString())
        for (const std::string& name : languageFolders(*region.string())) add(name);
    // Then whatever other localizations the package has, in name order.
    std::error_code ec;
    std::vector<std::string> others;
    for (fs::directory_iterator it(_path, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".lproj") others.push_back(it->path().stem().string());
    // Directory iteration has no fixed order, so sorting makes the fallback the same on each
    // machine.
    std::sort(others.begin(), others.end());
    for (const std::string& name : others) add(name);
    return folders;
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                    const std::string& directory) const {
    if (_path.empty() || name.empty()) return {};
    std::string file = name;
    // The type may come with or without its dot: "png" and ".png" both give "name.png".
    if (!type.empty()) file += (type.front() == '.' ? "" : ".") + type;
    fs::path root(_path);
    fs::path base = directory.empty() ? root : root / directory;
    std::error_code ec;
    // A file outside the .lproj folders wins over the localized ones.
    if (fs::exists(base / file, ec)) return (base / file).string();
    for (const std::string& folder : localizedFolders()) {
        // With a directory given, both layouts are tried in each language before the next one:
        // directory/en.lproj/file, then en.lproj/directory/file.
        fs::path candidate = directory.empty() ? root / folder / file : root / directory / folder / file;
        if (fs::exists(candidate, ec)) return candidate.string();
        candidate = root / folder / directory / file;
        if (!directory.empty() && fs::exists(candidate, ec)) return candidate.string();
    }
    return {};
}

std::vector<std::string> Bundle::pathsForResourcesOfType(const std::string& type,
                                                         const std::string& directory) const {
    std::vector<std::string> paths;
    if (_path.empty()) return paths;
    std::string extension = type.empty() ? "" : (type.front() == '.' ? type : "." + type);
    fs::path base = directory.empty() ? fs::path(_path) : fs::path(_path) / directory;
    std::error_code ec;
    // Lists just this folder, without descending, and subfolders with a matching extension are
    // included. A folder that cannot be opened gives an empty list.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
        if (extension.empty() || it->path().extension() == extension) paths.push_back(it->path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

const Value::Dictionary* Bundle::table(const std::string& file) const {
    std::lock_guard lock(_tablesMutex);
    auto found = _tables.find(file);
    if (found == _tables.end()) {
        // A missing or malformed file is stored as an empty optional, so it is not read again and
        // a file added later goes unnoticed by this bundle. Parsing under the lock keeps two
        // threads from loading the same table twice.
        std::optional<Value::Dictionary> parsed;
        if (isFile(file))
            if (std::optional<Data> data = FileManager::contentsAtPath(file)) parsed = stringsFromData(*data);
        found = _tables.emplace(file, std::move(parsed)).first;
    }
    return found->second ? &*found->second : nullptr;
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const {
    std::string file = (table.empty() ? std::string("Localizable") : table) + ".strings";
    if (!_path.empty()) {
        std::vector<std::string> places = localizedFolders();
        places.push_back("");  // an unlocalized table at the package root comes last
        for (const std::string& folder : places) {
            // The qualifier is needed because the parameter named table hides the method.
            const Value::Dictionary* entries = this->table((fs::path(_path) / folder / file).string());
            if (!entries) continue;
            auto found = entries->find(key);
            // A table without the key does not end the search, so a partly translated language
            // falls back text by text to the next folder.
            if (found != entries->end() && found->second.isString()) return *found->second.string();
        }
    }
    return value.empty() ? key : value;
}

// The word is both key and fallback, so "Done" is shown as is when no table translates it.
std::string Bundle::systemText(const std::string& word) { return mainBundle()->localizedStringForKey(word); }

std::optional<Value::Dictionary> Bundle::stringsFromData(const Data& data, std::string* error) {
    const std::uint8_t* p = data.bytes();
    std::size_t n = data.length();
    auto failWith = [&](const std::string& message) -> std::optional<Value::Dictionary> {
        if (error) *error = message;
        return std::nullopt;
    };
    // Eight bytes are enough to tell the formats apart: the binary mark is exactly that long, and
    // the XML one is shorter.
    std::string start(reinterpret_cast<const char*>(p), std::min<std::size_t>(n, 8));
    if (start == "bplist00" || start.rfind("<?xml", 0) == 0) {
        std::string message;
        std::optional<Value> list = PropertyList::read(data, &message);
        if (!list) return failWith(message);
        if (!list->isDictionary()) return failWith("the property list is not a dictionary");
        return *list->dictionaryValue();
    }
    std::u16string text;
    // UTF-16 is recognized by its byte order mark alone; text without one is read as UTF-8.
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        if (n % 2 != 0) return failWith("odd length for UTF-16 text");
        bool little = p[0] == 0xFF;
        text.reserve(n / 2);
        // Starts after the mark. FF FE 41 00 and FE FF 00 41 both give 0x0041.
        for (std::size_t i = 2; i + 1 < n; i += 2)
            text += static_cast<char16_t>(little ? (p[i] | (p[i + 1] << 8)) : ((p[i] << 8) | p[i + 1]));
    } else {
        std::string_view bytes(reinterpret_cast<const char*>(p), n);
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        if (!propertylist::utf8ToUtf16(bytes, text)) return failWith("the text is neither UTF-8 nor UTF-16");
    }
    StringsParser parser(std::move(text));
    std::optional<Value::Dictionary> entries = parser.parse();
    if (!entries) return failWith(parser.error);
    return entries;
}

}  // namespace platform
