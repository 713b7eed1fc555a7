#pragma once

// The member servers' side of the framing, for the loopback fakes: decoding requests, encoding replies.

#include <cstdint>
#include <map>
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
