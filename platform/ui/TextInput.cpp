/*
 * Shows and hides the application's keyboard for editors, with a per-thread count of live Handoff
 * objects that keeps it up while the count is above zero.
 */
#include "platform/ui/TextInput.h"

#include "platform/ui/Application.h"

namespace platform::text_input {

namespace {
int& handoffDepth() {
    static thread_local int depth = 0;
    return depth;
}
}  // namespace

Handoff::Handoff() { ++handoffDepth(); }
Handoff::~Handoff() { --handoffDepth(); }

void editorBegan() { Application::sharedApplication()->showKeyboard(); }

void editorEnded() {
    if (handoffDepth() == 0) Application::sharedApplication()->hideKeyboard();
}

}  // namespace platform::text_input
