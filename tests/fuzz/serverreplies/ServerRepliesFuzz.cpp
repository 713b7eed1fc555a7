// Feeds arbitrary bytes to the parsers of server replies that arrive over UDP: cache answers, acceleration
// directory records and local-network search texts. What they accept must agree with the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "p2p/net/servers/LanSearch.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/VexoCacheClient.h"
#include "p2p/net/servers/VipAccTracker.h"

namespace {
void check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CacheAnswer answer;
    if (ParseCacheAnswer(data, size, &answer)) {
        check(size >= CACHE_ANSWER_LENGTH && size <= CACHE_MESSAGE_CAPACITY);
        check(answer.sequence == GetBE32(data + 4) && answer.result == data[8]);
    }
    auto records = ParseVipAccRecords(data, size);
    check(records.size() == size / VIPACC_RECORD_LENGTH);
    for (size_t i = 0; i < records.size(); ++i) check(records[i].command == GetBE16(data + i * 64 + 2));

    LanMessage message = ParseLanMessage(reinterpret_cast<const char*>(data), size);
    check(strlen(message.peerId) <= 20);
    check(message.port <= 65535);
    if (message.kind == LanMessage::kAnswer) {
        std::string again = BuildLanAnswer(message.hash, reinterpret_cast<const uint8_t*>("VEXO0021ABCD0123ABCD"),
                                           message.address, static_cast<uint16_t>(message.port));
        LanMessage back = ParseLanMessage(again.data(), again.size());
        check(back.kind == LanMessage::kAnswer && memcmp(back.hash, message.hash, 20) == 0);
    }
    return 0;
}
