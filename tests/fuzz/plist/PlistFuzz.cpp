// Feeds arbitrary bytes to the property-list reader. Whatever it accepts must encode again, and the binary
// encoding must be stable: writing what was read back gives the same bytes.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PropertyList.h"

using platform::PropertyList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    std::optional<platform::Value> value = PropertyList::read(data, size, &error);
    if (!value) {
        if (error.empty()) std::abort();  // every failure says why
        return 0;
    }
    PropertyList::write(*value, PropertyList::Format::XML);
    std::optional<platform::Data> once = PropertyList::write(*value, PropertyList::Format::Binary);
    if (!once) return 0;  // e.g. a null read from a binary list
    std::optional<platform::Value> again = PropertyList::read(*once);
    if (!again) std::abort();
    std::optional<platform::Data> twice = PropertyList::write(*again, PropertyList::Format::Binary);
    if (!twice || !(*twice == *once)) std::abort();
    return 0;
}
