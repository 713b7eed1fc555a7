#pragma once
// The process's background threads, owned in one place instead of detached: a thread is joined once it has
// ended, and at the program's end shutDown() asks those still running to stop and joins them, so no thread
// is left inside a library (libcurl, OpenSSL) while the process exits.
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace platform {

class BackgroundThreads {
public:
    // Starts `body` on a new thread named `name` (15 characters are kept). `stop`, when given, is called by
    // shutDown() on the shutting-down thread to make the body return soon: set its flag, stop its run loop,
    // shut its socket down. It is not called once the body has returned.
    static void start(const std::string& name, std::function<void()> body, std::function<void()> stop = {});

    // Takes the calling thread's own std::thread, when its owner goes away on that very thread (a thread
    // cannot join itself): it is joined here once the thread has ended. Any other thread is joined now.
    static void joinLater(std::thread self);

    // True once shutDown() has asked the background threads to stop. Bodies that loop check it.
    static bool stopRequested();
    // Sleeps up to `seconds` of real time, returning early (true) when shutDown() asks the threads to stop.
    static bool waitForStop(double seconds);

    // Ends the background work: transfers through the shared transfer engine end at once with a
    // cancelled error (later ones are refused the same way) and the engine's thread stops; every running
    // thread is asked to stop; then they are joined, waiting at most `timeoutSeconds` of real time in all.
    // On the main thread the main run loop keeps turning meanwhile, so a thread waiting for the main thread
    // can still end. Returns how many threads are still running (they are logged by name and left to the
    // process's exit). The calling thread, when it is one of them, is not waited for.
    static std::size_t shutDown(double timeoutSeconds);

    // Threads started here (or handed over) that have not been joined yet.
    static std::size_t count();
};

}  // namespace platform
