/*
 * Keeps one process-wide table of names by view address, guarded by a mutex. Each entry also holds
 * a weak pointer to its view, so the table does not keep views alive.
 */
#include "platform/ui/ViewClassName.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/ui/View.h"

namespace platform {

namespace {

struct Names {
    std::mutex mutex;
    std::unordered_map<const View*, std::pair<std::weak_ptr<View>, std::string>> byView;
};

Names& names() {
    static Names table;
    return table;
}

}  // namespace

void setViewClassName(const std::shared_ptr<View>& view, const std::string& name) {
    if (!view) return;
    auto& table = names();
    std::lock_guard lock(table.mutex);
    // Entries of views that are gone are dropped as new names arrive.
    std::erase_if(table.byView, [](const auto& entry) { return entry.second.first.expired(); });
    table.byView[view.get()] = {view, name};
}

std::string viewClassName(const View& view) {
    auto& table = names();
    std::lock_guard lock(table.mutex);
    auto it = table.byView.find(&view);
    if (it == table.byView.end()) return {};
    auto alive = it->second.first.lock();
    // A dead entry locks to null, which cannot equal `&view`. A new view at a reused address
    // therefore gets the empty name, not its predecessor's.
    return alive.get() == &view ? it->second.second : std::string();
}

}  // namespace platform
