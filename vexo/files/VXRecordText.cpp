#include "vexo/files/VXRecordText.h"

#include <cstdlib>

#include "platform/base/Format.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXText.h"

namespace vexo::VXRecordText {

std::string removingExtension(const std::string& name) {
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "dir.v1/clip" stays whole, while "a.tar.gz"
    // becomes "a.tar".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

std::string displayName(const std::optional<std::string>& name) {
    if (!name) return {};
    auto proxy = VXPreferenceProxy::sharedVXPreferenceProxy();
    return proxy && proxy->hideExtension() ? removingExtension(*name) : *name;
}

std::string timeText(const std::optional<std::string>& duration) {
    if (!duration || duration->empty()) return VXText::localString("UnkownTime");
    // atoll reads only the leading whole number, so "95.7" counts as 95 seconds and text without
    // digits as 0.
    return StringTime::stringPlayTimeWidthTime(static_cast<double>(std::atoll(duration->c_str())));
}

std::string sizeText(std::int64_t bytes) {
    const float megabytes = static_cast<float>(bytes) / 1048576.0f;
    // Exactly 1024 already goes to the G form: 1572864 bytes show as 1.50M, 1073741824 as 1.00G.
    if (megabytes < 1024)
        return platform::stringWithFormat("%@:%-3.2fM", VXText::localString("FileSize"),
                                          static_cast<double>(megabytes));
    return platform::stringWithFormat("%@:%-3.2fG", VXText::localString("FileSize"),
                                      static_cast<double>(megabytes / 1024));
}

std::string attributeLine(const std::string& labelKey, const std::optional<std::string>& value) {
    // A missing value and an empty one look the same: both show the "Loading" text.
    return platform::stringWithFormat("%@:%@", VXText::localString(labelKey),
                                      value && !value->empty() ? *value : VXText::localString("Loading"));
}

}  // namespace vexo::VXRecordText
