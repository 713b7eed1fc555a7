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
    // A page's line breaks and other control characters are written escaped, so a page cannot forge
    // further console lines: the ASCII ones, the C1 controls (U+0085 breaks a line) and the line and
    // paragraph separators U+2028 and U+2029.
    const std::string& msg = message->stringValue();
    std::string text;
    for (std::size_t i = 0; i < msg.size(); ++i) {
        const auto c = static_cast<unsigned char>(msg[i]);
        const auto next = i + 1 < msg.size() ? static_cast<unsigned char>(msg[i + 1]) : 0;
        const auto third = i + 2 < msg.size() ? static_cast<unsigned char>(msg[i + 2]) : 0;
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            text += platform::stringWithFormat("\\x%02x", static_cast<int>(c));
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            text += platform::stringWithFormat("\\u%04x", static_cast<int>(next));
            i += 1;
        } else if (c == 0xe2 && next == 0x80 && (third == 0xa8 || third == 0xa9)) {
            text += third == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            text += static_cast<char>(c);
        }
    }
    platform::log::info("{}", platform::stringWithFormat("[%@] %@", date, text));
    return std::nullopt;
}

}  // namespace browser
