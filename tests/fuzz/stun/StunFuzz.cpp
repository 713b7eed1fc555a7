// Feeds arbitrary bytes to the STUN parser: no crash, and what it accepts is consistent with the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "p2p/net/StunMessage.h"

namespace {
void check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StunMessage message;
    if (ParseStunMessage(data, size, &message)) {
        check(size >= STUN_HEADER_LENGTH);
        check((size_t{data[2]} << 8 | data[3]) == size - STUN_HEADER_LENGTH);
        check(message.type == (data[0] << 8 | data[1]));
        check(memcmp(message.id, data + 4, 16) == 0);
    }
    if (size >= 16) {
        uint8_t request[28];
        check(BuildStunBindingRequest(data, size > 16 ? data[16] : 0, request) == 28);
        StunMessage back;
        check(ParseStunMessage(request, 28, &back) && back.type == STUN_BINDING_REQUEST && back.hasChangeRequest);
    }
    return 0;
}
