#include "browser/bridge/KSLogHandler.h"

#include "platform/base/DateFormatter.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/WallClock.h"

namespace browser {

std::optional<platform::Value> KSLogHandler::callMethodIfExist(const std::string& name, const platform::Value& params) {
    static const BridgeMethodTable<KSLogHandler> table{{"output", &KSLogHandler::output}};
    return callExported(*this, table, name, params);
}

std::optional<platform::Value> KSLogHandler::output(const platform::Value& params) {
    const platform::Value* message = params.isDictionary() ? params.find("msg") : nullptr;
    if (!message || !message->isString()) return std::nullopt;
    // The date as a console description of it: "2026-12-12 21:30:00 +0000".
    platform::DateFormatter formatter("yyyy-MM-dd HH:mm:ss Z");
    formatter.setLocale("en_US_POSIX");
    formatter.setTimeZone("UTC");
    std::string date = formatter.stringFromDate(platform::WallClock::now());
    platform::log::info("{}", platform::stringWithFormat("[%@] %@", date, message->stringValue()));
    return std::nullopt;
}

}  // namespace browser
