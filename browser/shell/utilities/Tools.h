#pragma once
// Digests and application facts: MD5 texts, the documents folder, reachability shortcuts, the device's
// identifier and model, the key window's size, the channel and version of the package.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {
class Data;
}

namespace browser {

class Tools {
public:
    // MD5 of the UTF-8 bytes up to the first zero byte, as 32 lower-case hexadecimal digits.
    static std::string MD5Encode(std::string_view text);
    static std::string MD5EncodeNSData(const platform::Data& data);
    static std::string getTempPath();
    static std::string getAppDataFilePath();
    static bool isLocalNetWorkAvailable();
    static bool isNetWorkReachable() { return true; }
    // The platform's unique device identifier; nullopt without a device.
    static std::optional<std::string> deviceIdentifier();
    // "WxH" of the key window's frame; "0x0" without a key window.
    static std::string screenSizeString();
    static std::optional<std::string> OSString();
    static platform::Value getChannelID();
    static platform::Value getCurrentVersionNumber();
};

}  // namespace browser
