/*
 * Builds one cell of the quick menu from a dictionary entry and turns taps on its button into
 * calls on the tab host. create() looks the entry's selector up in a fixed table and binds the
 * member function found there to the button, so the entry's data decides what the cell does. The
 * page a tap acts on is looked up at the moment of the tap. The "pathRefresh" cell also follows
 * load progress to switch between reloading and stopping, and the page up and down cells run a
 * repeating timer during a long press. Page steps and timer steps both end in timerDrawView().
 */
#include "browser/quickmenu/PathMenuItem.h"

#include <algorithm>
#include <map>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/addressbar/LMToolBar.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/quickmenu/LMPluginPath.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

void count(int control) { ModuleOperationStatistics::getInstance()->operationStatistics(1, control, 0); }

// Asks the bridge anew on each call, so an action reaches the page visible at that moment. Without
// a visible web page the ID is empty, and the callers pass that on to the bridge unchecked.
std::string visibleID() {
    auto web = LMPluginBridge::sharedInstance()->visibleWeb();
    return web ? web->ID : std::string();
}

// Null when no view is visible or when the visible view does not implement the scrolling protocol;
// the scrolling methods check for this and then leave the view alone.
std::shared_ptr<LMScrollableViewProtocol> scrollable() {
    return std::dynamic_pointer_cast<LMScrollableViewProtocol>(
        LMPluginBridge::sharedInstance()->visibleView());
}

void toast(const std::string& text, long mode) {
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        UIWindowMessage::showMessage(*window, text, mode, 0.3);
}

// Selector texts keep their trailing colon, and the lookup is an exact match, so "onClickHome"
// without the colon finds nothing. A new action needs a row here, or create() refuses its entries.
const std::map<std::string, PathMenuItem::Action>& actions() {
    static const std::map<std::string, PathMenuItem::Action> table = {
        {"onClickHome:", &PathMenuItem::onClickHome},
        {"onClickBack:", &PathMenuItem::onClickBack},
        {"onClickForward:", &PathMenuItem::onClickForward},
        {"onClickRefresh:", &PathMenuItem::onClickRefresh},
        {"onClickScreenFul:", &PathMenuItem::onClickScreenFul},
        {"onClickPageTop:", &PathMenuItem::onClickPageTop},
        {"onClickPageFooter:", &PathMenuItem::onClickPageFooter},
        {"onClickPageUp:", &PathMenuItem::onClickPageUp},
        {"onClickPageDown:", &PathMenuItem::onClickPageDown},
        {"onClickForChangeTag:", &PathMenuItem::onClickForChangeTag},
        {"onClickAddBookmark:", &PathMenuItem::onClickAddBookmark},
        {"onClickNewTag:", &PathMenuItem::onClickNewTag},
        {"onClickCloseTag:", &PathMenuItem::onClickCloseTag},
    };
    return table;
}

}  // namespace

PathMenuItem::Action PathMenuItem::actionForSelector(const std::string& selector) {
    auto it = actions().find(selector);
    return it == actions().end() ? nullptr : it->second;
}

// The selector is resolved before anything is built, so an unknown one costs no view and the
// caller gets null. The entry is moved into the cell afterwards; from then on it must be read
// through _dict, not through dict.
std::shared_ptr<PathMenuItem> PathMenuItem::create(const platform::Rect& frame, platform::Value dict) {
    Action action = actionForSelector(dict["selector"].stringValue());
    if (!action) return nullptr;
    auto item = make<PathMenuItem>(frame);
    item->_dict = std::move(dict);
    auto normal = platform::Image::imageNamed(item->_dict["menuNormal"].stringValue());
    // The button takes the size of its normal image and is centred in the cell: a 33-point image
    // in a 43-point cell leaves (43 - 33) / 2 = 5 points on each side. Without an image the button
    // is 43 points square.
    platform::Size size = normal ? normal->size() : platform::Size{kSize, kSize};
    item->_button = platform::Button::create(platform::Rect(
        (frame.width() - size.width) / 2, (frame.height() - size.height) / 2, size.width, size.height));
    item->setLook("menuNormal", "menuPressed");
    item->_button->setBackgroundImage(platform::Image::imageNamed(item->_dict["menuDisabled"].stringValue()),
                                      platform::ControlStateDisabled);
    // The cell owns the button and the button keeps this handler, so a strong pointer here would
    // form a cycle and the cell would never be freed. The weak pointer also turns a late call into
    // a no-op once the cell is gone.
    std::weak_ptr<platform::View> weak = item->sharedView();
    item->_button->addTarget(
        item.get(),
        [weak, action](platform::Control& control, platform::Event*) {
            if (auto self = std::static_pointer_cast<PathMenuItem>(weak.lock()))
                ((*self).*action)(static_cast<platform::Button&>(control));
        },
        platform::ControlEventTouchUpInside);
    item->addSubview(item->_button);
    const std::string key = item->onlyKey();
    // Only the reload cell listens for load progress; in the other cells the token stays 0, which
    // the destructor takes as nothing to remove.
    if (key == "pathRefresh") {
        item->progressObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
            LMPluginWebViewProgressEstimateChangedNotification, nullptr,
            [weak](const platform::Notification& n) {
                if (auto self = std::static_pointer_cast<PathMenuItem>(weak.lock()))
                    self->onLMPluginWebViewProgressEstimateChangedNotification(n);
            },
            item.get());
    }
    // A tap on these two cells moves by one view height, while a long press scrolls on until the
    // finger lifts or an end of the page is reached.
    if (key == "pathPageUp" || key == "pathPageDown") {
        item->_button->addGestureRecognizer(
            platform::LongPressGestureRecognizer::create([weak](platform::GestureRecognizer& recognizer) {
                if (auto self = std::static_pointer_cast<PathMenuItem>(weak.lock()))
                    self->onLongPressPage(recognizer);
            }));
    }
    return item;
}

