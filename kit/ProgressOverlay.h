#pragma once
// A progress overlay: a dark rounded box in the middle of a view that shows a message (text-only mode), a
// busy indicator or a determinate progress ring, hidden (and removed when asked) after a delay on the run
// loop's clock. It can run a function on a worker thread while it shows and hide when the function returns.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace kit {

enum class ProgressOverlayMode { Indeterminate = 0, Text = 1, Determinate = 2 };

class ProgressOverlay : public platform::View {
public:
    // A new overlay covering the view, added to it and shown.
    static std::shared_ptr<ProgressOverlay> showHUDAddedTo(const std::shared_ptr<platform::View>& view,
                                                           bool animated);
    // A new hidden overlay covering the view (not added to it).
    static std::shared_ptr<ProgressOverlay> overlayForView(const std::shared_ptr<platform::View>& view);
    ~ProgressOverlay() override;

    void setMode(ProgressOverlayMode mode) { _mode = mode; }
    ProgressOverlayMode mode() const { return _mode; }
    void setLabelText(const std::string& text);
    const std::string& labelText() const { return _labelText; }
    void setLabelFont(const platform::Font& font) { _labelFont = font; }
    const platform::Font& labelFont() const { return _labelFont; }
    void setDetailsLabelText(const std::string& text);
    const std::string& detailsLabelText() const { return _detailsText; }
    void setDetailsLabelFont(const platform::Font& font) { _detailsFont = font; }
    void setMargin(double margin) { _margin = margin; }
    // The determinate mode's progress, 0 to 1; may be set from any thread (drawn on the main thread).
    void setProgress(float progress);
    float progress() const { return _progress.load(); }

    // Shows the overlay, runs `work` on a worker thread and hides the overlay on the main thread when it
    // has returned. Nothing happens while an earlier function still runs.
    bool showWhileExecuting(std::function<void()> work, bool animated);
    bool isExecuting() const { return _executing; }
    void setRemoveFromSuperViewOnHide(bool remove) { _removeOnHide = remove; }

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    bool isShowing() const { return _showing; }

    void layoutSubviews() override;
    void drawRect(const platform::Rect& rect) override;

private:
    ProgressOverlayMode _mode = ProgressOverlayMode::Indeterminate;
    std::string _labelText;
    std::string _detailsText;
    platform::Font _detailsFont = platform::Font::boldSystemFontOfSize(12);
    platform::Font _labelFont = platform::Font::boldSystemFontOfSize(16);
    double _margin = 20;
    bool _removeOnHide = false;
    bool _showing = false;
    std::uint64_t _hideTask = 0;
    std::atomic<float> _progress{0};
    std::atomic<bool> _redrawPosted{false};
    bool _executing = false;
    std::thread _worker;
};

}  // namespace kit
