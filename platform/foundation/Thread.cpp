#include "platform/foundation/Thread.h"

#include <pthread.h>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

void Thread::setCurrentName(const std::string& name) {
    // The system keeps 15 characters and a terminator; longer names are cut rather than refused.
    std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string Thread::currentName() {
    char buffer[32] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return "";
    return buffer;
}

void Thread::detachNewThread(const std::string& name, std::function<void()> body) {
    BackgroundThreads::start(name, std::move(body));
}

bool Thread::isMainThread() { return RunLoop::isMainThread(); }

}  // namespace platform
