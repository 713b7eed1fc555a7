/*
 * Answers questions about the device and system by reading Linux sources such as /proc,
 * getifaddrs, sysconf and statvfs, together with the platform's device and screen objects. No
 * result is cached, so a repeated call reads its source again. Address queries first choose an
 * interface by name and then look it up in a fresh list, while the memory queries share one reader
 * of /proc/meminfo. The fstab path and media folders are process-wide state behind a mutex, and
 * queries copy them out before touching the disk. The media inventory walks two folders with
 * callbacks that reach their tallies through a thread-local pointer, which has to be set before
 * the walk starts.
 */
#include "browser/shell/utilities/SysUtils.h"

#include <arpa/inet.h>
#include <ftw.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace browser {
namespace {

// Hold the mutex while reading or writing the three strings. Readers copy them under the lock and
// work on the copies, so a slow disk query does not block a setter.
struct Paths {
    std::mutex mutex;
    std::string fstab = "/etc/fstab";
    std::string music = "/var/mobile/Media/iTunes_Control/Music/";
    std::string pictures = "/var/mobile/Media/DCIM/100APPLE/";
};

// The static object is built on first use, and call_once registers the reset hook a single time
// however often this is called. The hook repeats the defaults from the struct's initialisers, so a
// change to one default has to be made in both places.
Paths& paths() {
    static Paths p;
    static std::once_flag hook;
    std::call_once(hook, [] {
        platform::Singletons::addResetHook([] {
            std::lock_guard<std::mutex> lock(p.mutex);
            p.fstab = "/etc/fstab";
            p.music = "/var/mobile/Media/iTunes_Control/Music/";
            p.pictures = "/var/mobile/Media/DCIM/100APPLE/";
        });
    });
    return p;
}

// A search from the right limited to position 0 can match only at the start, so the rest of the
// text is not scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The interface the device uses for WiFi: "en0" when present, else the first non-loopback interface
// with an IPv4 address.
std::string wifiInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string chosen;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (std::strcmp(a->ifa_name, "en0") == 0) {
            chosen = "en0";
            break;
        }
        // Only the first candidate is kept, and the walk goes on because "en0" may still follow.
        // With lo, eth0, en0 in that order, eth0 is held for one step and then replaced by en0.
        if (chosen.empty() && !(a->ifa_flags & IFF_LOOPBACK)) chosen = a->ifa_name;
    }
    freeifaddrs(list);
    return chosen;
}

// Reads one /proc/meminfo entry and turns its kilobytes into bytes: "MemFree: 2048 kB" gives 2048
// * 1024 = 2097152. The colon is part of the match, so "Active" does not pick up the
// "Active(anon):" line. An unreadable file or an absent key gives nullopt.
std::optional<long long> meminfoBytes(const std::string& key) {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) != 0) continue;
        std::istringstream fields(line.substr(key.size() + 1));
        long long kb = 0;
        if (fields >> kb) return kb * 1024;
    }
    return std::nullopt;
}

// The "btime " line of /proc/stat holds the boot moment in seconds since the epoch; the offset 6
// skips that prefix, blank included.
std::optional<long long> bootTimeSeconds() {
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("btime ", 0) == 0) return std::atoll(line.c_str() + 6);
    }
    return std::nullopt;
}

struct MediaCounts {
    long long musicCount = 0, musicBytes = 0, pictureCount = 0, pictureBytes = 0, videoCount = 0,
              videoBytes = 0;
};
// nftw passes no user pointer to its callbacks, so they find their tallies here. Being
// thread-local, it keeps walks on different threads from adding to each other's counts. It is null
// outside getKindOfFileInfo, so the callbacks must not run from anywhere else without setting it.
thread_local MediaCounts* walkCounts = nullptr;

// FTW_F also covers non-directories such as sockets, hence the extra test for a regular file.
// Returning 0 keeps nftw going; any other value would end the walk early.
int countMusic(const char*, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_F && S_ISREG(st->st_mode)) {
        ++walkCounts->musicCount;
        walkCounts->musicBytes += st->st_size;
    }
    return 0;
}

int countPictures(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
    std::string p = path;
    if (p.size() < 34 || p[33] == '.') return 0;
    std::string upper = p;
    // Upper-casing a copy makes the ending test ignore case, so "clip.mov" counts as a video. The
    // lambda takes unsigned char because toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    bool video = upper.size() >= 3 && (upper.ends_with("MOV") || upper.ends_with("MP4"));
    if (video) {
        ++walkCounts->videoCount;
        walkCounts->videoBytes += st->st_size;
    } else {
        ++walkCounts->pictureCount;
        walkCounts->pictureBytes += st->st_size;
    }
    return 0;
}

}  // namespace

void SysUtils::setFstabPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(paths().mutex);
    paths().fstab = path;
}

// Both folders change under one lock, so a query never pairs a new music folder with an old
// picture folder. A walk already under way keeps the paths it copied.
void SysUtils::setMediaRoots(const std::string& musicFolder, const std::string& pictureFolder) {
    std::lock_guard<std::mutex> lock(paths().mutex);
    paths().music = musicFolder;
    paths().pictures = pictureFolder;
}

