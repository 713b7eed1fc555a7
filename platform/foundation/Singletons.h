#pragma once
// The one registry of process-wide objects, so that a test can reset them all between cases.
#include <functional>
#include <memory>
#include <typeindex>

namespace platform {

class Singletons {
public:
    // The process-wide instance of T, made by `make` on first use (or after a reset).
    template <class T, class Make>
    static std::shared_ptr<T> get(Make&& make) {
        std::shared_ptr<void> made = instance(std::type_index(typeid(T)), [&]() -> std::shared_ptr<void> {
            return std::static_pointer_cast<void>(std::shared_ptr<T>(make()));
        });
        return std::static_pointer_cast<T>(made);
    }
    template <class T>
    static std::shared_ptr<T> get() {
        return get<T>([] { return std::make_shared<T>(); });
    }
    // Replaces the instance of T (tests inject fakes this way).
    template <class T>
    static void set(std::shared_ptr<T> object) {
        replace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(object)));
    }

    // Registers state that is not an object (static settings, caches): `reset` runs on resetAll().
    static void addResetHook(std::function<void()> reset);
    // Drops every instance (newest first) and runs every reset hook.
    static void resetAll();

private:
    static std::shared_ptr<void> instance(std::type_index type, const std::function<std::shared_ptr<void>()>& make);
    static void replace(std::type_index type, std::shared_ptr<void> object);
};

}  // namespace platform
