/*
 * Splits one iteration of GLib's main context into the two halves RunLoop asks for: prepare lists
 * descriptors and a time-out, and dispatch hands the poll results back and runs the ready sources.
 * Both work on _priority and _polled, so a dispatch must follow the prepare whose descriptors it
 * reports.
 */
#include "platform/web/GLibMainContext.h"

#include <glib.h>

#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

static_assert(sizeof(GPollFD) == sizeof(pollfd), "GPollFD and pollfd share their layout on Linux");

class GLibPoller : public RunLoop::ExternalPoller {
public:
    // Acquiring makes the attaching thread the context's owner, which GLib requires for the
    // prepare, query, check and dispatch calls below.
    GLibPoller() : _context(g_main_context_default()) { g_main_context_acquire(_context); }
    ~GLibPoller() override { g_main_context_release(_context); }

    double prepare(std::vector<pollfd>& fds) override {
        g_main_context_prepare(_context, &_priority);
        int timeoutMs = -1;
        int count = 8;
        for (;;) {
            _polled.resize(static_cast<std::size_t>(count));
            // The query returns how many descriptors it needs, which may exceed the room given: 11
            // against 8 means resizing and asking again.
            int needed = g_main_context_query(_context, _priority, &timeoutMs, _polled.data(), count);
            if (needed <= count) {
                _polled.resize(static_cast<std::size_t>(needed));
                break;
            }
            count = needed;
        }
        for (const GPollFD& p : _polled) fds.push_back(pollfd{p.fd, static_cast<short>(p.events), 0});
        // GLib counts milliseconds and the loop seconds: 250 becomes 0.25, while a negative value
        // (no time-out) becomes -1.
        return timeoutMs < 0 ? -1.0 : timeoutMs / 1000.0;
    }

    bool dispatch(pollfd* fds, std::size_t count) override {
        // A nested loop (a synchronous wait inside a GLib callback) prepares again: keep our own copy.
        std::vector<GPollFD> polled = std::move(_polled);
        _polled.clear();
        // Results are matched by position, so `fds` must start at the first descriptor that
        // prepare appended.
        for (std::size_t i = 0; i < polled.size() && i < count; ++i)
            polled[i].revents = static_cast<gushort>(fds[i].revents);
        if (!g_main_context_check(_context, _priority, polled.data(), static_cast<int>(polled.size())))
            return false;
        g_main_context_dispatch(_context);
        return true;
    }

private:
    GMainContext* _context;
    gint _priority = 0;
    std::vector<GPollFD> _polled;
};

}  // namespace

void attachGLibMainContext() {
    static bool attached = false;
    if (attached) return;
    attached = true;
    RunLoop::main().setExternalPoller(std::make_shared<GLibPoller>());
}

}  // namespace platform