std::string SysUtils::getDevicePlatform() { return platform::Device::currentDevice()->machine(); }
// Decided by the start of the machine name alone: for "iPad3,1" this and isNewIPAD hold, while
// isIPAD1 does not.
bool SysUtils::isIpadOS() { return startsWith(getDevicePlatform(), "iPad"); }
bool SysUtils::isIPAD1() { return startsWith(getDevicePlatform(), "iPad1"); }
bool SysUtils::isNewIPAD() { return startsWith(getDevicePlatform(), "iPad3"); }

bool SysUtils::isRetina() {
    auto screen = platform::Screen::mainScreen();
    return screen && screen->scale() == 2.0;
}

int SysUtils::getSystemVersionAsAnInteger() {
    return systemVersionAsInteger(platform::Device::currentDevice()->systemVersion());
}

// Takes up to three dot-separated parts, with missing ones as 0: "5.1.1" gives 50101 and "6" gives
// 60000. A fourth part is ignored, and a part without leading digits counts as 0 through atoi.
// Results compare in version order only while the second and third parts stay below 100.
int SysUtils::systemVersionAsInteger(const std::string& version) {
    if (version.empty()) return 0;
    int parts[3] = {0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 3 && start <= version.size(); ++i) {
        std::size_t dot = version.find('.', start);
        // After a trailing dot, start equals the length, which substr accepts and answers with
        // empty text; "7." therefore reads as 7.0.0.
        std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        parts[i] = std::atoi(part.c_str());
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

std::string SysUtils::getIpAddress() {
    std::string name = wifiInterface();
    if (name.empty()) return "";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string address;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // The list is fetched anew after the name was chosen, so the interface may have lost its
        // address in between; the result is then "".
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || name != a->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        address = text;
        break;
    }
    freeifaddrs(list);
    return address;
}

std::optional<std::string> SysUtils::hostname() {
    char name[255] = {};
    // Passing 254 for a zeroed buffer of 255 leaves the last byte zero, so the name is terminated
    // even if it was cut.
    if (gethostname(name, 254) != 0) return std::nullopt;
    return platform::stringWithFormat("%s.local", name);
}

// Resolves the ".local" host name instead of asking the interface, so the answer can differ from
// getIpAddress and depends on name resolution working. Only the first result is used, and the
// AF_INET hint is what makes the cast to sockaddr_in valid.
std::optional<std::string> SysUtils::localIPAddress() {
    std::optional<std::string> host = hostname();
    if (!host) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(host->c_str(), nullptr, &hints, &result) != 0 || !result) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(result);
    return std::string(text);
}

// Hardware addresses appear in the list as AF_PACKET entries, separate from the IPv4 entry that
// wifiInterface goes by. An interface without an IPv4 address is therefore not chosen, and the
// result is nullopt even if it has a hardware address.
std::optional<std::string> SysUtils::localMacAddress() {
    std::string name = wifiInterface();
    if (name.empty()) return std::nullopt;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> mac;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || name != a->ifa_name) continue;
        auto* ll = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
        // The format below prints exactly six bytes, so link addresses of another length are
        // passed over.
        if (ll->sll_halen != 6) continue;
        const unsigned char* b = ll->sll_addr;
        mac = platform::stringWithFormat("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
        break;
    }
    freeifaddrs(list);
    return mac;
}

std::string SysUtils::getSysInfoByName(const char* name) {
    // A null name becomes an empty key, which matches nothing below and ends in "".
    std::string key = name ? name : "";
    if (key == "hw.machine") return getDevicePlatform();
    utsname u{};
    if (uname(&u) != 0) return "";
    if (key == "kern.hostname") return u.nodename;
    if (key == "kern.osrelease") return u.release;
    if (key == "kern.ostype") return u.sysname;
    return "";
}

