#pragma once
// The serial queue of read-later requests: one runs at a time; time stamps and authorisations go to the
// front, everything else to the end. Failed actions are not retried.
#include <memory>
#include <vector>

namespace browser {

class ActionReaderLater;

class ActionsManager {
public:
    bool doAfterAddOneAction(const std::shared_ptr<ActionReaderLater>& action);
    // Marks the action finished and removes it; then starts the first waiting one unless one runs.
    bool finishedAndRemoveAction(const std::shared_ptr<ActionReaderLater>& action);
    bool checkStampOrAuthActionExisted() const;
    const std::vector<std::shared_ptr<ActionReaderLater>>& arrayOfActions() const { return _arrayOfActions; }

private:
    void startFirstUnlessRunning();
    std::vector<std::shared_ptr<ActionReaderLater>> _arrayOfActions;
};

}  // namespace browser
