/*
 * Describes a media record's fields to the persistent base class, guards access to them, and
 * builds the address from which another device can fetch the file. Each stored property pairs a
 * getter that yields a stored value with a setter that turns one back into the field. Texts, dates
 * and the image sit behind the inherited _lock, while size and play position are atomics. The save
 * methods first change fields through the accessors and then write the record. The ipAdress
 * functions share one process-wide table under a mutex of its own: getIP fills it and freeIP
 * empties it.
 */
#include "vexo/recordmanager/VXMediaRecord.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/ui/Image.h"
#include "vexo/foundation/LocalMediaServerPort.h"

namespace vexo {

namespace {

const platform::log::Logger kLog("vexo.records");

// An absent date becomes the empty stored value, not a text, so dateFrom reads it back as absent.
platform::StoredValue dateValue(const std::optional<platform::Date>& date) {
    if (!date) return std::monostate{};
    return platform::PersistentObject::dateText(date->timeIntervalSince1970());
}

// Anything but a text that parses as a date gives no date, so a damaged or empty column reads as
// never set.
std::optional<platform::Date> dateFrom(const platform::StoredValue& value) {
    double seconds = 0;
    if (const auto* s = std::get_if<std::string>(&value))
        if (platform::PersistentObject::dateFromText(*s, &seconds)) return platform::Date(seconds);
    return std::nullopt;
}

}  // namespace

// The property name is the getter's own name turned into text, so renaming a getter also renames
// the stored property. The casts are unchecked: the object passed in must be a VXMediaRecord.
#define VX_TEXT(prop, field)                                                                            \
    Property {                                                                                          \
#prop, Kind::Text,                                                                                    \
            [](const platform::PersistentObject& o) { return textValue(static_cast<const VXMediaRecord&>(o).prop()); }, \
            [](platform::PersistentObject& o, const platform::StoredValue& v) {                               \
                static_cast<VXMediaRecord&>(o).set##field(textFrom(v));                                       \
            } \
    }

std::vector<VXRecord::Property> VXMediaRecord::storedProperties() const {
    // The base list comes first and this class appends to it; without that call the name, file
    // name and path would not be stored.
    auto properties = VXFileRecord::storedProperties();
    using O = platform::PersistentObject;
    using V = platform::StoredValue;
    properties.push_back(VX_TEXT(prior, Prior));
    properties.push_back(
        {"fileLen", Kind::Integer,
         [](const O& o) -> V { return static_cast<const VXMediaRecord&>(o).fileLen(); },
         [](O& o, const V& v) { static_cast<VXMediaRecord&>(o).setFileLen(integerFrom(v)); }});
    properties.push_back(
        {"createDate", Kind::Date,
         [](const O& o) { return dateValue(static_cast<const VXMediaRecord&>(o).createDate()); },
         [](O& o, const V& v) { static_cast<VXMediaRecord&>(o).setCreateDate(dateFrom(v)); }});
    properties.push_back(VX_TEXT(url, Url));
    properties.push_back(VX_TEXT(bitrate, Bitrate));
    properties.push_back(VX_TEXT(resolution, Resolution));
    properties.push_back(VX_TEXT(duration, Duration));
    properties.push_back({"shortcutImage", Kind::Image,
                          [](const O& o) -> V {
                              // Reading through the non-virtual getter keeps a save from setting
                              // off whatever an overriding shortcutImage does.
                              auto image = static_cast<const VXMediaRecord&>(o).storedShortcutImage();
                              if (!image) return std::monostate{};
                              return image->pngData();
                          },
                          [](O& o, const V& v) {
                              const auto* data = std::get_if<platform::Data>(&v);
                              // A value that is not binary data, or is empty, clears the image, so
                              // a record without a thumbnail loads without one.
                              static_cast<VXMediaRecord&>(o).setShortcutImage(
                                  data && !data->empty() ? platform::Image::imageWithData(*data) : nullptr);
                          }});
    properties.push_back(
        {"playbackProgress", Kind::Integer,
         [](const O& o) -> V {
             return static_cast<std::int64_t>(static_cast<const VXMediaRecord&>(o).playbackProgress());
         },
         [](O& o, const V& v) {
             // The column holds 64 bits but the field is an int, so the value is narrowed on
             // loading and widened on saving.
             static_cast<VXMediaRecord&>(o).setPlaybackProgress(static_cast<int>(integerFrom(v)));
         }});
    properties.push_back(
        {"lastPlayDate", Kind::Date,
         [](const O& o) { return dateValue(static_cast<const VXMediaRecord&>(o).lastPlayDate()); },
         [](O& o, const V& v) { static_cast<VXMediaRecord&>(o).setLastPlayDate(dateFrom(v)); }});
    return properties;
}

#undef VX_TEXT

// Getters return a copy made under the lock, so callers hold no reference into the record. The
// lock is a plain mutex: a method that already holds it must not call these accessors, which is
// why the methods below work through them without locking.
#define VX_ACCESSORS(Type, Getter, Setter, field) \
    Type VXMediaRecord::Getter() const {          \
        std::lock_guard<std::mutex> guard(_lock); \
        return field;                             \
    }                                             \
    void VXMediaRecord::Setter(Type v) {          \
        std::lock_guard<std::mutex> guard(_lock); \
        field = std::move(v);                     \
    }

VX_ACCESSORS(VXRecord::Text, prior, setPrior, _prior)
VX_ACCESSORS(VXRecord::Text, url, setUrl, _url)
VX_ACCESSORS(VXRecord::Text, bitrate, setBitrate, _bitrate)
VX_ACCESSORS(VXRecord::Text, resolution, setResolution, _resolution)
VX_ACCESSORS(VXRecord::Text, duration, setDuration, _duration)
VX_ACCESSORS(std::optional<platform::Date>, createDate, setCreateDate, _createDate)
VX_ACCESSORS(std::optional<platform::Date>, lastPlayDate, setLastPlayDate, _lastPlayDate)

#undef VX_ACCESSORS

std::shared_ptr<platform::Image> VXMediaRecord::storedShortcutImage() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _shortcutImage;
}

