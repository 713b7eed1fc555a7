#include "platform/base/Collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace platform {

namespace {
struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
}  // namespace

int localizedCompare(std::string_view a, std::string_view b) {
    // One collator for the process; ICU collators are not safe for concurrent use, hence the lock.
    static std::mutex mutex;
    static std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale has no language order of its own; the root order serves it.
        const char* locale = uloc_getDefault();
        if (!locale || std::strcmp(locale, "en_US_POSIX") == 0) locale = "";
        std::unique_ptr<UCollator, CollatorCloser> c(ucol_open(locale, &status));
        if (U_FAILURE(status)) c.reset();
        return c;
    }();
    if (collator) {
        std::lock_guard lock(mutex);
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r = ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()),
                                                    b.data(), static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace platform
