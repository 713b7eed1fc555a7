#include "tests/p2p/servers/MemberServerScript.h"

#include <cstring>

#include "p2p/net/Scramble.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/UserSession.h"
#include "p2p/net/servers/Users.h"

fakes::Bytes MemberRequest::Value(uint16_t id) const {
    for (const auto& [blockId, value] : blocks) {
        if (blockId == id) return value;
    }
    return {};
}

MemberRequest DecodeMemberRequest(const fakes::Bytes& bytes, bool scrambled, uint32_t key) {
    fakes::Bytes request = bytes;
    MemberRequest out;
    if (request.size() < 16) return out;
    if (scrambled) ScrambleBuffer2(request.data() + 10, request.data() + 10, static_cast<uint32_t>(request.size() - 10), key);
    out.bodyLength = GetBE16(request.data());
    out.sessionId.assign(reinterpret_cast<char*>(request.data()) + 2, 8);
    out.command = GetBE16(request.data() + 10);
    out.sequence = GetBE32(request.data() + 12);
    size_t at = 16;
    while (at + 4 <= request.size()) {
        uint16_t id = GetBE16(request.data() + at);
        uint16_t length = GetBE16(request.data() + at + 2);
        if (at + 4 + length > request.size()) break;
        out.blocks.emplace_back(id, fakes::Bytes(request.begin() + static_cast<long>(at + 4),
                                                 request.begin() + static_cast<long>(at + 4 + length)));
        at += 4 + length;
    }
    return out;
}

fakes::Bytes EncodeMemberReply(uint16_t command, uint32_t sequence, const fakes::Bytes& body, bool scrambled,
                               uint32_t key) {
    fakes::Bytes reply(8, 0);
    PutBE16(reply.data(), static_cast<uint16_t>(body.size()));
    PutBE16(reply.data() + 2, command);
    PutBE32(reply.data() + 4, sequence);
    reply.insert(reply.end(), body.begin(), body.end());
    if (scrambled) UnscrambleBuffer2(reply.data() + 2, reply.data() + 2, static_cast<uint32_t>(reply.size() - 2), key);
    return reply;
}

fakes::Bytes Block(uint16_t id, const fakes::Bytes& value) {
    fakes::Bytes b(4, 0);
    PutBE16(b.data(), id);
    PutBE16(b.data() + 2, static_cast<uint16_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

fakes::Bytes Block32(uint16_t id, uint32_t value) {
    fakes::Bytes v(4);
    PutBE32(v.data(), value);
    return Block(id, v);
}

fakes::Bytes Block16(uint16_t id, uint16_t value) {
    fakes::Bytes v(2);
    PutBE16(v.data(), value);
    return Block(id, v);
}

fakes::Bytes Text(const std::string& text) { return fakes::Bytes(text.begin(), text.end()); }

fakes::Bytes Concat(std::initializer_list<fakes::Bytes> parts) {
    fakes::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

MemberLoginScript::MemberLoginScript()
    : loginBlocks(Concat({Block32(SDT_result, 0), Block(1, Text("alice")), Block(6, Text("SESSION6")),
                          Block32(30, 10), Block(35, Text("CLOUD035")), Block(43, fakes::Bytes{1})})),
      secondLoginBlocks(Concat({Block32(SDT_result, 0), Block(1, Text("alice"))})) {}

fakes::FakeTcpEndpoint::Reply MemberLoginScript::Handle(const fakes::Bytes& message) {
    MemberRequest request = DecodeMemberRequest(message, false, 0);
    uint32_t key = 0;
    bool scrambled = false;
    if (request.command != MEMBER_CMD_KEY_EXCHANGE) {
        scrambled = true;
        key = kExchangeKey;
        request = DecodeMemberRequest(message, true, key);
        if (request.command != MEMBER_CMD_SESSION_KEY) {
            key = kSessionKey;
            request = DecodeMemberRequest(message, true, key);
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    requests.push_back(request);
    fakes::Bytes body;
    switch (request.command) {
        case MEMBER_CMD_KEY_EXCHANGE:
            body = Concat({Block32(32, kExchangeKey), Block32(SDT_result, 0)});
            break;
        case MEMBER_CMD_SESSION_KEY:
            body = Concat({Block32(SDT_result, 0), Block32(33, kSessionKey)});
            break;
        case MEMBER_CMD_LOGIN:
        case MEMBER_CMD_LOGIN_SECOND:
            body = request.command == MEMBER_CMD_LOGIN_SECOND ? secondLoginBlocks : loginBlocks;
            break;
        case MEMBER_CMD_KEEPALIVE:
            if (!keepAliveAnswers.load()) return {{}, true};
            body = Block32(SDT_result, keepAliveResult.load());
            break;
        case MEMBER_CMD_LOGOUT:
            body = Block32(SDT_result, 0);
            break;
        default:
            return {{}, true};
    }
    fakes::Bytes reply = EncodeMemberReply(request.command, request.sequence, body, scrambled, key);
    if (splitKeepAlive.load() && request.command == MEMBER_CMD_KEEPALIVE)
        return {{fakes::Bytes(reply.begin(), reply.begin() + 8), fakes::Bytes(reply.begin() + 8, reply.end())}};
    if (splitLogin && request.command == MEMBER_CMD_LOGIN) {
        return {{fakes::Bytes(reply.begin(), reply.begin() + 4),
                 fakes::Bytes(reply.begin() + 4, reply.begin() + 13),
                 fakes::Bytes(reply.begin() + 13, reply.end())}};
    }
    return {{reply}};
}

std::vector<uint16_t> MemberLoginScript::Commands() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<uint16_t> out;
    for (const auto& r : requests) out.push_back(r.command);
    return out;
}

std::vector<MemberRequest> MemberLoginScript::Requests() {
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

MemberRequest MemberLoginScript::Last() {
    std::lock_guard<std::mutex> guard(lock);
    return requests.back();
}
