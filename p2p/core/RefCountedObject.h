#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// Base of the engine's shared objects: a reference count that starts at 1. Release deletes the object
// when its own decrement takes the count to 0, so exactly one releaser deletes it.
class RefCountedObject {
public:
    RefCountedObject() = default;
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

protected:
    virtual ~RefCountedObject() = default;

private:
    std::atomic<int32_t> m_refCount{1};
};

// Holds one reference. Constructed from a raw pointer it adds a reference; Attach adopts one.
template <class T>
class AutoPtr {
public:
    AutoPtr() = default;
    explicit AutoPtr(T* object) : m_object(object) {
        if (m_object) m_object->AddRef();
    }
    AutoPtr(const AutoPtr& other) : AutoPtr(other.m_object) {}
    AutoPtr(AutoPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~AutoPtr() { Reset(); }

    AutoPtr& operator=(const AutoPtr& other) {
        if (this != &other) Reset(other.m_object);
        return *this;
    }
    AutoPtr& operator=(AutoPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    // Lets go of the current object and takes a new reference to the given one.
    void Reset(T* object = nullptr) {
        if (object) object->AddRef();
        T* old = std::exchange(m_object, object);
        if (old) old->Release();
    }
    // Adopts a reference the caller already owns (for example a new object's first one).
    void Attach(T* object) {
        T* old = std::exchange(m_object, object);
        if (old) old->Release();
    }
    // Gives the reference to the caller.
    T* Detach() { return std::exchange(m_object, nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};
