#pragma once
// The fixed directory of sites under the quick links: one row per category, its name button on the left
// and up to five site buttons to the right, read once from the package's "startview_websites.plist". A
// tap opens the button's address through the delegate; a long press offers a new tab or a background tab.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class GestureRecognizer;
class LongPressGestureRecognizer;
}  // namespace platform

namespace browser {

class WebsiteContentViewDelegate {
public:
    virtual ~WebsiteContentViewDelegate() = default;
    virtual void gotoWebsiteURL(const std::string& url) = 0;
};

class WebsiteContentView : public platform::View, public platform::ActionSheetDelegate {
public:
    static constexpr int kSheetTag = 10000;
    static constexpr double kLandscapeHeight = 790, kPortraitHeight = 775;

    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    // A button's tag: the category index in the upper 16 bits, 0 for its name button or site + 1.
    static long tagFor(std::size_t category, std::size_t site) {
        return static_cast<long>((category << 16) + site);
    }
    // The address a button opens; "" when its tag names nothing in the directory.
    std::string getUrlFromButton(const platform::View& button) const;
    void linkButtonPressed(const platform::View& button);
    void handleLongPressEvent(platform::GestureRecognizer& recognizer);
    // The first directory button whose frame holds the point (in this view's coordinates).
    std::shared_ptr<platform::Button> getButtonContainPoint(platform::Point point) const;
    void showOperationSheet(const std::shared_ptr<platform::Button>& button);
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long index) override;
    void dismissContextPopoverSheet();

    void setDelegate(std::weak_ptr<WebsiteContentViewDelegate> delegate) { _delegate = std::move(delegate); }
    const platform::Value& websiteArray() const { return _websiteArray; }
    const std::vector<std::shared_ptr<platform::Button>>& categoryButtons() const { return _categoryButtons; }
    const std::vector<std::vector<std::shared_ptr<platform::Button>>>& categoryArrayButtons() const {
        return _categoryArrayButtons;
    }
    const std::shared_ptr<platform::Button>& longPressedButton() const { return _longPressedButton; }
    const std::shared_ptr<platform::ActionSheet>& contextPopoverSheet() const { return _contextPopoverSheet; }

    static std::string directoryPath();

private:
    std::shared_ptr<platform::Button> makeButton(long tag, const std::string& title, bool isName);
    bool isLandscape() const;

    platform::Value _websiteArray = platform::Value::array();
    std::vector<std::shared_ptr<platform::Button>> _categoryButtons;
    std::vector<std::vector<std::shared_ptr<platform::Button>>> _categoryArrayButtons;
    std::shared_ptr<platform::LongPressGestureRecognizer> _longPressRecognizer;
    std::shared_ptr<platform::Button> _longPressedButton;
    std::shared_ptr<platform::ActionSheet> _contextPopoverSheet;
    std::weak_ptr<WebsiteContentViewDelegate> _delegate;
};

}  // namespace browser
