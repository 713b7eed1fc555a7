#pragma once
// List and dictionary helpers of the component: finding, moving and swapping elements, merging
// dictionaries whose values may be lists, adding only non-empty texts, and sending a message to every
// element over a snapshot of the list.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace vexo::VXCollections {

namespace detail {
void reportBadIndexes(const char* operation, long from, long to, std::size_t count);
}

// Exchanges two elements; false (and an error line) when either index is negative or past the end.
template <class T>
bool swapObjetAtIndex(std::vector<T>& list, long from, long to) {
    const long count = static_cast<long>(list.size());
    if (from < 0 || to < 0 || from >= count || to >= count) {
        detail::reportBadIndexes("swapObjetAtIndex", from, to, list.size());
        return false;
    }
    std::swap(list[static_cast<std::size_t>(from)], list[static_cast<std::size_t>(to)]);
    return true;
}

// Removes the element at `from` and inserts it at `to` (taken after the removal); false when either index
// is out of range or both are equal.
template <class T>
bool moveObjectFromIndex(std::vector<T>& list, long from, long to) {
    const long count = static_cast<long>(list.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) {
        detail::reportBadIndexes("moveObjectFromIndex", from, to, list.size());
        return false;
    }
    T element = std::move(list[static_cast<std::size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(element));
    return true;
}

// Calls `message` on each element of a snapshot of the list, so elements may leave the list meanwhile.
template <class T, class Message>
void perform(const std::vector<T>& list, Message&& message) {
    const std::vector<T> snapshot = list;
    for (const T& element : snapshot) message(element);
}

// The first element that is a U (or a subclass of U).
template <class U, class T>
std::shared_ptr<U> objectWithClass(const std::vector<std::shared_ptr<T>>& list) {
    for (const std::shared_ptr<T>& element : list)
        if (auto typed = std::dynamic_pointer_cast<U>(element)) return typed;
    return nullptr;
}

// Whether any element, asked with the object, answers true.
template <class T, class Object, class Question>
bool containsObject(const std::vector<T>& list, const Object& object, Question&& question) {
    for (const T& element : list)
        if (question(element, object)) return true;
    return false;
}

// The first dictionary element whose value under the key equals the value.
const platform::Value* objectWithValue(const platform::Value::Array& list, const platform::Value& value,
                                       const std::string& key);

// Adds / stores the object only when it is a text of at least one character.
void addNonEmptyString(platform::Value::Array& list, const platform::Value& object);
void setNonEmptyString(platform::Value::Dictionary& dictionary, const platform::Value& object,
                       const std::string& key);

// Merges `other` into `receiver`: for a key both hold, the two values (their elements when they are
// lists) become one list, unless they are the same value or equal texts; keys only `other` holds are
// copied.
void mergeDictionary(platform::Value::Dictionary& receiver, const platform::Value::Dictionary& other);
platform::Value::Dictionary dictionaryWithMergingDictionary(const platform::Value::Dictionary& first,
                                                            const platform::Value::Dictionary& second);
// The values are lists: removes the object from the first list (in key order) that holds it.
bool removeObject(platform::Value::Dictionary& dictionary, const platform::Value& object);

}  // namespace vexo::VXCollections
