#include "playercore/Core/IoAbort.h"

#include <atomic>

namespace ios_vexo_player {
namespace {
std::atomic<bool> g_ioAbort{false};
}

void SetIoAbort() { g_ioAbort.store(true); }
void ClearIoAbort() { g_ioAbort.store(false); }
bool IsIoAbort() { return g_ioAbort.load(); }

}  // namespace ios_vexo_player
