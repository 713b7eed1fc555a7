#pragma once
// The component's toast centre: a short message over the key window, plain or with a success or failure
// look, at once or after a delay. Plain messages show in a dark box of their own for two seconds; those
// with a look go through the component's message panel, which fades them out by itself. Every toast is
// also kept in a short history in the order shown. Callable from any thread: work goes to the main loop.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class Label;
}

namespace vexo {

class VXToastCenter {
public:
    enum class Look { Plain, Success, Failure };
    struct Toast {
        std::string text;
        Look look = Look::Plain;
        double shownAt = 0;  // the clock's time when it showed
    };
    static constexpr double kPlainDuration = 2.0;
    static constexpr std::size_t kHistory = 32;

    static std::shared_ptr<VXToastCenter> shared();

    void showToast(const std::string& text);
    void showToast(const std::string& text, bool success);
    void showToast(const std::string& text, double delay, Look look = Look::Plain);

    // The toasts shown so far, oldest first (the last kHistory).
    std::deque<Toast> history() const;
    // The plain toast's label while one is on screen.
    std::shared_ptr<platform::Label> plainLabel() const;

private:
    void show(const std::string& text, Look look);

    mutable std::mutex _lock;
    std::deque<Toast> _history;
    std::shared_ptr<platform::Label> _plain;
    unsigned _plainGeneration = 0;
};

}  // namespace vexo
