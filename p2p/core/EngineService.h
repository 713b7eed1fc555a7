#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// A process-wide engine service reached through its interface I: made on first use by the factory that
// the engine's start (or a test) installed, deleted by FreeInstance. Without a factory Instance answers
// null and callers skip the service.
template <class I>
class EngineService {
public:
    using Factory = std::function<std::unique_ptr<I>()>;

    static I* Instance() {
        if (I* current = s_instance.load(std::memory_order_acquire)) return current;
        std::lock_guard<std::mutex> guard(s_lock);
        if (!s_instance.load(std::memory_order_relaxed) && s_factory) {
            s_instance.store(s_factory().release(), std::memory_order_release);
        }
        return s_instance.load(std::memory_order_relaxed);
    }
    static void FreeInstance() {
        std::lock_guard<std::mutex> guard(s_lock);
        delete s_instance.exchange(nullptr);
    }
    static void SetFactory(Factory factory) {
        std::lock_guard<std::mutex> guard(s_lock);
        s_factory = std::move(factory);
    }

private:
    static inline std::mutex s_lock;
    static inline Factory s_factory;
    static inline std::atomic<I*> s_instance{nullptr};
};
