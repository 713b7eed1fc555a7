/*
 * Reads the system clock as fractional seconds since the Unix epoch.
 */
#include "platform/base/Date.h"

#include <chrono>

namespace platform {

Date Date::now() {
    using namespace std::chrono;
    return Date(duration<double>(system_clock::now().time_since_epoch()).count());
}

}  // namespace platform
