#pragma once
// A last-in, first-out container of shared objects. Indexes count from the bottom (0 = the oldest).
// Not thread-safe: its owners use it on the main thread.
#include <cstddef>
#include <memory>
#include <vector>

namespace browser {

template <class T>
class LMStack {
public:
    // A null object is ignored.
    void push(std::shared_ptr<T> object) {
        if (object) _items.push_back(std::move(object));
    }
    // The top object removed, or nullptr when empty.
    std::shared_ptr<T> pop() {
        if (_items.empty()) return nullptr;
        std::shared_ptr<T> top = std::move(_items.back());
        _items.pop_back();
        return top;
    }
    // nullptr when the index is not below count().
    std::shared_ptr<T> objectAtIndex(std::size_t index) const {
        return index < _items.size() ? _items[index] : nullptr;
    }
    // An index at or past count() is ignored.
    void removeObjectAtIndex(std::size_t index) {
        if (index < _items.size()) _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void clear() { _items.clear(); }
    std::size_t count() const { return _items.size(); }

private:
    std::vector<std::shared_ptr<T>> _items;
};

}  // namespace browser