long long SysUtils::getSysInfo(unsigned int number) {
    switch (number) {
        case 15: {
            // The kernel gives this figure in kHz, so 1800000 becomes 1800000000 Hz. Where the
            // file is missing the answer is 0.
            std::ifstream in("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
            long long khz = 0;
            return (in >> khz) ? khz * 1000 : 0;
        }
        case 5:
            return static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
        case 6:
            return meminfoBytes("MemAvailable").value_or(0);
        default:
            return 0;
    }
}

// A failed sysconf yields -1 and so a product that is not positive; this is where it becomes a
// plain -1.
long long SysUtils::getMemSize() {
    long long size = getSysInfo(5);
    return size > 0 ? size : -1;
}

// Bytes are divided by a fixed 4096 whatever the real page size: 8192 kB free gives 2048 pages. A
// missing key counts as 0, and the counters not set here keep their zero defaults.
vm_statistics SysUtils::vm_info() {
    vm_statistics stats;
    auto pages = [](const char* key) {
        return static_cast<std::uint32_t>(meminfoBytes(key).value_or(0) / 4096);
    };
    stats.free_count = pages("MemFree");
    stats.active_count = pages("Active");
    stats.inactive_count = pages("Inactive");
    stats.wire_count = pages("Unevictable");
    return stats;
}

bool SysUtils::getfreeMem(std::uint64_t* freeMem, std::uint64_t* totalMem) {
    vm_statistics stats = vm_info();
    // Inactive pages count as free here. The factor has to match the 4096 in vm_info, and widening
    // first matters because 1048576 pages already make 2^32 bytes.
    if (freeMem) *freeMem = (static_cast<std::uint64_t>(stats.free_count) + stats.inactive_count) * 4096;
    if (totalMem) *totalMem = static_cast<std::uint64_t>(getMemSize());
    return true;
}

// The first two numbers in statm are total and resident size in real pages, so the system's page
// size is used here, not the fixed 4096 of vm_info. On failure the caller's value is left
// untouched.
bool SysUtils::getCurrentAppUsedMem(std::uint64_t* used) {
    std::ifstream in("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    if (!(in >> size >> resident)) return false;
    if (used) *used = resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return true;
}

// Returns true even when the fstab could not be read; both sizes are then 0.
bool SysUtils::getfreeSpace(std::uint64_t* freeSpace, std::uint64_t* totalSpace) {
    _tagDiskInfo info = systemDiskInfo();
    if (freeSpace) *freeSpace = info.freeSpace;
    if (totalSpace) *totalSpace = info.totalSpace;
    return true;
}

_tagDiskInfo SysUtils::systemDiskInfo() {
    _tagDiskInfo info;
    std::string fstab;
    {
        std::lock_guard<std::mutex> lock(paths().mutex);
        fstab = paths().fstab;
    }
    std::optional<platform::Data> text = platform::FileManager::contentsAtPath(fstab);
    if (!text) return info;
    std::istringstream lines(text->toString());
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Splits at each single blank, so two blanks in a row give an empty field. In
        // "/dev/disk0s1 /private/var hfs rw" field 1 is the mount point.
        for (std::size_t blank; (blank = line.find(' ', start)) != std::string::npos; start = blank + 1)
            fields.push_back(line.substr(start, blank - start));
        fields.push_back(line.substr(start));
        // Mount points of three characters or fewer, such as "/", are left out of the totals, as
        // are lines without a second field.
        if (fields.size() < 2 || fields[1].size() <= 3) continue;
        struct statvfs fs {};
        if (statvfs(fields[1].c_str(), &fs) != 0) continue;
        info.freeSpace += static_cast<std::uint64_t>(fs.f_bsize) * fs.f_bfree;
        info.totalSpace += static_cast<std::uint64_t>(fs.f_bsize) * fs.f_blocks;
    }
    return info;
}

std::string SysUtils::getBootTime1() {
    std::optional<long long> boot = bootTimeSeconds();
    if (!boot) return "";
    time_t t = static_cast<time_t>(*boot);
    char buffer[64] = {};
    if (!ctime_r(&t, buffer)) return "";
    std::string text = buffer;
    // ctime_r ends its text with a newline, which is dropped here.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return platform::stringWithFormat("%s", text);
}

std::string SysUtils::getBootTime() {
    std::optional<long long> boot = bootTimeSeconds();
    if (!boot) return "";
    time_t t = static_cast<time_t>(*boot);
    struct tm local {};
    if (!localtime_r(&t, &local)) return "";
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024. Month and day are
    // not padded: "2024-3-5 07:08:09".
    return platform::stringWithFormat("%d-%d-%d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Counts the entries under "User" in the installation cache; a list that cannot be read counts as
// 0.
platform::Value SysUtils::getInstallAppNumber() {
    std::optional<platform::Value> list = platform::PropertyList::readFile(
        "/private/var/mobile/Library/Caches/com.apple.mobile.installation.plist");
    if (!list) return platform::Value(0);
    return platform::Value(static_cast<long long>((*list)["User"].size()));
}

platform::Value SysUtils::getKindOfFileInfo() {
    std::string music, pictures;
    {
        std::lock_guard<std::mutex> lock(paths().mutex);
        music = paths().music;
        pictures = paths().pictures;
    }
    MediaCounts counts;
    // The pointer refers to a local object, so it has to be cleared again before this function
    // returns.
    walkCounts = &counts;
    // At most 500 directories are held open at once, and FTW_PHYS keeps links from being followed.
    // The return value is ignored, so a missing folder just leaves its counts at 0.
    nftw(music.c_str(), countMusic, 500, FTW_PHYS);
    nftw(pictures.c_str(), countPictures, 500, FTW_PHYS);
    walkCounts = nullptr;
    platform::Value info(platform::Value::Dictionary{});
    info.set("MCOUNT", platform::Value(counts.musicCount));
    info.set("MSIZE", platform::Value(counts.musicBytes));
    info.set("PCOUNT", platform::Value(counts.pictureCount));
    info.set("PSIZE", platform::Value(counts.pictureBytes));
    info.set("VCOUNT", platform::Value(counts.videoCount));
    info.set("VSIZE", platform::Value(counts.videoBytes));
    info.set("APPCOUNT", getInstallAppNumber());
    return info;
}

}  // namespace browser
