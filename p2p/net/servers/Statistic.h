#pragma once

// The statistics reporter: a 48-byte report of the engine's NAT type, speed-limit level and rates, sent
// over UDP and resent every 5000 ms until the server acknowledges it (11 sends at most). A new report
// replaces an unacknowledged one.

#include <cstdint>
#include <mutex>

constexpr int STATISTIC_REPORT_LENGTH = 48;
constexpr uint16_t STATISTIC_REPORT_COMMAND = 0x0101;

// Fills the report's first 40 bytes (and zeroes the rest): rates in bytes per second become KiB/s.
void BuildStatisticReport(uint8_t out[STATISTIC_REPORT_LENGTH], uint32_t sequence, const uint8_t peerId[20],
                          uint8_t natType, uint8_t speedLimitLevel, uint32_t downloadRate, uint32_t uploadRate);

class CStatistic {
public:
    enum State { kReady = 0, kSent = 1, kClosed = 2 };
    static constexpr uint32_t kResendMs = 5000;
    static constexpr int kMaxResends = 10;

    static CStatistic* Instance();
    static void FreeInstance();

    CStatistic() = default;
    ~CStatistic();
    CStatistic(const CStatistic&) = delete;
    CStatistic& operator=(const CStatistic&) = delete;

    void Init(const uint8_t peerId[20]);
    void Report(uint32_t downloadRate, uint32_t uploadRate);
    // Resends what is due and reads one acknowledgement, waiting at most waitMs for it.
    void Process(int waitMs = 0);
    // Waits for a Process under way, then closes the socket.
    void Close();

    int GetState();
    bool AwaitingAck();
    uint32_t Sequence();

private:
    std::mutex m_lock;
    int m_socket = -1;
    uint32_t m_server = 0;
    uint16_t m_port = 0;
    int m_state = kClosed;
    int m_resends = 0;
    uint32_t m_lastSend = 0;
    bool m_awaitingAck = false;
    uint8_t m_report[STATISTIC_REPORT_LENGTH] = {0};
    uint32_t m_sequence = 0;
};
