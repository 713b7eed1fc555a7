#pragma once
// One search engine of the engine list: its fields, the query address it builds for a keyword and the
// keyword it reads back out of one of its own result page addresses. The result-page pattern is
// compiled once, when the engine is made from its dictionary.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Regex.h"
#include "platform/base/URL.h"
#include "platform/base/Value.h"

namespace browser {

class LMSearchEngine {
public:
    static std::shared_ptr<LMSearchEngine> searchEngineWithDictionary(const platform::Value& dictionary);

    // Ascending by the integer pos: -1 when this engine comes first, 1 when the other does, 0 on a tie.
    int compare(const LMSearchEngine& other) const;
    // The entry template with the escaped keyword in place of its "%@"; nullopt when that is no URL.
    std::optional<platform::URL> urlForSearchKeyword(const std::string& keyword) const;
    // The keyword of a result page of this engine; nullopt when the pattern or the needed group does not
    // match. A keyword that cannot be decoded comes back empty.
    std::optional<std::string> keywordForUrl(const platform::URL& url) const;
    // The same for an address text, lower-cased here.
    std::optional<std::string> keywordForUrlString(const std::string& absolute) const;
    // Whether the result-page pattern matches anywhere in the lower-cased address text.
    bool matchesLowercasedUrl(const std::string& lowercased) const;
    // Reads `length` hexadecimal digits as one UTF-16 unit, most significant first.
    static char16_t unicharForUnichars(const char16_t* characters, std::size_t length);

    const std::string& name() const { return _name; }
    const std::string& entry() const { return _entry; }
    const std::string& host() const { return _host; }
    const std::string& query() const { return _query; }
    const std::string& key() const { return _key; }
    const std::string& desc() const { return _desc; }
    const std::string& type() const { return _type; }
    long long pos() const { return _pos; }
    bool identify() const { return _identify; }
    long long statistics() const { return _statistics; }
    const std::string& offer() const { return _offer; }
    const std::string& regex() const { return _regex; }
    const platform::Value& orignData() const { return _orignData; }
    bool isCurrentEngine() const { return _isCurrentEngine; }
    void setIsCurrentEngine(bool current) { _isCurrentEngine = current; }

private:
    bool usesUnicodeEscapes() const;

    std::string _name, _entry, _host, _query, _key, _desc, _type, _offer, _regex;
    long long _pos = 0;
    long long _statistics = 0;
    bool _identify = false;
    bool _isCurrentEngine = false;
    platform::Value _orignData;
    std::optional<platform::Regex> _compiled;
};

}  // namespace browser
