/*
 * Reads the port setting from the standard user defaults on each call; a null, 0, negative or
 * above-65535 value yields the usual port.
 */
#include "vexo/foundation/LocalMediaServerPort.h"

#include "platform/foundation/UserDefaults.h"

namespace vexo {

int localMediaServerPort() {
    const platform::Value port = platform::UserDefaults::standardUserDefaults()->objectForKey(kEngineMediaServerPortKey);
    if (!port.isNull() && port.integerValue() > 0 && port.integerValue() <= 65535)
        return static_cast<int>(port.integerValue());
    return kLocalMediaServerUsualPort;
}

}  // namespace vexo
