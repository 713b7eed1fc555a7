#pragma once

// The member servers' side of the framing, for the loopback fakes: decoding requests, encoding replies.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/FakeEngineServers.h"

struct MemberRequest {
    uint16_t bodyLength = 0;
    std::string sessionId;  // 8 bytes
    uint16_t command = 0;
    uint32_t sequence = 0;
    std::vector<std::pair<uint16_t, fakes::Bytes>> blocks;
    fakes::Bytes Value(uint16_t id) const;
};

// Undoes the scramble from offset 10 (unless scrambled is false) and reads the blocks.
MemberRequest DecodeMemberRequest(const fakes::Bytes& request, bool scrambled, uint32_t key);
// An 8-byte header and the body, scrambled from offset 2 (unless scrambled is false).
fakes::Bytes EncodeMemberReply(uint16_t command, uint32_t sequence, const fakes::Bytes& body, bool scrambled,
                               uint32_t key);
fakes::Bytes Block(uint16_t id, const fakes::Bytes& value);
fakes::Bytes Block32(uint16_t id, uint32_t value);
fakes::Bytes Block16(uint16_t id, uint16_t value);
fakes::Bytes Text(const std::string& text);
fakes::Bytes Concat(std::initializer_list<fakes::Bytes> parts);

// The member login server: key exchange, session key, login with scripted blocks, keep-alives and
// logouts. Requests under a key are recognised by the command they decode to.
struct MemberLoginScript {
    static constexpr uint32_t kExchangeKey = 0x0BADF00D;
    static constexpr uint32_t kSessionKey = 0x5EC0A17E;

    MemberLoginScript();
    fakes::FakeTcpEndpoint::Reply Handle(const fakes::Bytes& message);
    std::vector<uint16_t> Commands();
    std::vector<MemberRequest> Requests();
    MemberRequest Last();

    std::mutex lock;
    // The login reply's blocks: by default a success naming "alice", session "SESSION6", keep-alives
    // every 10 s, cloud session "CLOUD035" and a validated e-mail.
    fakes::Bytes loginBlocks;
    // The second-password login reply's blocks: by default a success naming "alice".
    fakes::Bytes secondLoginBlocks;
    // The login reply in three pieces: the header cut in two, then the body's first five bytes apart from
    // the rest, so the body reaches the client in two segments.
    bool splitLogin = false;
    std::atomic<bool> keepAliveAnswers{true};
    std::atomic<bool> splitKeepAlive{false};  // the keep-alive reply's header and body in two pieces
    std::atomic<uint32_t> keepAliveResult{0};  // the keep-alive answer's result block
    std::vector<MemberRequest> requests;  // decoded
};
