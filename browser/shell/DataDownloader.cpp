/*
 * Sends a signed request, blocks for the reply and repeats with a corrected clock while the server
 * rejects the time slot. Each pass stamps _clientTime and signs from it and the offset learned
 * from the last rejection, so the loop depends on state kept in the object.
 */
#include "browser/shell/DataDownloader.h"

#include "browser/shell/SignedUpdateRequest.h"
#include "browser/shell/UpdateServiceSettings.h"
#include "platform/foundation/URLConnection.h"

namespace browser {

DataDownloader::DataDownloader(std::weak_ptr<DataDownloaderDelegate> delegate, std::string xType)
    : _delegate(std::move(delegate)), _xType(std::move(xType)) {}

std::string DataDownloader::getXSStr() {
    int width = 0;
    int height = 0;
    SignedUpdateRequest::keyWindowSize(&width, &height);
    return SignedUpdateRequest::signature(SignedUpdateRequest::randomNumber(), width, height,
                                          SignedUpdateRequest::timeSlot(_clientTime, _serverTimeOffset));
}

platform::URLRequest DataDownloader::generateRequestForXType(const std::string& xType) {
    // The stamp must come before getXSStr, which reads _clientTime for the signature's time slot.
    _clientTime = SignedUpdateRequest::nowMilliseconds();
    return SignedUpdateRequest::request(UpdateServiceSettings::updateServerURL(), xType, getXSStr());
}

std::optional<std::string> DataDownloader::downloadSynForString() {
    std::optional<platform::Data> body;
    while (true) {
        _request = generateRequestForXType(_xType);
        std::shared_ptr<const platform::URLResponse> response;
        body = platform::URLConnection::sendSynchronousRequest(_request, &response);
        if (!body) return std::nullopt;
        if (SignedUpdateRequest::replyStatus(response) != kRejectedTimeSlotStatus) break;
        // A server time of 105000 for a request stamped 100000 gives 5000, which the next
        // signature uses.
        _serverTimeOffset = SignedUpdateRequest::replyServerTime(response) - _clientTime;
        // Counts 0, 1 and 2 lead to another request; at 3 the fourth rejection is reported and its
        // body still returned.
        if (_retryCount >= maxRetryCount()) {
            if (auto delegate = _delegate.lock()) delegate->dataDownloaderFinishedWithData(*this, std::nullopt);
            break;
        }
        ++_retryCount;
    }
    return std::string(reinterpret_cast<const char*>(body->bytes()), body->length());
}

}  // namespace browser
