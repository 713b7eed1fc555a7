/*
 * Serves a scripted checksum, channel list and poster picture. The setters replace whole stored
 * responses under _mutex, and handlers copy them out under the same lock.
 */
#include "tests/fakes/FakeMovieChannelService.h"

#include "tests/fakes/FakeReaderServer.h"

namespace fakes {

FakeMovieChannelService::FakeMovieChannelService() {
    _server.route("/get_dianying/checksum", [this](const HTTPRequest&) {
        std::lock_guard lock(_mutex);
        // Returns a copy and releases the lock, so the server's wait for a delayed reply doesn't
        // block the setters.
        return _checksum;
    });
    _server.route("/get_dianying/format", [this](const HTTPRequest&) {
        std::lock_guard lock(_mutex);
        return _list;
    });
    _server.route("/posters/", [](const HTTPRequest&) {
        return HTTPResponse::text(200, FakeReaderServer::solidPNG(12, 18, 0x2266aa), "image/png");
    });
}

void FakeMovieChannelService::setChecksum(std::string digest, double delay) {
    std::lock_guard lock(_mutex);
    _checksum = HTTPResponse::text(200, std::move(digest));
    // The response was just rebuilt, so an earlier delay never carries over.
    _checksum.delay = delay;
}

void FakeMovieChannelService::setList(std::string json, double delay) {
    std::lock_guard lock(_mutex);
    _list = HTTPResponse::text(200, std::move(json), "application/json");
    _list.delay = delay;
}

}  // namespace fakes
