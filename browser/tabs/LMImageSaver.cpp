#include "browser/tabs/LMImageSaver.h"

#include <memory>
#include <thread>

#include "browser/shell/LMHelper.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace browser::LMImageSaver {
namespace {

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

void toast(const std::string& key) {
    auto window = platform::Application::sharedApplication()->keyWindow();
    if (window) UIWindowMessage::showToastMessage(*window, localized(key));
}

}  // namespace

void downloadAndSaveImage(const std::string& imageUrl) {
    // Access refused by the user (or restricted): the alert points to the settings and nothing is fetched.
    platform::ALAuthorizationStatus status = platform::PhotoAlbum::authorizationStatus();
    if (LMHelper::sharedInstance()->systemVersionNumber() >= 600 &&
        status != platform::ALAuthorizationStatusNotDetermined && status != platform::ALAuthorizationStatusAuthorized) {
        platform::AlertView::create(localized("Alert_Title"), localized("Please Open Off Visit"), {},
                                    localized("Alert_OK"))
            ->show();
        return;
    }
    // The picture is fetched, decoded and written to the album on this thread; only the toasts are the main
    // thread's (the album calls its completion there).
    platform::BackgroundThreads::start("image save", [imageUrl] {
        std::shared_ptr<const platform::URLResponse> response;
        std::optional<platform::Data> data =
            platform::URLConnection::sendSynchronousRequest(platform::URLRequest(imageUrl), &response);
        std::shared_ptr<platform::Image> image = data && !data->empty() ? platform::Image::imageWithData(*data) : nullptr;
        if (!image) {
            platform::RunLoop::main().post([] { toast("Image Save Failed"); });
            return;
        }
        platform::PhotoAlbum::saveImage(image, [](const std::string& path, const std::string&) {
            toast(path.empty() ? "Image Save Failed" : "Image Save Success");
        });
    });
}

}  // namespace browser::LMImageSaver
