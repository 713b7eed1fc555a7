/*
 * Finds the interface address that stands for the device and turns bytes into the text forms the
 * reports use. MacAddress picks an interface by name, passes its address through macText and logs
 * the outcome when it differs from the last one, which LastFinding holds for the whole process.
 * The hexadecimal writer and the URL encoder keep no state and share kDigits.
 */
#include "vexo/analysis/AnalyticsUtility.h"

#include <cctype>
#include <mutex>

#include "platform/base/Log.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkInterfaces.h"
#include "vexo/foundation/VXLog.h"

namespace vexo::AnalyticsUtility {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

// Whether the address look-up's finding differs from the last one logged (and so is to be logged): the
// reports ask for the address every few seconds, and the answer seldom changes.
struct LastFinding {
    std::mutex lock;
    std::string text;
};

// Compares and stores under one lock, so two threads that bring the same finding log it once. Just
// the latest text is kept: findings A, B, A are logged three times.
bool isNewFinding(const std::string& text) {
    auto last = platform::Singletons::get<LastFinding>();
    std::lock_guard<std::mutex> guard(last->lock);
    if (text == last->text) return false;
    last->text = text;
    return true;
}

}  // namespace

// Counts colons in part and digits in inPart; a part is checked when its colon arrives, the last
// one after the loop. "0:1f:5b:aa:01:02" fails at its first colon with inPart 1, and an address of
// five parts fails at the end with part 4.
std::optional<std::string> macText(const std::string& hardwareAddress) {
    std::string text;
    std::size_t part = 0, inPart = 0;
    for (char c : hardwareAddress) {
        if (c == ':') {
            if (inPart != 2) return std::nullopt;
            ++part;
            inPart = 0;
            continue;
        }
        // The cast is needed because isxdigit is undefined for negative char values.
        if (!std::isxdigit(static_cast<unsigned char>(c)) || ++inPart > 2) return std::nullopt;
        text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (part != 5 || inPart != 2) return std::nullopt;
    return text;
}

std::optional<std::string> MacAddress() {
    const auto configured = platform::UserDefaults::standardUserDefaults()->stringForKey(kMacInterfaceKey);
    const auto interfaces = platform::NetworkInterfaces::all();
    // The pointer leads into the local list, so it must not outlive this call. An empty name
    // matches nothing.
    auto named = [&](const std::string& name) -> const platform::NetworkInterface* {
        for (const auto& interface : interfaces)
            if (!name.empty() && interface.name == name) return &interface;
        return nullptr;
    };
    // Unless the settings name one, the interface is "en0" or, where there is none, the one that carries
    // the default route.
    std::string name = configured && !configured->empty() ? *configured : "en0";
    const platform::NetworkInterface* interface = named(name);
    // A name from the settings gets no fallback: if that interface is missing, the result is
    // nullopt and not another interface's address.
    if (!interface && !(configured && !configured->empty())) {
        const std::string routed = platform::NetworkInterfaces::defaultRouteInterface();
        if ((interface = named(routed))) name = routed;
    }
    if (!interface) {
        if (isNewFinding("no interface " + name)) VXLOG_ERROR(0, "Error: if_nametoindex error\n");
        return std::nullopt;
    }
    if (auto text = macText(interface->hardwareAddress)) {
        if (isNewFinding(*text))
            platform::log::write(kVXLogSubsystem, platform::log::Level::Info, "outstring:" + *text + "\n");
        return text;
    }
    if (isNewFinding("no address of " + name)) VXLOG_ERROR(0, "Error: no link-level address of %@\n", name);
    return std::nullopt;
}

std::string gsmBytes2String(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// The test b < 0x80 comes before isalnum so that no locale can let high bytes through: the UTF-8
// bytes C3 A9 become "%C3%A9". Three characters per byte is the longest result, hence the reserve.
std::string urlencode(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ') {
            text += "%20";
        } else if (b < 0x80 && (std::isalnum(b) || b == '-' || b == '.' || b == '_')) {
            text.push_back(c);
        } else {
            text.push_back('%');
            text.push_back(kDigits[b >> 4]);
            text.push_back(kDigits[b & 0x0F]);
        }
    }
    return text;
}

}  // namespace vexo::AnalyticsUtility
