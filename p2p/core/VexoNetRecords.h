#pragma once

// The byte records that cross the engine facade. Integers are in the device's order; a 64-bit value is
// split into two 32-bit words, high word first. The offsets are part of the interface.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct GLOBALINFO {
    uint8_t peerId[20];
    uint32_t uploadedMiB;
    uint32_t downloadedMiB;
    uint32_t uploadSpeed;
    uint32_t downloadSpeed;
    uint32_t taskCount;
    uint32_t sharedTaskCount;
    uint16_t httpPort;
    uint16_t httpLimited;
    uint8_t uploadLimit;  // the setting divided by 4
    uint8_t peersLimit;
    uint8_t seedsLimit;
    uint8_t status;  // bit 5 agent status, bit 4 login status, low bits the NAT type
    uint8_t reserved[20];
    uint32_t last;
};

struct TASKINFO {
    char hash[40];
    uint32_t lengthHigh;
    uint32_t lengthLow;
    uint32_t presentHigh;
    uint32_t presentLow;
    uint32_t uploadedBytes;
    uint32_t downloadedBytes;
    uint32_t uploadSpeed;
    uint32_t downloadSpeed;
    // Three more words: the 9th (0), the bytes received through acceleration in KiB, the acceleration
    // speed in bytes per second.
    uint8_t reserved[12];
    uint8_t uploadLimit;
    uint8_t status;
    uint8_t peerCount;
    uint8_t type;
    uint32_t makeTime;
    uint16_t fileCount;
    uint8_t flags;
    uint8_t reserved2[2];  // 0, then the can-accelerate flag
    uint8_t zero[3];
    char path[518];
    uint8_t alignment[2];
};

struct FILEINFO {
    uint32_t sizeHigh;
    uint32_t sizeLow;
    uint32_t writtenHigh;
    uint32_t writtenLow;
    uint32_t presentHigh;
    uint32_t presentLow;
    uint16_t index;
    char path[258];
};

struct PEERINFO {
    uint8_t peerId[20];
    uint32_t sentHigh;
    uint32_t sentLow;
    uint32_t receivedHigh;
    uint32_t receivedLow;
    uint32_t uploadSpeed;
    uint32_t downloadSpeed;
    uint32_t address;  // network order
    uint16_t port;     // host order
    uint8_t type;
    uint8_t zero;
};

struct BITINFO {
    uint32_t pieceSize;
    uint32_t pieceCount;
    uint32_t presentHigh;
    uint32_t presentLow;
    uint32_t downloadSpeed;
    uint8_t zero[3];
    uint8_t bits[1];  // n = ceil(pieces / 8) bytes; the caller offers n + 24
};

struct USERINFO {
    uint8_t sessionId[8];
    uint8_t cloudSessionId[8];
    uint32_t userLevel;
    uint32_t score;
    uint8_t reserved[12];
    char userName[32];
    char nickName[32];
    uint32_t keyWord;
    uint8_t reserved2;
    uint8_t loginState;
    uint8_t emailValidated;
    uint8_t reserved3[5];
    uint32_t nextLevelPoints;
    uint8_t reserved4[8];
    char email[52];
    uint8_t notWritten[8];
};

#pragma pack(pop)

static_assert(sizeof(GLOBALINFO) == 76 && offsetof(GLOBALINFO, httpPort) == 44 && offsetof(GLOBALINFO, status) == 51 &&
              offsetof(GLOBALINFO, last) == 72);
static_assert(sizeof(TASKINFO) == 620 && offsetof(TASKINFO, uploadLimit) == 84 && offsetof(TASKINFO, makeTime) == 88 &&
              offsetof(TASKINFO, fileCount) == 92 && offsetof(TASKINFO, flags) == 94 && offsetof(TASKINFO, zero) == 97 &&
              offsetof(TASKINFO, path) == 100);
static_assert(sizeof(FILEINFO) == 284 && offsetof(FILEINFO, index) == 24 && offsetof(FILEINFO, path) == 26);
static_assert(sizeof(PEERINFO) == 52 && offsetof(PEERINFO, address) == 44 && offsetof(PEERINFO, type) == 50);
static_assert(offsetof(BITINFO, bits) == 23);
static_assert(sizeof(USERINFO) == 184 && offsetof(USERINFO, keyWord) == 100 && offsetof(USERINFO, loginState) == 105 &&
              offsetof(USERINFO, nextLevelPoints) == 112 && offsetof(USERINFO, email) == 124);

constexpr size_t kBitInfoHeader = 23;
