/*
 * Keeps the list in order and starts an action when none is running. Adding to an empty list
 * starts the action at once; after that, each call that reports an action finished starts the
 * next. Nothing advances by itself, so every started action must be reported back.
 */
#include "browser/account/ActionsManager.h"

#include <algorithm>

#include "browser/account/ReadLaterActions.h"

namespace browser {

bool ActionsManager::doAfterAddOneAction(const std::shared_ptr<ActionReaderLater>& action) {
    if (!action) return true;
    if (_arrayOfActions.empty()) _arrayOfActions.reserve(1);
    int kind = action->actionType();
    // These types go in front even of a running action. With A running and B waiting, a 512 gives
    // 512, A, B, so the running one is not always first.
    if (kind == 512 || kind == 1024)
        _arrayOfActions.insert(_arrayOfActions.begin(), action);
    else
        _arrayOfActions.push_back(action);
    if (_arrayOfActions.size() == 1) {
        action->setActionStatus(ActionReaderLater::kRunning);
        action->handleAction();
    } else {
        action->setActionStatus(ActionReaderLater::kWaiting);
    }
    return true;
}

// With a null action nothing is removed, but a waiting one may still be started.
bool ActionsManager::finishedAndRemoveAction(const std::shared_ptr<ActionReaderLater>& action) {
    if (_arrayOfActions.empty()) return false;
    if (action) {
        action->setActionStatus(ActionReaderLater::kFinished);
        std::erase(_arrayOfActions, action);
    }
    startFirstUnlessRunning();
    return true;
}

void ActionsManager::startFirstUnlessRunning() {
    if (_arrayOfActions.empty()) return;
    // The whole list is searched because an urgent action may stand before the running one.
    bool running = std::any_of(_arrayOfActions.begin(), _arrayOfActions.end(), [](const auto& a) {
        return a->actionStatus() == ActionReaderLater::kRunning;
    });
    if (running) return;
    // The copied pointer keeps the action alive even if it is removed from the list while
    // handleAction runs.
    auto first = _arrayOfActions.front();
    first->setActionStatus(ActionReaderLater::kRunning);
    first->handleAction();
}

bool ActionsManager::checkStampOrAuthActionExisted() const {
    return std::any_of(_arrayOfActions.begin(), _arrayOfActions.end(),
                       [](const auto& a) { return a->actionType() == 512 || a->actionType() == 1024; });
}

}  // namespace browser
