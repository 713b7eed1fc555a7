#pragma once

// The member servers' framing, shared by the member login and the cloud session: a 16-byte request
// header (body length, 8-byte session id, command, sequence number), an 8-byte reply header (body
// length, command, sequence number), blocks of id, value length and value (big-endian numbers), and the
// keyed word scramble (variant B) over the request from offset 10 and over the reply from offset 2.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr size_t MEMBER_REQUEST_HEADER = 16;
constexpr size_t MEMBER_REPLY_HEADER = 8;

// Appends one block.
void AppendMemberBlock(std::vector<uint8_t>& body, uint16_t id, const void* value, size_t length);
// A request with the body behind its header; scrambled from offset 10 with key unless key is absent.
std::vector<uint8_t> BuildMemberRequest(const uint8_t sessionId[8], uint16_t command, uint32_t sequence,
                                        const std::vector<uint8_t>& body, bool scramble, uint32_t key);
// Calls onBlock for each block of body; false when a block is shorter than its 4-byte head or its value
// runs past the end (the blocks before it were delivered).
bool ForEachMemberBlock(const uint8_t* body, size_t length,
                        const std::function<void(uint16_t id, const uint8_t* value, uint16_t length)>& onBlock);

// Blocking socket steps with the socket's own time-outs; MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE in the host program. True when all bytes moved.
bool SendAllBytes(int socket, const uint8_t* data, size_t length);
bool ReceiveAllBytes(int socket, uint8_t* data, size_t length);
// Reads one reply: the 8-byte header, then the body it announces. Unscrambles from offset 2 with key
// when scramble is set. False on a receive failure.
// headerRead, when given, tells a failure of the header from one of the body.
bool ReceiveMemberReply(int socket, std::vector<uint8_t>& reply, bool scramble, uint32_t key,
                        bool* headerRead = nullptr);
// A TCP connection to (address network order, port host order), waiting at most timeoutMs; then blocking
// with send and receive time-outs of ioTimeoutMs. -1 on failure (errno says why).
int ConnectMemberServer(uint32_t address, uint16_t port, int timeoutMs, int ioTimeoutMs);
