#pragma once
// One action cell of the quick-action menu: a 43-point cell with a button that shows the entry's images
// and performs the action its entry's selector names (home, back, forward, reload or stop, full screen,
// page up and down with continuous scrolling on a long press, page top and bottom, next tab, bookmark,
// new tab, close tab) through the plug-in host.
#include <memory>
#include <string>

#include "platform/base/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace platform {
class GestureRecognizer;
class Timer;
}  // namespace platform

namespace browser {

class PathMenuItem : public platform::View {
public:
    using Action = void (PathMenuItem::*)(platform::Button&);
    static constexpr double kSize = 43;
    // The animation name of every scroll of the visible view.
    static constexpr const char* kScrollAnimation = "webViewScrollAnimation";
    static constexpr double kScrollDuration = 0.25;

    // Null when the entry's selector names no action.
    static std::shared_ptr<PathMenuItem> create(const platform::Rect& frame, platform::Value dict);
    // The action a selector text ("onClickHome:") names; null for any other text.
    static Action actionForSelector(const std::string& selector);
    ~PathMenuItem() override;

    const std::shared_ptr<platform::Button>& button() const { return _button; }
    const platform::Value& dict() const { return _dict; }
    std::string onlyKey() const { return _dict["onlyKey"].stringValue(); }
    bool isStop() const { return isStop_; }
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    // Shows the entry's images named by the two keys for the normal and highlighted states.
    void setLook(const char* normalKey, const char* pressedKey);

    void onClickHome(platform::Button& sender);
    void onClickBack(platform::Button& sender);
    void onClickForward(platform::Button& sender);
    void onClickRefresh(platform::Button& sender);
    void onClickScreenFul(platform::Button& sender);
    void onClickPageTop(platform::Button& sender);
    void onClickPageFooter(platform::Button& sender);
    void onClickPageUp(platform::Button& sender);
    void onClickPageDown(platform::Button& sender);
    void onClickForChangeTag(platform::Button& sender);
    void onClickAddBookmark(platform::Button& sender);
    void onClickNewTag(platform::Button& sender);
    void onClickCloseTag(platform::Button& sender);

    void onLMPluginWebViewProgressEstimateChangedNotification(const platform::Notification& notification);
    void onLongPressPage(platform::GestureRecognizer& recognizer);
    void computeScrollTo(platform::Timer& timer);
    void timerDrawView(double offset);
    // 3 scrolls up by one view height, 4 down.
    void pageRollup(int direction);
    void postHomeNotification();

private:
    void stopTimer();

    platform::Value _dict;
    std::shared_ptr<platform::Button> _button;
    bool isStop_ = false;
    std::shared_ptr<platform::Timer> timer_;
    platform::NotificationCenter::Token progressObserver_ = 0;
};

}  // namespace browser
