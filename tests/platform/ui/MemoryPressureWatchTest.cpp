// A low-memory warning of the system's memory monitor reaches the application as its memory warning.
#include <gio/gio.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/MemoryPressureWatch.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

class MemoryPressureWatchTest : public KesuTest {};

TEST_F(MemoryPressureWatchTest, ASystemWarningBecomesTheApplicationsMemoryWarningOnTheMainLoop) {
    int warnings = 0;
    NotificationCenter::defaultCenter()->addObserver(
        ApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const Notification&) { ++warnings; }, this);
    watchSystemMemoryPressure();
    watchSystemMemoryPressure();  // a second start adds no second handler
    GMemoryMonitor* monitor = g_memory_monitor_dup_default();
    ASSERT_NE(monitor, nullptr);
    g_signal_emit_by_name(monitor, "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
    EXPECT_EQ(warnings, 0) << "the warning is handled on the main loop, not inside the monitor's signal";
    RunLoop::current().runPending();
    EXPECT_EQ(warnings, 1);
    g_object_unref(monitor);
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

}  // namespace
