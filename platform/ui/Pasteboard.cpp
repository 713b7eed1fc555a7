#include "platform/ui/Pasteboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Image.h"

namespace platform {

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() { return Singletons::get<Pasteboard>(); }

std::optional<std::string> Pasteboard::string() const {
    if (!strings_.empty()) return strings_.front();
    if (url_) return url_->absoluteString();
    return std::nullopt;
}

std::vector<std::string> Pasteboard::strings() const {
    if (!strings_.empty()) return strings_;
    if (url_) return {url_->absoluteString()};
    return {};
}

void Pasteboard::setString(const std::string& s) { setStrings({s}); }

void Pasteboard::setStrings(std::vector<std::string> s) {
    strings_ = std::move(s);
    url_.reset();
    image_.reset();
    changed();
}

void Pasteboard::setURL(const URL& u) {
    strings_.clear();
    url_ = u;
    image_.reset();
    changed();
}

void Pasteboard::setImage(std::shared_ptr<Image> image) {
    strings_.clear();
    url_.reset();
    image_ = std::move(image);
    changed();
}

void Pasteboard::changed() {
    ++changeCount_;
    NotificationCenter::defaultCenter()->postNotificationName(PasteboardChangedNotification, this);
}

}  // namespace platform
