#pragma once

// Local-network search: an engine that wants a task multicasts a text request with the task's hash, and
// every engine holding the task answers by unicast with its peer id, local address and listen port; the
// answering engine then becomes a peer of the task. Requests are answered only for senders on private or
// loopback addresses, and an answer counts only when the address it names is its sender's.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

constexpr char LAN_SEARCH_REQUEST_LINE[] = "VEXOPLAYER-LAN-SEARCH * HTTP/1.1";
constexpr char LAN_SEARCH_ANSWER_LINE[] = "HTTP/1.1 200 OK";

struct LanMessage {
    enum Kind { kNone, kRequest, kAnswer } kind = kNone;
    uint8_t hash[20] = {0};
    char peerId[21] = {0};  // answers: the 20 characters after "ID:"
    uint32_t address = 0;   // answers: "IP:" (network order), 0 when missing or not an address
    uint32_t port = 0;      // answers: "PORT:" (host order), 0 when missing
};
// Reads one datagram's text. A text holding both lines is a request; without "HASH:" and 40 hexadecimal
// characters it is nothing.
LanMessage ParseLanMessage(const char* data, size_t length);
std::string BuildLanRequest(const uint8_t hash[20]);
std::string BuildLanAnswer(const uint8_t hash[20], const uint8_t peerId[20], uint32_t address, uint16_t port);
// 10/8, 172.16/12, 192.168/16, 169.254/16 and 127/8 (network order).
bool IsPrivateAddress(uint32_t address);

class CLanSearch {
public:
    static CLanSearch* Instance();
    static void FreeInstance();

    CLanSearch();
    virtual ~CLanSearch();
    CLanSearch(const CLanSearch&) = delete;
    CLanSearch& operator=(const CLanSearch&) = delete;

    // 1 started (also when it already ran), 0 failed.
    int Init();
    void Search(const uint8_t hash[20]);
    // Handles one waiting datagram, waiting at most waitMs for it.
    void Process(int waitMs = 0);
    void Close();
    bool IsStarted() const { return !m_notStarted.load(); }

    // Whether the engine holds a task; default: the task manager.
    void SetTaskCheck(std::function<bool(const uint8_t hash[20])> check);
    // The own peer id, address and port an answer gives; default: the tracker agent's id, the settings'
    // local address and the engine's listen port.
    void SetAnswerIdentity(std::function<void(uint8_t id[20], uint32_t* address, uint16_t* port)> identity);

private:
    bool holdsTask(const uint8_t hash[20]);

    std::mutex m_lock;
    int m_socket = -1;
    std::atomic<bool> m_notStarted{true};
    std::function<bool(const uint8_t hash[20])> m_taskCheck;
    std::function<void(uint8_t id[20], uint32_t* address, uint16_t* port)> m_identity;
};
