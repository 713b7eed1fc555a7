#pragma once
// The log object of a page ("_bridgeLog"): writes a page's message as a console line with the date.
#include "browser/bridge/Bridge4iOS.h"

namespace browser {

class KSLogHandler : public Bridge4iOS {
public:
    KSLogHandler() : Bridge4iOS("_bridgeLog") {}
    std::optional<platform::Value> callMethodIfExist(const std::string& name, const platform::Value& params) override;
    std::optional<platform::Value> output(const platform::Value& params);
};

}  // namespace browser
