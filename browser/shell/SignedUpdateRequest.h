#pragma once
// The signed request of the update services and the two reply headers that matter. The signature proves
// the request comes from this application and was made in the server clock's current five-minute slot:
// r (five hex digits of a random number) + the MD5 of r, the key window's size, the signing texts and the
// slot, from the MD5's sixth digit on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"

namespace browser {

// The server's own status that rejects the request's time slot.
inline constexpr int kRejectedTimeSlotStatus = 493;

class SignedUpdateRequest {
public:
    // A fresh 31-bit random number from the system's random source.
    static std::uint64_t randomNumber();
    // The key window's frame size as integers (0 and 0 without a key window).
    static void keyWindowSize(int* width, int* height);
    // The five-minute slot of the server's clock.
    static long long timeSlot(double clientTimeMs, double serverTimeOffsetMs);
    // x-sstr for the given random number, window size and slot with the configured signing texts.
    static std::string signature(std::uint64_t random, int width, int height, long long slot);
    // The milliseconds since 1970 of the wall clock now.
    static double nowMilliseconds();

    // The GET request for the x-type at `baseURL` with the seven headers and the signature.
    static platform::URLRequest request(const std::string& baseURL, const std::string& xType,
                                        const std::string& signature);

    // The reply's "Status" header as an integer (nullopt without one) and its "X-Sts" as a double.
    static std::optional<int> replyStatus(const std::shared_ptr<const platform::URLResponse>& response);
    static double replyServerTime(const std::shared_ptr<const platform::URLResponse>& response);
    // Whether the reply has any header at all (a failed connection has none).
    static bool replyHasHeaders(const std::shared_ptr<const platform::URLResponse>& response);
};

}  // namespace browser
