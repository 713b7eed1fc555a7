#pragma once
// Coordinates a delete mode shared by several views (its executors): they are told when the mode begins
// and ends, and every watched touch asks them whether it may end the mode. While the mode is on, the
// scheduler asks the touch monitor for touches ("requireMornitorTouchEvent") and reads its
// "TouchEventOccur" points; going to the background ends the mode.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {
struct Notification;
}

namespace browser {

inline constexpr const char* kRequireMornitorTouchEventNotification = "requireMornitorTouchEvent";
inline constexpr const char* kTouchEventOccurNotification = "TouchEventOccur";

class DeleteEventExecutor {
public:
    virtual ~DeleteEventExecutor() = default;
    virtual void gotoDeleteState() = 0;
    virtual void exitDeleteState() = 0;
    virtual bool canExitDeleteState(platform::Point point) = 0;
};

class DeleteEventScheduler : public std::enable_shared_from_this<DeleteEventScheduler> {
public:
    static std::shared_ptr<DeleteEventScheduler> create() { return std::make_shared<DeleteEventScheduler>(); }
    ~DeleteEventScheduler();

    // Appends an executor unless it is registered already.
    void addExecutor(std::shared_ptr<DeleteEventExecutor> executor);
    void removeExecutor(const std::shared_ptr<DeleteEventExecutor>& executor);
    void gotoEdit();
    void exitEdit();
    void touchEventMornited(const platform::Notification& notification);
    void applicationDidEnterBackground() { exitEdit(); }
    bool isDeleteState() const { return _deleteState; }

private:
    void addEventObserver();
    void removeEventObserver();

    std::vector<std::shared_ptr<DeleteEventExecutor>> _executors;
    bool _deleteState = false;
    bool _observing = false;
    std::uint64_t _pendingExit = 0;
};

}  // namespace browser
