#include "browser/startpage/DeleteEventScheduler.h"

#include <algorithm>

#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

namespace browser {

namespace {

void postMonitorRequest(int on) {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        kRequireMornitorTouchEventNotification, std::make_shared<platform::Value>(platform::Value::dictionary(
                                                    {{"isMornitor", platform::stringWithFormat("%i", on)}})));
}

}  // namespace

DeleteEventScheduler::~DeleteEventScheduler() {
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_pendingExit) platform::RunLoop::main().cancel(_pendingExit);
}

void DeleteEventScheduler::addExecutor(std::shared_ptr<DeleteEventExecutor> executor) {
    if (!executor || std::find(_executors.begin(), _executors.end(), executor) != _executors.end()) return;
    _executors.push_back(std::move(executor));
}

void DeleteEventScheduler::removeExecutor(const std::shared_ptr<DeleteEventExecutor>& executor) {
    _executors.erase(std::remove(_executors.begin(), _executors.end(), executor), _executors.end());
}

void DeleteEventScheduler::gotoEdit() {
    if (_deleteState) return;
    _deleteState = true;
    addEventObserver();
    for (auto executors = _executors; auto& executor : executors) executor->gotoDeleteState();
}

void DeleteEventScheduler::exitEdit() {
    if (!_deleteState) return;
    _deleteState = false;
    for (auto executors = _executors; auto& executor : executors) executor->exitDeleteState();
    removeEventObserver();
}

void DeleteEventScheduler::touchEventMornited(const platform::Notification& notification) {
    if (!_deleteState) return;
    platform::Point point;
    if (auto info = notification.objectAs<platform::Value>())
        point = {(*info)["x"].doubleValue(), (*info)["y"].doubleValue()};
    for (auto executors = _executors; auto& executor : executors)
        if (!executor->canExitDeleteState(point)) return;
    std::weak_ptr<DeleteEventScheduler> weak = weak_from_this();
    _pendingExit = platform::RunLoop::main().postAfter(0.1, [weak] {
        if (auto self = weak.lock()) {
            self->_pendingExit = 0;
            self->exitEdit();
        }
    });
}

void DeleteEventScheduler::addEventObserver() {
    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<DeleteEventScheduler> weak = weak_from_this();
    _observing = true;
    center->addObserver(
        kTouchEventOccurNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->touchEventMornited(n);
        },
        this);
    postMonitorRequest(1);
    center->addObserver(
        platform::ApplicationDidEnterBackgroundNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->applicationDidEnterBackground();
        },
        this);
}

void DeleteEventScheduler::removeEventObserver() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    _observing = false;
    postMonitorRequest(0);
}

}  // namespace browser
