#pragma once
// Where a page's sound goes: the page engine plays media with GStreamer in processes of its own, which
// inherit our environment, and picks its audio sink by rank. Pages play through the page sound sink
// (soundsink/PageSoundSink.cpp, a plug-in module in the build's gstreamer-1.0 folder), which keeps mono
// sound at its own level and starts as soon as the page plays.
#include <string>

namespace platform {

// The sink's GStreamer name.
inline constexpr const char* kPageSoundSinkName = "pagesoundsink";

// Puts the plug-in's folder first on GStreamer's plug-in path and ranks the page sound sink above every
// other sink, the OpenAL sink second (the sound server's own sink starts a page's sound late). The folder is
// the first "gstreamer-1.0" folder holding the module, beside the running program or above it (a build keeps
// it at its top, above the program and the test programs). GStreamer then keeps its record of plug-ins for
// the page engine in a file of its own (a registry the user named is kept). A rank list the user set is kept.
// Call before any thread starts; returns whether the plug-in was found.
bool usePageSoundSink();

}  // namespace platform
