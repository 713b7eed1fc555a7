#pragma once
// Loopback clients in numbers and the process figures a hostile-load case watches through /proc.
#include <cstdint>
#include <string>
#include <vector>

namespace load {

// KESU_LOAD_FULL=1 gives the full count, otherwise the reduced one used in CI.
int Count(int full, int reduced);

struct ProcessFigures {
    long threads = 0;
    long descriptors = 0;
    long addressSpaceKb = 0;  // VmSize
};
ProcessFigures Figures();
// Whether AddressSanitizer runs: its shadow memory and thread caches make address-space figures meaningless.
constexpr bool kUnderSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// CPU seconds the whole process has used.
double CpuSeconds();

// A blocking connection to 127.0.0.1:port from 127.0.0.lastOctet, with a receive buffer of that many bytes
// when one is given (a small one makes a slow reader); -1 when it fails.
int ConnectFrom(int lastOctet, uint16_t port, int receiveBuffer = 0);
bool SendAll(int sock, const std::string& text);
// Everything until the peer closes or the time runs out.
std::string ReadUntilClose(int sock, int timeoutMs = 10000);
// Whether the peer closed (end of stream or reset) within the time.
bool ClosedWithin(int sock, int timeoutMs);

struct Reply {
    int status = 0;
    std::string head;
    std::string body;
    std::string Header(const std::string& name) const;
};
Reply Parse(const std::string& raw);

// Sends each request on its own connection, all connections opened first, then reads every reply until its
// connection closes; the replies in order (status 0 for none within the time).
std::vector<Reply> Burst(uint16_t port, const std::vector<std::string>& requests, int timeoutMs);

// Raises the soft descriptor limit to the hard one, so thousands of loopback connections fit.
void RaiseDescriptorLimit();

// Takes every free descriptor but `keep` while it lives, under a lowered soft limit; restores both.
class DescriptorExhaustion {
public:
    explicit DescriptorExhaustion(int keep);
    ~DescriptorExhaustion();
    DescriptorExhaustion(const DescriptorExhaustion&) = delete;
    DescriptorExhaustion& operator=(const DescriptorExhaustion&) = delete;

private:
    std::vector<int> m_taken;
    uint64_t m_softLimit = 0;
};

}  // namespace load
