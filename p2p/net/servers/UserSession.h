#pragma once

// One request/response exchange at a time with the member cloud server over TCP: the caller adds typed
// blocks, commits them under a command and reads the reply's blocks. Used from one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t SDT_result = 999;

// Block types: 16-, 32-, 64-bit numbers and byte strings.
enum : uint16_t { BLOCK_TYPE_SHORT = 18, BLOCK_TYPE_INT = 19, BLOCK_TYPE_INT64 = 21, BLOCK_TYPE_STRING = 30 };
// The type of a cloud block id; ids not in the table count as byte strings.
uint16_t GetTypeWithID(uint16_t id);

class IUserSession {
public:
    virtual ~IUserSession() = default;
    virtual void AddShort(uint16_t id, uint16_t value) = 0;
    virtual void AddInt(uint16_t id, uint32_t value) = 0;
    virtual void AddString(uint16_t id, const void* bytes, uint32_t length) = 0;
    virtual void AddInt64(uint16_t id, uint64_t value) = 0;
    // 0 copied with its terminating zero; -2 the buffer is too small (*size: the length + 1); -1 none.
    virtual int GetString(uint16_t id, char* buffer, uint32_t* size, int index) = 0;
    virtual int GetInt(uint16_t id, uint32_t* value, int index) = 0;
    virtual int GetShort(uint16_t id, uint16_t* value, int index) = 0;
    virtual int GetInt64(uint16_t id, uint64_t* value, int index) = 0;
    virtual int GetCount(uint16_t id) = 0;
    // The reply's SDT_result; -1 no connection or a send/receive failure, -2 a reply that does not match,
    // does not parse or has no result, -3 a request body over 65535 bytes.
    virtual int CommitData(uint16_t command) = 0;
    virtual void Clear() = 0;
};

// One block in memory: numbers in network byte order, strings as their bytes.
struct CBlockData {
    uint16_t type = 0;
    uint16_t id = 0;
    std::vector<uint8_t> value;
};

class CUserSession : public IUserSession {
public:
    // Connects at once to the cloud server; a failed connection leaves the session unconnected. A kept
    // connection the server has closed since the last exchange is replaced by a new one before a request.
    CUserSession(const uint8_t sessionId[8], uint32_t key);
    ~CUserSession() override;
    CUserSession(const CUserSession&) = delete;
    CUserSession& operator=(const CUserSession&) = delete;

    void AddShort(uint16_t id, uint16_t value) override;
    void AddInt(uint16_t id, uint32_t value) override;
    void AddString(uint16_t id, const void* bytes, uint32_t length) override;
    void AddInt64(uint16_t id, uint64_t value) override;
    int GetString(uint16_t id, char* buffer, uint32_t* size, int index) override;
    int GetInt(uint16_t id, uint32_t* value, int index) override;
    int GetShort(uint16_t id, uint16_t* value, int index) override;
    int GetInt64(uint16_t id, uint64_t* value, int index) override;
    int GetCount(uint16_t id) override;
    int CommitData(uint16_t command) override;
    void Clear() override;

    bool IsConnected() const { return m_socket >= 0; }
    size_t BlockCount() const { return m_blocks.size(); }

private:
    void connectServer();
    // Whether the open connection is still fit for the next exchange.
    bool keptConnectionUsable() const;
    const CBlockData* find(uint16_t id, uint16_t type, int index) const;
    void add(uint16_t id, uint16_t type, const uint8_t* value, size_t length);

    int m_socket = -1;
    uint8_t m_sessionId[8] = {0};
    uint32_t m_key = 0;
    std::vector<CBlockData> m_blocks;
};

// Reads a reply's body into blocks; false for a block that does not fit (or a number of the wrong width).
bool ParseCloudReplyBlocks(const uint8_t* body, size_t length, std::vector<CBlockData>& blocks);

// The cloud storage's entry points: a new (possibly unconnected) session, and its end.
IUserSession* _InitUserSession(IUserSession** out, const uint8_t sessionId[8], uint32_t key);
void _ClearUserSession(IUserSession* session);