// The observer and a running timer are registered outside the cell, so both have to be cancelled
// here; the timer repeats and would otherwise go on firing after the cell is gone.
PathMenuItem::~PathMenuItem() {
    if (progressObserver_) platform::NotificationCenter::defaultCenter()->removeObserver(progressObserver_);
    if (timer_) timer_->invalidate();
}

void PathMenuItem::setLook(const char* normalKey, const char* pressedKey) {
    _button->setBackgroundImage(platform::Image::imageNamed(_dict[normalKey].stringValue()),
                                platform::ControlStateNormal);
    _button->setBackgroundImage(platform::Image::imageNamed(_dict[pressedKey].stringValue()),
                                platform::ControlStateHighlighted);
}

// ---------------------------------------------------------------- pages and tabs

void PathMenuItem::onClickHome(platform::Button&) {
    LMPluginBridge::sharedInstance()->goToHome();
    std::weak_ptr<platform::View> weak = sharedView();
    // The notification follows 0.2 seconds after the jump home. The task holds the cell weakly, so
    // nothing is posted if the menu was rebuilt in the meantime and this cell was freed.
    platform::RunLoop::main().postAfter(0.2, [weak] {
        if (auto self = std::static_pointer_cast<PathMenuItem>(weak.lock())) self->postHomeNotification();
    });
}

// Tells the observers of the back and forward state that neither direction is available on the
// home page. The flags travel as the strings "0" and "1", not as booleans.
void PathMenuItem::postHomeNotification() {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        LMluginBackAndForwardChangedEnabledNotification, nullptr,
        platform::Value::dictionary({{"canBackward", "0"}, {"canForward", "0"}, {"backShow", "1"}}));
}

void PathMenuItem::onClickBack(platform::Button&) {
    count(1);
    LMPluginBridge::sharedInstance()->back(visibleID());
}

void PathMenuItem::onClickForward(platform::Button&) {
    count(2);
    LMPluginBridge::sharedInstance()->forward(visibleID());
}

void PathMenuItem::onClickRefresh(platform::Button&) {
    count(2);
    // isStop_ mirrors the last progress notification and starts as false, so before the first one
    // arrives a tap reloads.
    if (isStop_)
        LMPluginBridge::sharedInstance()->stop(visibleID());
    else
        LMPluginBridge::sharedInstance()->refresh(visibleID());
}

void PathMenuItem::onLMPluginWebViewProgressEstimateChangedNotification(const platform::Notification& n) {
    // "isRefresh" is set when no load runs: the button reloads; otherwise it stops the load.
    isStop_ = !n.userInfo["isRefresh"].boolValue();
    // The pictures change together with the flag, so the button shows what the next tap will do.
    if (isStop_)
        setLook("changeNormal", "changePressed");
    else
        setLook("menuNormal", "menuPressed");
}

void PathMenuItem::onClickScreenFul(platform::Button&) {
    // The look is chosen before the plug-in is called, while the bridge still reports the old
    // state: a main view that is full screen now is about to leave it, so the normal images
    // return.
    if (LMPluginBridge::sharedInstance()->mainviewIsFullScreen())
        setLook("menuNormal", "menuPressed");
    else
        setLook("changeNormal", "changePressed");
    auto plugin = LMPluginPath::sharedInstance();
    plugin->onClickScreenFul(*_button);
    if (plugin->isSettingPanelPathHidden()) plugin->onLMPluginBridgeDiDCancelFullScreen();
}

void PathMenuItem::onClickForChangeTag(platform::Button&) {
    auto bridge = LMPluginBridge::sharedInstance();
    auto tabs = bridge->getTabItems(bridge->getIncognito());
    auto current = bridge->currentTabItem();
    // With fewer than two tabs there is nothing to switch to, and without a current tab there is
    // no starting point.
    if (tabs.size() < 2 || !current) return;
    // Steps one tab to the right and wraps round at the end: with tabs A, B and C, a tap on B
    // shows C, and a tap on C finds no right neighbour and shows A. Only tabs of the current mode,
    // incognito or normal, are counted and used for the wrap.
    auto target = bridge->rightTabItem(current);
    if (!target) target = tabs.front();
    if (target != current) bridge->showTabItem(target);
}

