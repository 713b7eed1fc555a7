#pragma once
// Running the application headless on a virtual screen: options for the screen, the idiom and the
// orientation, a small touch script injected through the key window, and a snapshot of the screen.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"

namespace platform {

struct HeadlessOptions {
    Size screenSize{768, 1024};
    double scale = 1;
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad;
    InterfaceOrientation orientation = InterfaceOrientation::Portrait;
    std::string snapshotPath;  // "--snapshot FILE.png"
    std::string touchesPath;   // "--touches FILE"
    double runFor = 3;
    // After runFor, the loop runs on until this holds (pages in flight have loaded, say), at most
    // settleTimeout seconds more.
    std::function<bool()> settled;
    double settleTimeout = 15;
    // Runs once the application has launched, before the touch script (opens a screen the script then
    // drives, say).
    std::function<void()> launched;
};

// One step of a touch script. Script lines (blank lines and "#" comments are skipped):
//   tap X Y | drag X1 Y1 X2 Y2 [STEPS] | down X Y | move X Y | up X Y | wait SECONDS
//   type TEXT (the rest of the line, typed into the key window's text field being edited) | return
//   snapshot FILE.png (the screen as it is now)
struct TouchCommand {
    enum class Kind { Tap, Drag, Down, Move, Up, Wait, Await, Type, Return, Snapshot } kind;
    Point from, to;
    int steps = 5;
    double seconds = 0;
    std::string text;
};

// Parses a script; nullopt with `error` set ("line N: …") when a line is not understood.
std::optional<std::vector<TouchCommand>> parseTouchScript(const std::string& text, std::string* error);

class HeadlessRunner {
public:
    // The option lines for the program's usage text.
    static const char* usage();
    // Takes argv[i] (and its value) when it is one of the headless options ("--screen WxH", "--scale N",
    // "--idiom pad|phone", "--orientation portrait|upside-down|landscape-left|landscape-right",
    // "--snapshot FILE.png", "--touches FILE"); returns false when it is not. A bad value sets `error`.
    static bool takeOption(int argc, char** argv, int& i, HeadlessOptions& options, std::string& error);
    // Sets up the screen, device and orientation, launches the application with the delegate, runs the
    // touch script (its waits run the main loop), runs the loop for options.runFor seconds, then writes
    // the snapshot. Returns the exit code: 0, or 1 when the script or the snapshot fails.
    static int run(const HeadlessOptions& options, std::shared_ptr<ApplicationDelegate> delegate,
                   const Value& launchOptions = Value());
    // Applies the screen, scale, idiom and orientation options.
    static void configure(const HeadlessOptions& options);
    // Writes the screen as it is now to a PNG file; false when it cannot.
    static bool writeSnapshot(const std::string& path, double scale);
    // Runs script commands against the key window.
    static void perform(const std::vector<TouchCommand>& commands);
};

}  // namespace platform
