/*
 * Creates bridge objects from class names through one process-wide table of factory functions,
 * which lookups and additions share.
 */
#include "browser/bridge/BridgeClassRegistry.h"

#include <mutex>

#include "browser/bridge/KSDeviceInfoHandler.h"
#include "browser/bridge/KSLMBrowser.h"
#include "browser/bridge/KSLogHandler.h"

namespace browser::BridgeClassRegistry {
namespace {

std::map<std::string, Maker>& classes() {
    // Built on first use, so add() also works when it is called from a static initializer
    // elsewhere.
    static std::map<std::string, Maker> table{
        {"KSLMBrowser", [] { return std::make_shared<KSLMBrowser>(); }},
        {"KSDeviceInfoHandler", [] { return std::make_shared<KSDeviceInfoHandler>(); }},
        {"KSLogHandler", [] { return std::make_shared<KSLogHandler>(); }},
    };
    return table;
}

}  // namespace

std::shared_ptr<Bridge4iOS> make(const std::string& className) {
    auto it = classes().find(className);
    // The factory runs on each call, so callers do not share instances.
    return it == classes().end() ? nullptr : it->second();
}

void add(const std::string& className, Maker maker) { classes()[className] = std::move(maker); }

}  // namespace browser::BridgeClassRegistry
