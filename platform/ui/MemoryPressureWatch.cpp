/*
 * Subscribes to GLib's default memory monitor, logs its warnings and passes them to the
 * application through the main run loop.
 */
#include "platform/ui/MemoryPressureWatch.h"

#include <gio/gio.h>

#include "platform/base/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

namespace platform {

namespace {

void lowMemoryWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer) {
    log::warn("the system reports low memory (level {}): releasing what can be made again", static_cast<int>(level));
    RunLoop::main().post([] { Application::sharedApplication()->receiveMemoryWarning(); });
}

}  // namespace

void watchSystemMemoryPressure() {
    static GMemoryMonitor* monitor = nullptr;
    if (monitor) return;
    // The reference is never released, which keeps the signal connected; a null result lets a
    // later call try again.
    monitor = g_memory_monitor_dup_default();
    if (monitor) g_signal_connect(monitor, "low-memory-warning", G_CALLBACK(lowMemoryWarning), nullptr);
}

}  // namespace platform
