// Every text key the code hands to a text lookup has a text in the package's tables: the browser's
// "Localizable.strings" (Bundle::localizedStringForKey) and the video component's "LocalString_zh-Hans.plist"
// (VXText::localString, VXLocalizedString). A key without a text would be shown to the user as the raw key.
// The keys are read from the sources: literal arguments of the lookups and of the small helpers a source file
// defines around them (`std::string localized(const std::string& key) { return ...lookup(key); }`).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace {

enum class Table { Browser, Component };

struct Lookup {
    std::string name;  // the function called, e.g. "localizedStringForKey" or "localized"
    Table table;
    // Only called through this class ("VXText::localString"), not a bare "localString" of another class.
    std::string qualifier;
    int argument = 0;            // which argument is the key
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::size_t skipSpace(const std::string& text, std::size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// The literal starting at `at` (a '"'), unescaped; false when `at` is not a literal.
bool readLiteral(const std::string& text, std::size_t at, std::string& out) {
    if (at >= text.size() || text[at] != '"') return false;
    out.clear();
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (text[i] == '"') {
            return true;
        } else {
            out += text[i];
        }
    }
    return false;
}

// Each place "name(" is called as a whole word: the index just after the parenthesis.
std::vector<std::size_t> callsOf(const std::string& text, const std::string& name,
                                 const std::string& qualifier) {
    std::vector<std::size_t> out;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && isWordChar(text[at - 1])) continue;
        const bool qualified = !qualifier.empty() && at >= qualifier.size() &&
                               text.compare(at - qualifier.size(), qualifier.size(), qualifier) == 0;
        if (!qualifier.empty() && !qualified) continue;
        // Another class's member of the same name (the browser's lookup is always a member call).
        if (!qualified && name != "localizedStringForKey" && at >= 2 && text.compare(at - 2, 2, "::") == 0) continue;
        std::size_t end = skipSpace(text, at + name.size());
        if (end < text.size() && text[end] == '(') out.push_back(end + 1);
    }
    return out;
}

// The top-level, comma-separated parts of a bracketed list whose text starts at `at` (just after the
// opening bracket); `end` gets the index of the closing bracket.
std::vector<std::string> splitList(const std::string& text, std::size_t at, std::size_t* end = nullptr) {
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            part += text.substr(i, j - i + 1);
            i = j;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) {
                parts.push_back(part);
                if (end) *end = i;
                return parts;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            parts.push_back(part);
            part.clear();
            continue;
        }
        part += c;
    }
    return parts;
}

// The text of the brace block that starts at or after `at`.
std::string blockAfter(const std::string& text, std::size_t at) {
    std::size_t open = text.find('{', at);
    if (open == std::string::npos) return {};
    std::size_t close = open;
    splitList(text, open + 1, &close);
    return text.substr(open + 1, close - open - 1);
}

// The keys an argument expression can yield: its literals, the literals a same-file function it calls
// returns or an array it indexes holds, and the value a local variable it names was given.
void keysOfExpression(const std::string& text, const std::string& expr, std::size_t at,
                      std::set<std::string>& keys, int depth = 0) {
    bool literal = false;
    for (std::size_t i = 0; i < expr.size(); ++i) {
        if (expr[i] != '"') continue;
        std::string key;
        if (!readLiteral(expr, i, key)) break;
        keys.insert(key);
        literal = true;
        for (++i; i < expr.size() && expr[i] != '"'; ++i)
            if (expr[i] == '\\') ++i;
    }
    if (literal || depth > 1) return;
    std::size_t p = skipSpace(expr, 0), q = p;
    while (q < expr.size() && (isWordChar(expr[q]) || expr[q] == ':')) ++q;
    if (q == p) return;
    const std::string name = expr.substr(p, q - p);
    const std::size_t after = skipSpace(expr, q);
    if (after < expr.size() && (expr[after] == '(' || expr[after] == '[')) {
        // A function or array of this file: "NAME(...) {" or "NAME[] = {".
        const std::string head = name + (expr[after] == '(' ? "(" : "[]");
        for (std::size_t d = text.find(head); d != std::string::npos; d = text.find(head, d + 1)) {
            if (d > 0 && isWordChar(text[d - 1])) continue;
            std::size_t close = d;
            if (expr[after] == '(') splitList(text, d + head.size(), &close);
            std::size_t brace = skipSpace(text, close + 1);
            if (expr[after] == '[') brace = skipSpace(text, skipSpace(text, d + head.size()) + 1);
            if (brace >= text.size() || text[brace] != '{') continue;
            for (const auto& part : splitList(text, brace + 1)) keysOfExpression(text, part, 0, keys, depth + 1);
            std::string body = blockAfter(text, brace);
            for (std::size_t r = body.find("return "); r != std::string::npos; r = body.find("return ", r + 1)) {
                std::size_t semi = body.find(';', r);
                keysOfExpression(text, body.substr(r + 7, semi - r - 7), 0, keys, depth + 1);
            }
        }
    } else if (at > 0) {
        // A local variable set shortly before: "NAME = EXPR;".
        std::size_t from = at > 600 ? at - 600 : 0;
        std::size_t d = text.rfind(name + " = ", at);
        if (d == std::string::npos || d < from) return;
        std::size_t semi = text.find(';', d);
        keysOfExpression(text, text.substr(d + name.size() + 3, semi - d - name.size() - 3), 0, keys, depth + 1);
    }
}

