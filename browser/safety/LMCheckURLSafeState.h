#pragma once
// One check of how safe a web address is: answered from the white list or the recent-result cache when
// it can be, otherwise asked of the cloud URL safety service with a signed query of MD5 digests of the
// address and its domain levels (an HTTP form post; a UDP form of the same query exists too). The result
// goes to the delegate once; a check keeps itself alive while it has work pending.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/foundation/URLConnection.h"

namespace platform {
class UDPSocket;
}

namespace browser {

class LMCheckURLSafeState;

class LMCheckURLSafeStateDelegate {
public:
    virtual ~LMCheckURLSafeStateDelegate() = default;
    virtual void checkURLSafeStateSucceed(LMCheckURLSafeState& check, int stateCode) = 0;
    virtual void checkURLSafeStateFailed(LMCheckURLSafeState& check, int failedCode) = 0;
};

class LMCheckURLSafeState : public platform::URLConnectionDelegate,
                            public std::enable_shared_from_this<LMCheckURLSafeState> {
public:
    static constexpr double kStartDelay = 0.1;
    static constexpr double kWiFiDelay = 0.2;
    static constexpr double kTimeOut = 30.0;
    static constexpr std::size_t kMaxDatagram = 1400;

    static std::shared_ptr<LMCheckURLSafeState> create(std::weak_ptr<LMCheckURLSafeStateDelegate> delegate,
                                                       const std::string& checkURL);
    ~LMCheckURLSafeState() override;

    // Starts the check 0.1 s later on the main run loop.
    void doURLCheck();
    // Ends the check at once without telling the delegate.
    void cancelURLCheck();
    // 0 on the white list, 1 in the result cache, 2 otherwise.
    int getSourceOfCheckResult(const std::string& url);
    // Sends the UDP form of the query and waits for one reply.
    void requestForCheckUrlSafeStateByUDP();

    // The digests of the address, then of its host's domain levels, longest first.
    static std::vector<std::string> digestList(const std::string& address, const std::vector<std::string>& suffixes);
    // Builds the query value and the verification key.
    void setSafeServerFormatMD5StriWithURL(const std::string& address);
    // The form body of the HTTP request and the UDP body, from the query value and key.
    std::string httpFormBody() const;
    std::string getDataForUDPCheck() const;
    // The UDP datagram (10-byte header and body); nullopt when over 1,400 bytes.
    std::optional<platform::Data> udpDatagram() const;

    std::shared_ptr<LMCheckURLSafeStateDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMCheckURLSafeStateDelegate> delegate) { _delegate = std::move(delegate); }
    const std::string& originUrlStr() const { return _originUrlStr; }
    const std::string& finalSafeCheckStr() const { return _finalSafeCheckStr; }
    const std::string& verifyKey() const { return _verifyKey; }
    bool isUDPSucceed() const { return _isUDPSucceed; }
    bool isCheckCancel() const { return _isCheckCancel; }
    const std::vector<std::string>& suffixArray() const { return _suffixArray; }
    const std::vector<std::string>& whiteListArray() const { return _whiteListArray; }

    // URL loading of the form post.
    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

private:
    LMCheckURLSafeState() = default;
    void _doUrlCheck();
    bool isURLInWhiteList(const std::string& address) const;
    std::optional<int> isURLInCache(const std::string& address);
    void requestForCheckUrlSafeState(const std::string& address);
    void requestForCheckUrlSafeStateByHTTP();
    void receivedDatagram(const platform::Data& datagram, std::uint16_t port);
    // `store` writes the result to the cache; a cache hit answers without renewing its entry.
    void checkSuccessWithSafeStateCode(int code, bool store);
    void checkFailedWithFailedCode(int code);
    void checkTimeOut();
    void doSafeRelease();
    std::uint64_t postAfter(double delay, void (LMCheckURLSafeState::*step)());

    std::weak_ptr<LMCheckURLSafeStateDelegate> _delegate;
    std::string _originUrlStr;
    std::string _finalSafeCheckStr;
    std::string _verifyKey;
    bool _isUDPSucceed = false;
    bool _isHTTPRequestRunning = false;
    bool _isCheckCancel = false;
    std::vector<std::string> _suffixArray;
    std::vector<std::string> _whiteListArray;

    // Between doURLCheck and the verdict (or the cancel). The pending run-loop calls hold the check meanwhile;
    // the check never holds itself.
    bool _running = false;
    std::shared_ptr<platform::UDPSocket> _udpSocket;
    std::shared_ptr<platform::URLConnection> _request;
    int _replyStatus = 0;
    std::string _replyBody;
    std::uint64_t _startCall = 0;
    std::uint64_t _httpCall = 0;
    std::uint64_t _timeOutCall = 0;
};

}  // namespace browser
