#pragma once
// The engine's local media server port as links to it name it: the port the user defaults choose for the
// server when one is set there (1 to 65535), else the server's usual port.
#include <string>

namespace vexo {

// The setting that, when present, is the local media server's port (0: any free port).
inline constexpr const char* kEngineMediaServerPortKey = "KesuEngineMediaServerPort";
// The port the server takes when no setting chooses one.
inline constexpr int kLocalMediaServerUsualPort = 18022;

int localMediaServerPort();

}  // namespace vexo
