/*
 * Searches, filters and merges platform values held in lists and dictionaries. The merge works in
 * place on the receiver, and dictionaryWithMergingDictionary runs it on a copy so both inputs stay
 * as they were. The header's index templates report bad arguments through the detail function
 * here.
 */
#include "vexo/foundation/VXCollections.h"

#include <algorithm>

#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXUtility.h"

namespace vexo::VXCollections {

namespace detail {
// Logs only the element count, not the elements, so it works for a list of any type.
void reportBadIndexes(const char* operation, long from, long to, std::size_t count) {
    const std::string self = platform::stringWithFormat("<%lu objects>", static_cast<unsigned long>(count));
    VXLOG_ERROR(0, "[%s] fromIndex:%d, toIndex:%d, self:%@\n", operation, static_cast<int>(from),
                static_cast<int>(to), self);
}
}  // namespace detail

// The result points into the caller's list, so it is valid only until that list is changed or
// destroyed.
const platform::Value* objectWithValue(const platform::Value::Array& list, const platform::Value& value,
                                       const std::string& key) {
    for (const platform::Value& element : list)
        if (const platform::Value* found = element.find(key); found && *found == value) return &element;
    return nullptr;
}

void addNonEmptyString(platform::Value::Array& list, const platform::Value& object) {
    if (VXIsNonEmptyString(object)) list.push_back(object);
}

void setNonEmptyString(platform::Value::Dictionary& dictionary, const platform::Value& object,
                       const std::string& key) {
    if (VXIsNonEmptyString(object)) dictionary[key] = object;
}

namespace {
void appendElements(platform::Value::Array& list, const platform::Value& value) {
    if (const platform::Value::Array* elements = value.arrayValue()) {
        list.insert(list.end(), elements->begin(), elements->end());
    } else {
        list.push_back(value);
    }
}

// Plain values that are equal stand for one shared object; lists and dictionaries are always distinct.
bool sameObject(const platform::Value& a, const platform::Value& b) {
    if (a.isArray() || a.isDictionary()) return false;
    return a == b;
}
}  // namespace

void mergeDictionary(platform::Value::Dictionary& receiver, const platform::Value::Dictionary& other) {
    // Handles the shared keys first. A null in other leaves the receiver's value alone, and equal
    // plain values stay single. "a" with ["b", "c"] becomes ["a", "b", "c"], while two equal lists
    // are still joined, so ["a"] with ["a"] becomes ["a", "a"].
    for (auto& [key, mine] : receiver) {
        auto theirs = other.find(key);
        if (theirs == other.end() || theirs->second.isNull()) continue;
        if (sameObject(mine, theirs->second)) continue;
        platform::Value::Array merged;
        appendElements(merged, mine);
        appendElements(merged, theirs->second);
        mine = platform::Value(std::move(merged));
    }
    // Runs after the loop above, so keys copied here are not merged with themselves. A null value
    // under a new key is copied too.
    for (const auto& [key, value] : other)
        if (receiver.find(key) == receiver.end()) receiver[key] = value;
}

platform::Value::Dictionary dictionaryWithMergingDictionary(const platform::Value::Dictionary& first,
                                                            const platform::Value::Dictionary& second) {
    platform::Value::Dictionary merged = first;
    mergeDictionary(merged, second);
    return merged;
}

bool removeObject(platform::Value::Dictionary& dictionary, const platform::Value& object) {
    for (auto& [key, value] : dictionary) {
        platform::Value::Array* list = value.arrayValue();
        if (!list) continue;
        // The search decides whether this is the list to change; without it the function would
        // stop at the first list even if the object were not there.
        auto it = std::find(list->begin(), list->end(), object);
        if (it == list->end()) continue;
        // Drops every equal entry of this one list. Later lists keep theirs, and a list that
        // becomes empty stays under its key.
        list->erase(std::remove(list->begin(), list->end(), object), list->end());
        return true;
    }
    return false;
}

}  // namespace vexo::VXCollections
