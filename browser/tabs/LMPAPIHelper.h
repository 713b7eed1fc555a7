#pragma once
// The page-API table: 26 places filled from the package's gzipped name list "papi.gz", each name standing
// for the web-view operation of its place (LMUIWebView performs it). Places 1, 5, 8 and 9 are unused; an
// empty name or a place above 25 gives none, and the calls guarded by a place are then skipped.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace browser {

class LMPAPIHelper {
public:
    static constexpr unsigned kPlaces = 26;
    static std::shared_ptr<LMPAPIHelper> sharedInstance();
    LMPAPIHelper();

    // The name at the place, or nullopt.
    std::optional<std::string> selector(unsigned index) const;
    const std::vector<std::string>& methodArray() const { return _methodArray; }
    void loadFile() {}
    // Fills the table from a list of names (the file's content); entries past the table are not kept.
    void fill(const std::vector<std::string>& names);

private:
    std::vector<std::string> _methodArray;
    std::array<std::string, kPlaces> _table{};
};

}  // namespace browser
