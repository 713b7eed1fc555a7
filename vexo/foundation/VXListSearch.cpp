/*
 * Filters a list with a caller's test and gathers the accepted items over several searches. One
 * mutex guards both the list and the results, and the accessors copy under it, so callers never
 * hold references into shared state.
 */
#include "vexo/foundation/VXListSearch.h"

namespace vexo {

std::shared_ptr<VXListSearch> VXListSearch::create(platform::Value::Array list) {
    return std::make_shared<VXListSearch>(std::move(list));
}

platform::Value::Array VXListSearch::searchItemsUsingBlock(const std::function<bool(const platform::Value&)>& test) {
    // Works on a copy so that the test runs without the lock. It may therefore call back into this
    // object, which would deadlock on the non-recursive mutex otherwise.
    const platform::Value::Array items = list();
    platform::Value::Array found;
    for (const platform::Value& item : items) {
        // An empty test accepts nothing, and the earlier results are returned unchanged.
        if (test && test(item)) found.push_back(item);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _results.insert(_results.end(), found.begin(), found.end());
    return _results;
}

platform::Value::Array VXListSearch::list() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _list;
}

void VXListSearch::setList(platform::Value::Array list) {
    std::lock_guard<std::mutex> lock(_mutex);
    _list = std::move(list);
}

platform::Value::Array VXListSearch::results() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _results;
}

void VXListSearch::setResults(platform::Value::Array results) {
    std::lock_guard<std::mutex> lock(_mutex);
    _results = std::move(results);
}

}  // namespace vexo
