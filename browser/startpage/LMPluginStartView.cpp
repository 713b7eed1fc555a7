#include "browser/startpage/LMPluginStartView.h"

#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

// A light page with the product's greeting over new tabs.
class LMPlainStartView : public platform::View, public LMViewPluginProtocol {
public:
    void initWithFrame(const platform::Rect& frame) override {
        platform::View::initWithFrame(frame);
        setBackgroundColor(platform::Color::rgb255(243, 243, 243));
        auto label = platform::Label::create(platform::Rect(0, 120, frame.width(), 40));
        label->setText(platform::Bundle::mainBundle()->localizedStringForKey("KLStartView_Welcome"));
        label->setFont(platform::Font::boldSystemFontOfSize(24));
        label->setTextColor(platform::Color::rgb255(120, 128, 140));
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setBackgroundColor(std::nullopt);
        label->setAutoresizingMask(platform::FlexibleWidth);
        addSubview(label);
    }
};

}  // namespace

std::shared_ptr<LMPluginStartView> LMPluginStartView::sharedInstance() {
    return platform::Singletons::get<LMPluginStartView>();
}

LMPluginStartView::~LMPluginStartView() {
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void LMPluginStartView::setCachePath(const std::string& path) { sharedInstance()->_cachePath = path; }

void LMPluginStartView::onLoad() {
    auto self = sharedInstance();
    if (self->_observing) return;
    self->_observing = true;
    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<LMPluginStartView> weak = self;
    center->addObserver(
        LMPluginBridgeMostVisitItemsNotification, nullptr,
        [weak](const platform::Notification& n) {
            auto me = weak.lock();
            auto items = n.objectAs<std::vector<LMPluginMostVisitItem>>();
            if (!me || !items) return;
            me->_mostVisitItems = *items;
            ++me->_mostVisitAnswers;
        },
        self.get());
    // A changed list or purged snapshots (announced from the work queue): the shown tiles are asked for
    // again, on the main thread.
    for (const char* name : {LMWebHostMostVisitChangedNotification, LMWebHostSnapshotPurgedNotification})
        center->addObserver(
            name, nullptr,
            [weak](const platform::Notification&) {
                platform::RunLoop::main().post([weak] {
                    if (auto me = weak.lock(); me && me->_startView)
                        LMPluginBridge::sharedInstance()->getMostVisitItems();
                });
            },
            self.get());
}

std::shared_ptr<platform::View> LMPluginStartView::view(const platform::URL&, const std::string&) {
    auto view = platform::View::make<LMPlainStartView>(platform::Rect(0, 0, 768, 900));
    sharedInstance()->_startView = view;
    LMPluginBridge::sharedInstance()->getMostVisitItems();
    return view;
}

void LMPluginStartView::onDetachView(const std::shared_ptr<platform::View>&) { _startView.reset(); }

void LMPluginStartView::goHome() {
    auto bridge = LMPluginBridge::sharedInstance();
    auto visible = bridge->visibleWeb();
    if (visible && visible->isBlank()) return;
    platform::URL home = LMIncognitoManager::sharedInstance()->isPrivacyMode()
                             ? LMWebHost::incognitoBlankPageUrl()
                             : LMWebHost::starterPageUrl();
    bridge->openUrlInCurrentTab(home, true);
}

}  // namespace browser
