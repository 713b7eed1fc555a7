#pragma once
// A full-screen modal screen around the system movie player, for one address: a finished download or a
// page video played automatically. Until the player can play, a cover with a navigation bar, a done
// button and a spinner is shown; the screen closes itself when playback finishes or the user leaves.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace platform {
class MoviePlayerController;
class View;
}  // namespace platform

namespace browser {

class LMMoviewPlayerViewController : public platform::ViewController {
public:
    // The screen with its player already preparing the content.
    static std::shared_ptr<LMMoviewPlayerViewController> initWithContentURL(const std::string& url);
    // The same with demuxer options for the player (given before it starts preparing).
    static std::shared_ptr<LMMoviewPlayerViewController> initWithContentURL(
        const std::string& url, const std::map<std::string, std::string>& formatOptions);
    // Called once when the screen closes.
    void setOnClose(std::function<void()> onClose) { _onClose = std::move(onClose); }
    bool isClosed() const { return _closed; }
    static std::shared_ptr<LMMoviewPlayerViewController> create(const std::string& url) {
        return initWithContentURL(url);
    }
    ~LMMoviewPlayerViewController() override;

    const std::shared_ptr<platform::MoviePlayerController>& moviePlayer() const { return _moviePlayer; }
    const std::shared_ptr<platform::View>& coverView() const { return _coverView; }
    bool isCoverShown() const;

    void viewDidLoad() override;
    // The first question is answered yes; later ones follow the screen-orientation lock.
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

    // The done button: a player that is not stopped is stopped (its finish closes the screen), else the
    // screen closes at once.
    void back();
    void onPlaybackDidFinishNotification();
    void onLoadStateDidChangeNotification();
    void onIsPreparedToPlayDidChangeNotification();
    void onDidEnterBackgroundNotification();

private:
    void close();
    void hideCover();

    bool _isFirstRotate = true;
    std::shared_ptr<platform::MoviePlayerController> _moviePlayer;
    std::shared_ptr<platform::View> _coverView;
    bool _closed = false;
    std::function<void()> _onClose;
};

}  // namespace browser
