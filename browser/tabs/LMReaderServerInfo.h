#pragma once
// The reader server settings of "plugin_common_readerInfo.plist": the server's scheme and host, and the
// client version sent with every request.
#include <string>

namespace browser {

struct LMReaderServerInfo {
    std::string serverAddress;        // "ChannelServerAddress"
    std::string version;              // "Version"
    std::string introductionVersion;  // "IntroductionVersion"
};

}  // namespace browser