std::shared_ptr<platform::Image> VXMediaRecord::shortcutImage() const { return storedShortcutImage(); }

void VXMediaRecord::setShortcutImage(std::shared_ptr<platform::Image> v) {
    std::lock_guard<std::mutex> guard(_lock);
    _shortcutImage = std::move(v);
}

// The lock is held only while the date is copied; the formatting works on that copy.
std::string VXMediaRecord::lastPlayDateString() const {
    const auto date = lastPlayDate();
    return date ? platform::PersistentObject::dateText(date->timeIntervalSince1970()) : std::string();
}

void VXMediaRecord::saveLastPlayDate() {
    setLastPlayDate(platform::Date::now());
    save();
}

std::string VXMediaRecord::smartPlayerUrl() const {
    // getIP returns its own string, so the address stays usable after freeIP empties the table.
    // With fewer than two usable interfaces it is empty, and the result then has no host before
    // the port.
    const std::string address = ipAdress::getIP();
    // The server compares the decoded rest of the path with the full path of each file handed to it.
    const std::string path = fullPath().value_or("");
    // Slashes are kept, so the path stays readable as a path; one that begins with a slash gives
    // two in a row after the prefix. A space, for instance, becomes %20.
    const std::string url =
        platform::stringWithFormat("http://%s:%d/N+/%s", address.c_str(), localMediaServerPort(),
                                   platform::addPercentEscapesKeeping(path, "/-._~").c_str());
    ipAdress::freeIP();
    return url;
}

void VXMediaRecord::savePlaybackTimeWithDuration(double durationValue) {
    // The fraction is dropped, since the duration is kept as a whole number in text.
    const std::int64_t d = static_cast<std::int64_t>(durationValue);
    const Text stored = duration();
    if (!stored) {
        setDuration(platform::stringWithFormat("%lld", static_cast<long long>(d)));
    } else {
        const std::int64_t s = std::strtoll(stored->c_str(), nullptr, 10);
        // A new length replaces the stored one only when they differ by less than 10000. With
        // "100" stored, 105 is written as "105", while 20000 leaves "100" in place. Text that is
        // not a number counts as 0.
        if (std::llabs(s - d) < 10000)
            setDuration(platform::stringWithFormat("%lld", static_cast<long long>(d)));
    }
    const int p = playbackProgress();
    // The duration is read again because the step above may have changed it; the position is
    // judged against the length that was kept.
    const int e = static_cast<int>(std::strtol(duration().value_or("0").c_str(), nullptr, 10));
    // With a length of 100, positions 10 to 96 survive. Position 9 is too near the start, and 97
    // leaves only 3 to the end, so both become 0 and playback starts over. A missing duration
    // counts as 0, which resets any position.
    if (p < 10 || p >= e || e - p < 4) setPlaybackProgress(0);
    kLog.debug("self.playbackProgress:{}", playbackProgress());
    save();
}

