#pragma once
// GLib's default main context, driven by the main platform::RunLoop: its file descriptors join the loop's
// poll and its time-outs bound the loop's sleep, so GLib sources (WebKit's among them) dispatch on the main
// thread between our own posted tasks, timers and descriptors.
namespace platform {

// Attaches the default main context to RunLoop::main() once; call on the main thread. Later calls do
// nothing.
void attachGLibMainContext();

}  // namespace platform
