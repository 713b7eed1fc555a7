#pragma once
// Device and system facts: the hardware platform name and what it says about the device, the system
// version as an integer, network addresses, memory, disk space, boot time and a media inventory.
// Failed queries answer "", nullopt, 0 or -1 as documented; none throws.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace browser {

struct _tagDiskInfo {
    std::uint64_t totalSpace = 0;
    std::uint64_t freeSpace = 0;
};

// The host's page counters, free, active, inactive and wired first (in pages of 4096 bytes).
struct vm_statistics {
    std::uint32_t free_count = 0;
    std::uint32_t active_count = 0;
    std::uint32_t inactive_count = 0;
    std::uint32_t wire_count = 0;
    std::uint32_t zero_fill_count = 0;
    std::uint32_t reactivations = 0;
    std::uint32_t pageins = 0;
    std::uint32_t pageouts = 0;
    std::uint32_t faults = 0;
    std::uint32_t cow_faults = 0;
    std::uint32_t lookups = 0;
    std::uint32_t hits = 0;
    std::uint32_t purgeable_count = 0;
    std::uint32_t purges = 0;
    std::uint32_t speculative_count = 0;
};

class SysUtils {
public:
    // The hardware machine name ("hw.machine").
    static std::string getDevicePlatform();
    static bool isIpadOS();
    static bool isIPAD1();
    static bool isNewIPAD();
    static bool isRetina();
    // a.b.c as a*10000 + b*100 + c of the device's system version.
    static int getSystemVersionAsAnInteger();
    static int systemVersionAsInteger(const std::string& version);
    // The IPv4 address of the WiFi interface ("en0", else the first non-loopback interface); "" when none.
    static std::string getIpAddress();
    static std::optional<std::string> hostname();
    static std::optional<std::string> localIPAddress();
    // The WiFi interface's hardware address, upper-case hexadecimal pairs joined by ":".
    static std::optional<std::string> localMacAddress();
    // The named system value as text ("hw.machine", "kern.hostname", "kern.osrelease"); "" when unknown.
    static std::string getSysInfoByName(const char* name);
    // 15 CPU frequency (Hz), 5 physical memory, 6 user memory (bytes); 0 for other numbers.
    static long long getSysInfo(unsigned int number);
    static long long cpuFrequency() { return getSysInfo(15); }
    static long long totalMemory() { return getSysInfo(5); }
    static long long userMemory() { return getSysInfo(6); }
    static long long getMemSize();
    static vm_statistics vm_info();
    static bool getfreeMem(std::uint64_t* freeMem, std::uint64_t* totalMem);
    static bool getCurrentAppUsedMem(std::uint64_t* used);
    static bool getfreeSpace(std::uint64_t* freeSpace, std::uint64_t* totalSpace);
    static _tagDiskInfo systemDiskInfo();
    // The boot time as calendar text; "" on failure.
    static std::string getBootTime1();
    // The boot time in local time, "%d-%d-%d %02d:%02d:%02d"; "" on failure.
    static std::string getBootTime();
    static platform::Value getInstallAppNumber();
    static platform::Value getKindOfFileInfo();

    // The fstab and media folders read by the disk and media queries (settable for tests).
    static void setFstabPath(const std::string& path);
    static void setMediaRoots(const std::string& musicFolder, const std::string& pictureFolder);
};

}  // namespace browser
