#pragma once
// The player screens' alert-toast centre, over the component's message panel: a message with the failure
// image over the key window, fading out by itself. Callable from any thread.
#include <string>

namespace vexo {

// Whether the panel shows a message now.
bool VXPlayerMessageShowing();
// Shows the failure message on the main run loop after `delay` seconds, unless a message shows then.
void VXPostPlayerFailureMessage(const std::string& text, double delay = 0);

}  // namespace vexo
