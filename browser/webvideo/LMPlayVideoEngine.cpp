/*
 * Turns a download item into an address the movie player can open and presents a player screen for
 * it. Play lists go through one local HTTP server, created on demand and dropped again when it is
 * stopped; other items play straight from their file address. Server and screen are tied together
 * by _closeWhenScreenCloses: a stop asked for while a screen is open is put off until that
 * screen's close callback.
 */
#include "browser/webvideo/LMPlayVideoEngine.h"

#include "browser/webvideo/LMMoviewPlayerViewController.h"
#include "browser/webvideo/VDData.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/base/URL.h"
#include "platform/foundation/Singletons.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/net/HTTPServer.h"
#include "platform/ui/ViewController.h"

namespace browser {

std::shared_ptr<LMPlayVideoEngine> LMPlayVideoEngine::sharedInstance() {
    return platform::Singletons::get<LMPlayVideoEngine>();
}

LMPlayVideoEngine::~LMPlayVideoEngine() {
    if (_httpServer) _httpServer->stop();
}

void LMPlayVideoEngine::startHttpServer() {
    // Starting cancels a stop that still waits for an older screen to close; otherwise that
    // screen's callback would take the server away from the new playback.
    _closeWhenScreenCloses = false;
    auto startOnce = [this] {
        std::string error;
        if (_httpServer->start(&error))
            platform::log::info("httpServer server Start");
        else
            platform::log::error("httpServer server failed to start on port {}: {}", _httpServer->port(),
                                 error);
    };
    if (!_httpServer) {
        _httpServer = platform::HTTPServer::create();
        _httpServer->setType("_http.");
        _httpServer->setPort(static_cast<std::uint16_t>(VDData::localServerPort()));
        startOnce();
    }
    // Serves a kept server that is no longer running, and gives a second try when the start just
    // above failed.
    if (!_httpServer->isRunning()) startOnce();
}

void LMPlayVideoEngine::closeHttpServer() {
    auto screen = _playerScreen.lock();
    if (screen && !screen->isClosed()) {
        _closeWhenScreenCloses = true;
        return;
    }
    stopServer();
}

void LMPlayVideoEngine::stopServer() {
    _closeWhenScreenCloses = false;
    if (_httpServer && _httpServer->isRunning()) {
        _httpServer->stop();
        // Dropping the object makes the next start build a new server, which reads the port
        // setting again.
        _httpServer.reset();
    }
}

void LMPlayVideoEngine::playVideo(const std::shared_ptr<VDData>& item,
                                  const std::shared_ptr<platform::ViewController>& parent) {
    if (!item) return;
    std::string address;
    std::map<std::string, std::string> options;
    if (item->m3u8Video()) {
        startHttpServer();
        // startHttpServer leaves _httpServer set even when starting failed, so the pointer can be
        // used here.
        if (!item->documentRoot().empty()) _httpServer->setDocumentRoot(item->documentRoot());
        address = platform::stringWithFormat("http://127.0.0.1:%d/index.m3u8", VDData::localServerPort());
        // Our own segments keep their "%d.mp4" names whatever their container; only this trusted list
        // relaxes the demuxer's extension check.
        options.emplace("extension_picky", "0");
    } else {
        std::string path = item->currentDownloadFileName();
        if (!path.empty()) address = platform::URL::fileURLWithPath(path).absoluteString();
    }
    auto screen = LMMoviewPlayerViewController::initWithContentURL(address, options);
    screen->moviePlayer()->setUseApplicationAudioSession(false);
    // The callback holds the engine weakly, so an open screen does not keep it alive; the flag is
    // read when the screen closes, not now.
    std::weak_ptr<LMPlayVideoEngine> weak = weak_from_this();
    screen->setOnClose([weak] {
        auto self = weak.lock();
        if (self && self->_closeWhenScreenCloses) self->stopServer();
    });
    _playerScreen = screen;
    if (parent) parent->presentModalViewController(screen, true);
}

}  // namespace browser
