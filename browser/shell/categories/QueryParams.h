#pragma once
// The parameters of an address's query or fragment as a dictionary.
#include <map>
#include <string>

namespace platform {
class URL;
}

namespace browser::QueryParams {

// "a=1&b" gives a → "1" and b → ""; values are percent-decoded (kept raw when they do not decode).
std::map<std::string, std::string> paramsDictionary(const platform::URL& url);
// The same from the fragment, decoded once as a whole.
std::map<std::string, std::string> paramsDictionaryInFragments(const platform::URL& url);

}  // namespace browser::QueryParams
