/*
 * Gives the engine core plain functions for packet scrambling, the NAT test, random numbers and
 * the acceleration window. The buffer calls and the NAT test look their service up on each call,
 * so they fall back to a plain copy or to 0 while none is installed. The window is one atomic
 * value shared by the threads.
 */
#include "p2p/core/NetServices.h"

#include <atomic>
#include <cstring>
#include <random>

#include "p2p/core/EngineSettings.h"

namespace {
constexpr uint32_t kDefaultAccelerationWindow = 3145728;
std::atomic<uint32_t> g_accelerationWindow{kDefaultAccelerationWindow};
}  // namespace

void ScrambleBuffer(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    if (!source || !target) return;
    if (IPacketScramble* scramble = CScrambleInterface::Instance()) {
        scramble->Scramble(source, target, length, key);
    } else if (source != target) {
        // The buffers may overlap, which memmove allows and memcpy does not.
        memmove(target, source, length);
    }
}

void UnscrambleBuffer(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) {
    if (!source || !target) return;
    if (IPacketScramble* scramble = CScrambleInterface::Instance()) {
        scramble->Unscramble(source, target, length, key);
    } else if (source != target) {
        memmove(target, source, length);
    }
}

int StunNatTest(const char* host, int flags) {
    IStunClient* stun = CStunInterface::Instance();
    return stun ? stun->StunNatTest(host, flags) : 0;
}

uint32_t GetRandom() {
    // Each thread seeds its own generator on its first call, so drawing needs no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator();
}

uint16_t GetRandomPort() {
    auto settings = GetEngineSettings();
    uint32_t first = settings->listenPortFirst;
    uint32_t last = settings->listenPortLast < first ? first : settings->listenPortLast;
    // Both ends can be drawn: 4096 to 8191 gives 4096 + r % 4096. A last port below the first
    // leaves just the first.
    return static_cast<uint16_t>(first + GetRandom() % (last - first + 1));
}

uint32_t GetAccelerationWindow() { return g_accelerationWindow.load(); }

void SetAccelerationWindowUnits(uint32_t n) {
    if (n >= 3 && n <= 10) g_accelerationWindow.store(n * 1048576u);
}

void ResetAccelerationWindow() { g_accelerationWindow.store(kDefaultAccelerationWindow); }
