#pragma once
// Named background threads (favicon fetches, picture saves, one per decoder...) and thread names.
#include <functional>
#include <string>

namespace platform {

class Thread {
public:
    // Starts `body` on a new thread named `name` (at most 15 characters are kept by the system). Nothing
    // waits for it here; BackgroundThreads owns it and joins it once it has ended or at the program's end.
    static void detachNewThread(const std::string& name, std::function<void()> body);
    // Names the calling thread.
    static void setCurrentName(const std::string& name);
    // The calling thread's name ("" when unnamed or unknown).
    static std::string currentName();
    static bool isMainThread();
};

}  // namespace platform
