#pragma once
// A filter over a list: each search appends the items that pass its test to the kept results.
#include <functional>
#include <memory>
#include <mutex>

#include "platform/base/Value.h"

namespace vexo {

class VXListSearch {
public:
    static std::shared_ptr<VXListSearch> create(platform::Value::Array list);

    // Passes each item of the list, in order, to `test` and appends those it accepts to the results,
    // which it answers. Results of earlier searches stay in front.
    platform::Value::Array searchItemsUsingBlock(const std::function<bool(const platform::Value&)>& test);

    platform::Value::Array list() const;
    void setList(platform::Value::Array list);
    platform::Value::Array results() const;
    void setResults(platform::Value::Array results);

    explicit VXListSearch(platform::Value::Array list) : _list(std::move(list)) {}

private:
    mutable std::mutex _mutex;
    platform::Value::Array _results;
    platform::Value::Array _list;
};

}  // namespace vexo
