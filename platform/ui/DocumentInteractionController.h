#pragma once
// Offers a local file to other applications: it keeps the file's URL and, asked to present its options
// menu from a rectangle in a view, records that request and shows an action sheet naming the applications
// that can take the file, with a cancel button. The applications come from the user-defaults array
// kApplicationsKey (names; none by default): with none, nothing is shown and the call answers false.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/URL.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Geometry.h"

namespace platform {

class DocumentInteractionController;
class View;
class ViewController;

class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    virtual std::shared_ptr<ViewController> documentInteractionControllerViewControllerForPreview(
        DocumentInteractionController&) {
        return nullptr;
    }
    // The user chose an application for the file.
    virtual void documentInteractionControllerWillBeginSendingToApplication(
        DocumentInteractionController&, const std::string& /*application*/) {}
    virtual void documentInteractionControllerDidDismissOptionsMenu(DocumentInteractionController&) {}
};

class DocumentInteractionController : public ActionSheetDelegate,
                                      public std::enable_shared_from_this<DocumentInteractionController> {
public:
    static constexpr const char* kApplicationsKey = "DocumentInteractionApplications";

    static std::shared_ptr<DocumentInteractionController> interactionControllerWithURL(const URL& url);
    explicit DocumentInteractionController(URL url) : url_(std::move(url)) {}

    const URL& url() const { return url_; }
    void setURL(const URL& url) { url_ = url; }
    std::weak_ptr<DocumentInteractionControllerDelegate> delegate;

    // The applications offered now, from the setting.
    static std::vector<std::string> applications();

    bool presentOptionsMenuFromRect(const Rect& rect, const std::shared_ptr<View>& view, bool animated);
    void dismissMenuAnimated(bool animated);
    bool isOptionsMenuVisible() const { return menu_ && menu_->isVisible(); }
    // The last presentation asked for: the rectangle and the view, and the URL it was for.
    std::optional<Rect> presentedRect() const { return rect_; }
    std::shared_ptr<View> presentedInView() const { return view_.lock(); }
    std::optional<URL> presentedURL() const { return presentedURL_; }
    const std::shared_ptr<ActionSheet>& optionsMenu() const { return menu_; }

    // A chosen application is reported when the menu has gone, whichever way it was closed.
    void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, long buttonIndex) override;

private:
    URL url_;
    std::optional<Rect> rect_;
    std::weak_ptr<View> view_;
    std::optional<URL> presentedURL_;
    std::vector<std::string> offered_;
    std::shared_ptr<ActionSheet> menu_;
};

}  // namespace platform
