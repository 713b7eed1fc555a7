#pragma once
// The base of a store of one category of the user's navigation links. Every store overrides these; the
// base answers that it holds nothing and takes nothing (adding answers 3: no store took the link).
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace platform {
class Image;
}

namespace browser {

class NavData;

// Told on the main thread after a store has saved a change of its category.
class OperationDoneDelegate {
public:
    virtual ~OperationDoneDelegate() = default;
    virtual void operationDone(NavData& store, int category) = 0;
};

class NavData {
public:
    // Result codes of addNavData.
    enum AddResult { kAdded = 0, kAlreadyPresent = 1, kListFull = 2, kNotTaken = 3 };

    virtual ~NavData() = default;
    virtual platform::Value getNavData() { return {}; }
    virtual bool navDataExists(const platform::Value&) { return false; }
    virtual int addNavData(const platform::Value&) { return kNotTaken; }
    virtual void deleteNavData(const platform::Value&) {}
    virtual void updateNavData(const platform::Value&) {}
    virtual void moveNavDataFromIndex(int, int) {}
    virtual std::shared_ptr<platform::Image> getImage(const std::string&) { return nullptr; }
    virtual std::string plistPath(bool) { return {}; }

    std::shared_ptr<OperationDoneDelegate> doneDelegate() const { return _doneDelegate.lock(); }
    void setDoneDelegate(std::weak_ptr<OperationDoneDelegate> delegate) {
        _doneDelegate = std::move(delegate);
    }

private:
    std::weak_ptr<OperationDoneDelegate> _doneDelegate;
};

}  // namespace browser