// A helper defined in this file around a lookup: "NAME(..., const std::string& PARAM, ...) ... lookup(PARAM".
void findHelpers(const std::string& text, const Lookup& lookup, std::map<std::string, Lookup>& helpers) {
    for (std::size_t args : callsOf(text, lookup.name, lookup.qualifier)) {
        std::size_t p = skipSpace(text, args), q = p;
        while (q < text.size() && isWordChar(text[q])) ++q;
        if (q == p) continue;
        const std::string param = "const std::string& " + text.substr(p, q - p);
        std::size_t h = text.rfind(param, args);
        if (h == std::string::npos || args - h > 600) continue;
        std::size_t open = text.rfind('(', h);
        if (open == std::string::npos) continue;
        std::size_t nameStart = open;
        while (nameStart > 0 && isWordChar(text[nameStart - 1])) --nameStart;
        if (nameStart == open) continue;
        const auto params = splitList(text, open + 1);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i].find(param) == std::string::npos) continue;
            Lookup helper{text.substr(nameStart, open - nameStart), lookup.table, "", static_cast<int>(i)};
            if (helper.name != lookup.name) helpers.emplace(helper.name, helper);
        }
    }
}

struct Use {
    std::string key;
    Table table;
    std::string where;  // file and line
};

std::vector<Use> keysInSources(const fs::path& root) {
    const std::vector<Lookup> lookups = {
        {"localizedStringForKey", Table::Browser, ""},
        // The platform's own controls take their words from the browser's table.
        {"systemText", Table::Browser, "Bundle::"},
        {"localString", Table::Component, "VXText::"},
        {"VXLocalizedString", Table::Component, ""},
    };
    std::vector<Use> uses;
    for (const char* folder : {"app", "browser", "kit", "vexo", "platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string text = readFile(entry.path());
            std::map<std::string, Lookup> helpers;
            for (const auto& lookup : lookups) findHelpers(text, lookup, helpers);
            std::vector<Lookup> all = lookups;
            for (const auto& [name, helper] : helpers) all.push_back(helper);
            for (const auto& lookup : all) {
                for (std::size_t args : callsOf(text, lookup.name, lookup.qualifier)) {
                    const auto parts = splitList(text, args);
                    if (static_cast<int>(parts.size()) <= lookup.argument) continue;
                    std::set<std::string> keys;
                    keysOfExpression(text, parts[static_cast<std::size_t>(lookup.argument)], args, keys);
                    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(args), '\n');
                    for (const auto& key : keys)
                        uses.push_back({key, lookup.table,
                                        fs::relative(entry.path(), root).string() + ":" + std::to_string(line)});
                }
            }
        }
    }
    return uses;
}

const fs::path kRoot = KESU_SOURCE_DIR;

TEST(TextKeysTest, EveryKeyTheCodeLooksUpHasAText) {
    platform::Bundle::setPreferredLanguage("zh-Hans");
    auto package = platform::Bundle::bundleWithPath((kRoot / "resources").string());
    ASSERT_TRUE(package);
    auto component = platform::PropertyList::readDictionaryFile((kRoot / "resources/LocalString_zh-Hans.plist").string());
    ASSERT_TRUE(component) << "the video component's text table cannot be read";

    const std::vector<Use> uses = keysInSources(kRoot);
    // The scan finds the lookups of both tables (a broken scan would pass with nothing found).
    std::set<std::string> browserKeys, componentKeys;
    for (const auto& use : uses) (use.table == Table::Browser ? browserKeys : componentKeys).insert(use.key);
    EXPECT_TRUE(browserKeys.count("KLCommonMsg_User_Agreement"));
    EXPECT_TRUE(componentKeys.count("VideoFileIsCorrupt"));
    EXPECT_TRUE(browserKeys.count("Photos"));

    const std::string absent = "\x01" "absent";
    for (const auto& use : uses) {
        if (use.key.empty()) continue;  // an empty title shows nothing
        std::string text;
        if (use.table == Table::Browser) {
            text = package->localizedStringForKey(use.key, absent);
            if (text == absent) text.clear();
        } else if (const platform::Value* found = component->find(use.key); found && found->string()) {
            text = *found->string();
        }
        EXPECT_FALSE(text.empty()) << use.where << ": the key \"" << use.key << "\" has no text in "
                                   << (use.table == Table::Browser ? "zh-Hans.lproj/Localizable.strings"
                                                                   : "LocalString_zh-Hans.plist");
    }
}

}  // namespace