namespace ipAdress {

namespace {

constexpr std::size_t kMaxEntries = 32;
constexpr int kListBufferSize = 4000;

std::mutex g_tablesMutex;
std::vector<UsableInterface> g_tables;

std::string dotted(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = address;
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

}  // namespace

// The up test is passed in, so the walk itself makes no system call. Order is preserved, which
// matters because getIP picks its answer by position.
std::vector<UsableInterface> usableInterfaces(const std::vector<ListedInterface>& listed,
                                              const std::function<bool(const std::string&)>& isUp) {
    std::vector<UsableInterface> usable;
    std::string previous;
    for (const ListedInterface& entry : listed) {
        if (entry.family != AF_INET) continue;
        std::string name = entry.name.substr(0, entry.name.find(':'));
        const bool repeated = name == previous;
        // The name is remembered before the later tests, so a skipped interface still hides its
        // aliases. For eth0, eth0:1, wlan0 the second is cut to eth0, equals the previous name and
        // is dropped. Only neighbours are compared, so the same name further on is not caught
        // here.
        previous = name;
        if (repeated || name == "pdp_ip0") continue;
        if (!isUp(name)) continue;
        if (usable.size() >= kMaxEntries) continue;
        usable.push_back({name, dotted(entry.address), entry.address});
    }
    return usable;
}

std::string getIP() {
    std::lock_guard<std::mutex> guard(g_tablesMutex);
    // Clearing first means a call that fails below leaves an empty table, not the entries of an
    // earlier call.
    g_tables.clear();
    // No data is sent; the socket only gives the ioctl calls a descriptor to work on.
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        kLog.error("socket failed: {}", std::strerror(errno));
        return {};
    }
    std::vector<char> buffer(kListBufferSize);
    ifconf list{};
    list.ifc_len = kListBufferSize;
    list.ifc_buf = buffer.data();
    if (ioctl(sock, SIOCGIFCONF, &list) < 0) {
        kLog.error("ioctl error");
        close(sock);
        return {};
    }
    // Linux lists fixed-size entries: the name, then the address.
    std::vector<ListedInterface> listed;
    // On return ifc_len holds the number of bytes filled in. The bound asks for a whole entry, so
    // a partial one at the end is not read.
    for (int offset = 0; offset + static_cast<int>(sizeof(ifreq)) <= list.ifc_len; offset += sizeof(ifreq)) {
        ifreq entry{};
        // Copying avoids reading a structure from a buffer address that may not be aligned for it.
        std::memcpy(&entry, buffer.data() + offset, sizeof entry);
        ListedInterface item;
        item.name.assign(entry.ifr_name, strnlen(entry.ifr_name, IFNAMSIZ));
        item.family = entry.ifr_addr.sa_family;
        if (item.family == AF_INET) {
            sockaddr_in address{};
            std::memcpy(&address, &entry.ifr_addr, sizeof address);
            item.address = address.sin_addr.s_addr;
        }
        listed.push_back(std::move(item));
    }
    g_tables = usableInterfaces(listed, [sock](const std::string& name) {
        ifreq flags{};
        // One byte less than the field is copied into a zeroed structure, so the name stays
        // terminated.
        std::strncpy(flags.ifr_name, name.c_str(), IFNAMSIZ - 1);
        return ioctl(sock, SIOCGIFFLAGS, &flags) == 0 && (flags.ifr_flags & IFF_UP);
    });
    // The socket has to stay open until here, because the up test uses it for each interface.
    close(sock);
    if (g_tables.size() < 2) return {};
    return platform::stringWithFormat("%s", g_tables[1].dottedAddress.c_str());
}

void freeIP() {
    std::lock_guard<std::mutex> guard(g_tablesMutex);
    g_tables.clear();
}

}  // namespace ipAdress

}  // namespace vexo
