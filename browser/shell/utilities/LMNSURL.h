#pragma once
// A URL that carries where it came from (page loading, tab restore, history records); 0 unless set.
#include <optional>
#include <string_view>

#include "platform/base/URL.h"

namespace browser {

class LMNSURL : public platform::URL {
public:
    // nullopt for an empty text or one the platform's URL class rejects.
    static std::optional<LMNSURL> URLWithString(std::string_view text);

    long source() const { return _source; }
    void setSource(long source) { _source = source; }

    explicit LMNSURL(platform::URL url) : platform::URL(std::move(url)) {}

private:
    long _source = 0;
};

}  // namespace browser
