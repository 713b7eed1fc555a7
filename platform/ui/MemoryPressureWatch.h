#pragma once
// The system's low-memory warnings (GLib's memory monitor: the low-memory monitor service or the desktop
// portal, where the system runs one) reach the application as its memory warning, on the main thread.

namespace platform {

// Starts watching; later calls do nothing. Without a system source no warning ever comes.
void watchSystemMemoryPressure();

}  // namespace platform
