#pragma once

// The download-log reporter: single 72-byte event records about the HTTP agent's downloads, sent once
// over UDP without acknowledgement, only from engine runs that drew the sample at start.

#include <cstdint>
#include <mutex>
#include <string>

constexpr int ULOG_RECORD_LENGTH = 72;
constexpr char ULOG_VERSION_TEXT[] = "VEXO 2.0.0.0";

// The 40-character device id with the hardware address (12 upper-case hex digits) at 28..39.
std::string MakeUlogDeviceId(const char mac[13]);
void BuildUlogRecord(uint8_t out[ULOG_RECORD_LENGTH], const char version[16], const char deviceId[40],
                     uint32_t startTime, uint32_t code, uint32_t value);

class CUlog {
public:
    static CUlog* Instance();
    static void FreeInstance();

    CUlog() = default;
    virtual ~CUlog();
    CUlog(const CUlog&) = delete;
    CUlog& operator=(const CUlog&) = delete;

    // deviceId: 40 characters; version: 16 bytes.
    virtual void Init(const char* deviceId, const char* version, uint32_t startTime);
    virtual void Send(uint32_t value, uint32_t code);
    bool IsInitialised();

private:
    std::mutex m_lock;
    bool m_initialised = false;
    char m_deviceId[40] = {0};
    char m_version[16] = {0};
    uint32_t m_startTime = 0;
    int m_socket = -1;
    uint32_t m_server = 0;
    uint16_t m_port = 0;
};

// The engine start's draw: in one run of a hundred (or as the settings force it) builds the device id
// from the hardware address and initialises the reporter. True when it did.
bool StartDownloadLog(uint32_t startTime);