void PathMenuItem::onClickAddBookmark(platform::Button&) {
    auto web = LMPluginBridge::sharedInstance()->visibleWeb();
    if (!web) return;
    std::string result =
        LMPluginLeftPanel::sharedInstance()->AddBookmarkTitle(web->title, web->addressBarUrlStr, "local");
    // Success and an already existing bookmark each get their own message; any other result ends
    // without one.
    if (result == ResultOK)
        toast("收藏成功", 1);
    else if (result == ResultErr_Bookmark_Existed)
        toast("已收藏成功", 2);
}

void PathMenuItem::onClickNewTag(platform::Button&) {
    count(3);
    LMPluginBridge::sharedInstance()->addBlankTab();
}

void PathMenuItem::onClickCloseTag(platform::Button&) {
    count(4);
    LMPluginBridge::sharedInstance()->closeTab(visibleID());
}

// ---------------------------------------------------------------- scrolling

void PathMenuItem::timerDrawView(double offset) {
    auto view = scrollable();
    if (!view) return;
    // The animation lasts 0.25 seconds, the same as the long-press timer's interval, and runs at
    // constant speed. Each timer step therefore starts as the previous one ends, and the scrolling
    // looks continuous; changing only one of the two times or the curve would make it jerk.
    platform::ViewAnimation::beginAnimations(kScrollAnimation);
    platform::ViewAnimation::setAnimationDuration(kScrollDuration);
    platform::ViewAnimation::setAnimationCurve(platform::ViewAnimationCurve::Linear);
    view->scrollTo(offset);
    platform::ViewAnimation::commitAnimations();
}

void PathMenuItem::onClickPageTop(platform::Button&) {
    if (auto view = scrollable()) view->scrollToTop();
}

void PathMenuItem::onClickPageFooter(platform::Button&) {
    if (auto view = scrollable()) view->scrollToBottom();
}

void PathMenuItem::pageRollup(int direction) {
    auto view = scrollable();
    if (!view) return;
    const double frame = view->scrollViewFrame().height(), content = view->scrollViewContentSize().height;
    const double offset = view->scrollViewContentOffset().y;
    // The target is held within the page. With a view of 600, content of 2000 and an offset of
    // 1000, up goes to 400 and down to min(1600, 1400) = 1400, where the last screenful begins.
    double target =
        direction == 3 ? std::max(offset - frame, 0.0) : std::min(offset + frame, content - frame);
    timerDrawView(target);
}

void PathMenuItem::onClickPageUp(platform::Button&) { pageRollup(3); }
void PathMenuItem::onClickPageDown(platform::Button&) { pageRollup(4); }

void PathMenuItem::onLongPressPage(platform::GestureRecognizer& recognizer) {
    auto state = recognizer.state();
    // A timer that already runs is kept, so one press never drives two timers. The timer fires
    // first after one interval, not at once.
    if (state == platform::GestureRecognizerState::Began && !timer_) {
        std::weak_ptr<platform::View> weak = sharedView();
        timer_ = platform::Timer::scheduledTimer(kScrollDuration, true, [weak](platform::Timer& timer) {
            if (auto self = std::static_pointer_cast<PathMenuItem>(weak.lock())) self->computeScrollTo(timer);
        });
    } else if (state == platform::GestureRecognizerState::Ended ||
               state == platform::GestureRecognizerState::Cancelled) {
        stopTimer();
    }
}

void PathMenuItem::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void PathMenuItem::computeScrollTo(platform::Timer& timer) {
    auto view = scrollable();
    // Without a scrollable view these stay 0, so the target is 0 too, the end checks below stop
    // the timer, and timerDrawView() does nothing.
    double frame = 0, content = 0, offset = 0;
    if (view) {
        frame = view->scrollViewFrame().height();
        content = view->scrollViewContentSize().height;
        offset = view->scrollViewContentOffset().y;
    }
    // One view height a second, in steps of the timer's interval.
    const double step = frame * timer.timeInterval();
    // With a view of 600 the step is 600 * 0.25 = 150 points, and the cell's own key gives the
    // direction.
    double target = onlyKey() == "pathPageUp" ? offset - step : offset + step;
    // Reaching either end stops the timer and lands exactly on that end: from 1300, with content
    // of 2000 and a view of 600, the step to 1450 is cut to 1400. The top check has to come
    // second, because content shorter than the view makes content - frame negative, and that is
    // then raised to 0.
    if (target >= content - frame) {
        stopTimer();
        target = content - frame;
    }
    if (target <= 0) {
        stopTimer();
        target = 0;
    }
    timerDrawView(target);
}

}  // namespace browser
