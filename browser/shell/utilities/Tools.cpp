/*
 * Gathers small stateless helpers: MD5 digests, the application's data path, a network check, and
 * facts taken from the device, the key window and the main bundle's info dictionary. The methods
 * hold no data of their own and ask the platform objects again on every call.
 */
#include "browser/shell/utilities/Tools.h"

#include <cstring>

#include "browser/shell/utilities/InternetConnection.h"
#include "platform/base/Digest.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace browser {

std::string Tools::MD5Encode(std::string_view text) {
    // A string_view may carry zero bytes, so the text is cut as a C string would be: "ab", a zero
    // byte and "cd" hash like "ab". MD5EncodeNSData makes no such cut.
    std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, text, false);
}

std::string Tools::MD5EncodeNSData(const platform::Data& data) {
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, data, false);
}

// The folder is the documents folder, so the data file of getAppDataFilePath is placed there too.
std::string Tools::getTempPath() { return platform::FileManager::documentsDirectory(); }

std::string Tools::getAppDataFilePath() {
    return platform::stringWithFormat("%@/appData.dat", getTempPath());
}

bool Tools::isLocalNetWorkAvailable() {
    // The general check comes first, so without a network no reachability object is made.
    if (!InternetConnection::netWorkAvailable()) return false;
    return platform::Reachability::reachabilityWithHostName("0.0.0.0")->currentReachabilityStatus() !=
           platform::NotReachable;
}

std::optional<std::string> Tools::deviceIdentifier() {
    auto device = platform::Device::currentDevice();
    if (!device) return std::nullopt;
    return device->uniqueIdentifier();
}

std::string Tools::screenSizeString() {
    auto window = platform::Application::sharedApplication()->keyWindow();
    if (!window) return "0x0";
    platform::Rect frame = window->frame();
    // The casts drop fractions: a frame of 320.5 by 480 gives "320x480".
    return platform::stringWithFormat("%dx%d", static_cast<int>(frame.size.width),
                                      static_cast<int>(frame.size.height));
}

std::optional<std::string> Tools::OSString() {
    auto device = platform::Device::currentDevice();
    if (!device) return std::nullopt;
    return device->model();
}

platform::Value Tools::getChannelID() {
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey("ChannelID");
}

platform::Value Tools::getCurrentVersionNumber() {
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
}

}  // namespace browser
