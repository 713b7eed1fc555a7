#pragma once

#include <cstdint>
#include <string>

// What the local media server needs of the engine's HTTP agent, which fetches web media on behalf of a
// client and holds byte ranges fetched from HTTP sources.
class IHttpAgentSource {
public:
    static constexpr size_t kErrorReplySize = 5120;

    virtual ~IHttpAgentSource() = default;
    // Bytes held at the position: the count, 0 or -1 while not present, -2 to drop the connection.
    virtual int32_t ReadData(const uint8_t hash[20], uint8_t* buffer, uint64_t length, uint64_t position) = 0;
    // Copies a stored complete HTTP response of the origin (at most kErrorReplySize bytes) and answers its
    // length; 0 or less when there is none.
    virtual int GetErrorMsg(const uint8_t hash[20], char* buffer) = 0;
    // Starts fetching a web medium: 2 already complete, 1 connecting, -1 on failure.
    virtual int AddTask(const std::string& request, const std::string& url, const uint8_t agentHash[20],
                        int start) = 0;
    // 1 and the task hash when the agent knows the task of the web medium, else 0.
    virtual int GetTaskHash(const uint8_t agentHash[20], uint8_t taskHash[20]) = 0;
    virtual void SetTaskHash(const uint8_t agentHash[20], const uint8_t taskHash[20]) = 0;
};
