#pragma once
// The general pasteboard: one item holding a string, a URL or an image. Copying a URL also offers its
// text, so pasting it as a string gives the address. Each change bumps the change count and posts
// "UIPasteboardChangedNotification".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/URL.h"

namespace platform {

class Image;

inline constexpr const char* PasteboardChangedNotification = "UIPasteboardChangedNotification";

class Pasteboard {
public:
    static std::shared_ptr<Pasteboard> generalPasteboard();

    // The string on the pasteboard (the URL's text for a URL); nullopt when it holds none.
    std::optional<std::string> string() const;
    void setString(const std::string& s);
    std::vector<std::string> strings() const;
    void setStrings(std::vector<std::string> s);
    std::optional<URL> url() const { return url_; }
    void setURL(const URL& u);
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    // Whether the item holds a string, a URL or an image.
    bool containsStrings() const { return string().has_value(); }
    bool containsURLs() const { return url_.has_value(); }
    bool containsImages() const { return image_ != nullptr; }
    long changeCount() const { return changeCount_; }

private:
    void changed();

    std::vector<std::string> strings_;
    std::optional<URL> url_;
    std::shared_ptr<Image> image_;
    long changeCount_ = 0;
};

}  // namespace platform
