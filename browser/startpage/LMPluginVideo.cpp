#include "browser/startpage/LMPluginVideo.h"

#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/View.h"

namespace browser {

namespace {
class LMVideoChannelView : public platform::View, public LMViewPluginProtocol {};
}  // namespace

std::shared_ptr<LMPluginVideo> LMPluginVideo::sharedInstance() {
    return platform::Singletons::get<LMPluginVideo>();
}

std::shared_ptr<platform::View> LMPluginVideo::view(const platform::URL&, const std::string&) {
    auto view = platform::View::make<LMVideoChannelView>(platform::Rect(0, 0, 768, 900));
    view->setBackgroundColor(platform::Color::rgb255(243, 243, 243));
    return view;
}

}  // namespace browser
