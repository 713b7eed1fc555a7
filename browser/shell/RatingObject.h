#pragma once
// Opens the store's rating page of the application with the system.
#include <cstdint>
#include <optional>
#include <string>

namespace browser {

class RatingObject {
public:
    // Opens the rating address when both it and the store id are given; otherwise does nothing.
    static void rateApp(const std::optional<std::string>& ratingURL, const std::optional<std::int64_t>& appID);
};

// The application's entry to the rating page (what the settings' rating entry calls): the store id passed
// on as a number.
namespace ApplicationRating {
void rateApp(const std::optional<std::string>& ratingURL, int appID);
}

}  // namespace browser
