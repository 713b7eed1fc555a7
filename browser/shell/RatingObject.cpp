/*
 * Opens a rating address through the system; the store id is only a condition and is not added to
 * the address.
 */
#include "browser/shell/RatingObject.h"

#include "platform/ui/Application.h"

namespace browser {

void RatingObject::rateApp(const std::optional<std::string>& ratingURL, const std::optional<std::int64_t>& appID) {
    if (!ratingURL || ratingURL->empty() || !appID) return;
    platform::Application::sharedApplication()->openURL(*ratingURL);
}

namespace ApplicationRating {
// The int always counts as a given id, even 0, so only the address decides.
void rateApp(const std::optional<std::string>& ratingURL, int appID) {
    RatingObject::rateApp(ratingURL, static_cast<std::int64_t>(appID));
}
}  // namespace ApplicationRating

}  // namespace browser
