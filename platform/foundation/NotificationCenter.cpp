/*
 * Keeps a list of observers under one mutex and calls the matching blocks on the thread that
 * posts. Registration hands back a token, and removal by token or by owner goes through one shared
 * helper that flags entries before erasing them. Posting copies the matches under the lock and
 * runs them after releasing it, so both the list and the per-observer flag decide who is called.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/Singletons.h"

namespace platform {

namespace {
// Shared ownership lets a delivery's snapshot keep a block alive after its removal. The flag is
// atomic because posting reads it without the mutex.
struct Observer {
    NotificationCenter::Token token;
    std::string name;
    const void* sender;
    const void* owner;
    NotificationCenter::Block block;
    std::atomic<bool> removed{false};
};
}  // namespace

struct NotificationCenter::Impl {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;  // registration order
    Token nextToken = 1;

    // Drops the observers matching `match`; they are flagged first so a delivery in progress skips them.
    template <class Match>
    void remove(Match match) {
        std::vector<std::shared_ptr<Observer>> dropped;  // blocks are destroyed outside the lock
        std::lock_guard lock(mutex);
        // Stability matters because delivery follows list order: removing 2 from 1, 2, 3, 4 must
        // leave 1, 3, 4.
        auto keep = std::stable_partition(observers.begin(), observers.end(),
                                          [&](const auto& o) { return !match(*o); });
        for (auto it = keep; it != observers.end(); ++it) {
            (*it)->removed = true;
            dropped.push_back(std::move(*it));
        }
        observers.erase(keep, observers.end());
    }
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    return Singletons::get<NotificationCenter>();
}

std::shared_ptr<NotificationCenter> NotificationCenter::create() {
    return std::make_shared<NotificationCenter>();
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                          Block block, const void* owner) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->owner = owner;
    observer->block = std::move(block);
    std::lock_guard lock(impl_->mutex);
    // Numbering and appending under one lock keeps tokens ascending along the list.
    observer->token = impl_->nextToken++;
    impl_->observers.push_back(observer);
    return observer->token;
}

void NotificationCenter::removeObserver(Token token) {
    impl_->remove([token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::removeObserversOwnedBy(const void* owner) {
    // Null means no group; without this return, every observer registered without an owner would
    // be dropped.
    if (!owner) return;
    impl_->remove([owner](const Observer& o) { return o.owner == owner; });
}

void NotificationCenter::postNotification(const Notification& notification) {
    // Deliver to a snapshot taken now, without the lock, so observers may post, add or remove freely.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& o : impl_->observers) {
            if (!o->name.empty() && o->name != notification.name) continue;
            if (o->sender && o->sender != notification.sender) continue;
            targets.push_back(o);
        }
    }
    for (auto& o : targets) {
        // The flag is tested just before each call, so a removal does not interrupt or wait for a
        // block that has already started.
        if (o->removed) continue;  // removed by an earlier observer of this same post
        o->block(notification);
    }
}

void NotificationCenter::postNotificationName(const std::string& name, const void* sender, Value userInfo) {
    Notification n;
    n.name = name;
    n.sender = sender;
    n.userInfo = std::move(userInfo);
    postNotification(n);
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->observers.size();
}

}  // namespace platform
