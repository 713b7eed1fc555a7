#pragma once
// A tab bar item: title, image, tag and badge for one tab.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Image;

class TabBarItem {
public:
    static std::shared_ptr<TabBarItem> create(const std::string& title, std::shared_ptr<Image> image,
                                              long tag);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& selectedImage() const { return selectedImage_; }
    void setFinishedSelectedImage(std::shared_ptr<Image> selected, std::shared_ptr<Image> unselected);
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    // Empty: no badge.
    const std::string& badgeValue() const { return badge_; }
    void setBadgeValue(const std::string& b);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);

    // Called when something the tab bar shows changed (set by the tab bar).
    void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

private:
    void changed();
    std::string title_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> selectedImage_;
    long tag_ = 0;
    std::string badge_;
    bool enabled_ = true;
    std::function<void()> changed_;
};

}  // namespace platform
