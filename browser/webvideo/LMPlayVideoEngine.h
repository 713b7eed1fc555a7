#pragma once
// Plays finished downloads: a plain item's file directly, an HLS item's rewritten play list through a
// local HTTP server on 127.0.0.1 over the item's folder (the port is the setting VDData::localServerPort).
#include <memory>

namespace platform {
class HTTPServer;
class ViewController;
}  // namespace platform

namespace browser {

class LMMoviewPlayerViewController;
class VDData;

class LMPlayVideoEngine : public std::enable_shared_from_this<LMPlayVideoEngine> {
public:
    static std::shared_ptr<LMPlayVideoEngine> sharedInstance();
    ~LMPlayVideoEngine();

    void startHttpServer();
    // Stops the server, unless a player screen still plays from it: then it stops when that screen closes.
    void closeHttpServer();
    void playVideo(const std::shared_ptr<VDData>& item,
                   const std::shared_ptr<platform::ViewController>& parent);

    const std::shared_ptr<platform::HTTPServer>& httpServer() const { return _httpServer; }
    std::shared_ptr<LMMoviewPlayerViewController> playerScreen() const { return _playerScreen.lock(); }

private:
    void stopServer();

    std::shared_ptr<platform::HTTPServer> _httpServer;
    std::weak_ptr<LMMoviewPlayerViewController> _playerScreen;
    bool _closeWhenScreenCloses = false;
};

}  // namespace browser
