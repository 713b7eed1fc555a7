#pragma once
// Named notifications delivered synchronously on the posting thread, in registration order.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/base/Value.h"

namespace platform {

struct Notification {
    std::string name;
    // The sender's identity (observers filter on it); equals object.get() when posted with an object.
    const void* sender = nullptr;
    // The posted object, if any, and its type, so an observer can read it back safely.
    std::shared_ptr<void> object;
    std::type_index objectType = std::type_index(typeid(void));
    Value userInfo;
    // Entries of the user info that are objects rather than values, by key, with their types.
    struct UserObject {
        std::shared_ptr<void> object;
        std::type_index type = std::type_index(typeid(void));
    };
    std::map<std::string, UserObject> userObjects;

    // The object as a T, or nullptr when the posted object is not a T.
    template <class T>
    std::shared_ptr<T> objectAs() const {
        if (!object || objectType != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(object);
    }
    template <class T>
    void setUserObject(const std::string& key, std::shared_ptr<T> value) {
        userObjects[key] =
            UserObject{std::static_pointer_cast<void>(std::move(value)), std::type_index(typeid(T))};
    }
    // The user-info object under the key as a T, or nullptr when there is none or it is not a T.
    template <class T>
    std::shared_ptr<T> userObjectAs(const std::string& key) const {
        auto found = userObjects.find(key);
        if (found == userObjects.end() || found->second.type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(found->second.object);
    }
};

class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Block = std::function<void(const Notification&)>;

    static std::shared_ptr<NotificationCenter> defaultCenter();
    static std::shared_ptr<NotificationCenter> create();

    // `name` empty observes every name; `sender` nullptr observes every sender. `owner` groups
    // registrations so removeObserversOwnedBy(owner) drops them together.
    Token addObserver(const std::string& name, const void* sender, Block block, const void* owner = nullptr);
    void removeObserver(Token token);
    void removeObserversOwnedBy(const void* owner);

    void postNotification(const Notification& notification);
    void postNotificationName(const std::string& name, const void* sender = nullptr,
                              Value userInfo = Value());
    template <class T>
    void postNotificationName(const std::string& name, std::shared_ptr<T> object, Value userInfo = Value()) {
        Notification n;
        n.name = name;
        n.sender = object.get();
        n.objectType = std::type_index(typeid(T));
        n.object = std::static_pointer_cast<void>(std::move(object));
        n.userInfo = std::move(userInfo);
        postNotification(n);
    }

    std::size_t observerCount() const;

    NotificationCenter();
    ~NotificationCenter();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
