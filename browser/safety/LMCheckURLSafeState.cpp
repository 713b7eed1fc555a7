/*
 * Finds a safety code for one lower-cased address and reports it to a weakly held delegate. After
 * a short delay it tries the white list, then the cache, then posts a signed query whose
 * tab-separated reply carries the code. Both verdict methods cancel the timeout, tell the delegate
 * and end in doSafeRelease, which drops timers, socket and request. Delayed steps go through
 * postAfter and hold the check while they wait, whereas the socket handler and the connection are
 * given weak pointers. The cancel and UDP flags make late replies fall away.
 */
#include "browser/safety/LMCheckURLSafeState.h"

#include <cctype>

#include "browser/safety/LMURLSafeCheckSettings.h"
#include "browser/safety/LMURLSafeFileManager.h"
#include "browser/shell/categories/Base64.h"
#include "browser/shell/categories/Rot13.h"
#include "browser/shell/utilities/InternetConnection.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Date.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"
#include "platform/foundation/WallClock.h"
#include "platform/net/UDPSocket.h"

namespace browser {
namespace {

constexpr const char* kCheckPath = "/check_outchain.php";
constexpr const char* kProduct = "mobile";
constexpr const char* kCombo = "urlsafe";
constexpr const char* kVersion = "3";
constexpr const char* kMachineId = "1234567890ABCDEF";
constexpr const char* kUserAgent = "OruiOSBrowser";
// The delegate gets this one code for each failure, whatever the cause.
constexpr int kFailedCode = 1;

// Empty pieces are kept so that positions stay meaningful: "a||b" split at '|' gives "a", "" and
// "b", and an empty text gives one empty piece.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// A decimal integer with an optional sign at the start of the text (trailing text ignored); nullopt
// when the text does not begin with one.
std::optional<int> leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping at each digit keeps a long run of digits from overflowing. The cap is one above
        // the largest int so that -2147483648 still comes out exactly; "99999999999" stops at
        // 2147483648 and is then cut to 2147483647.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    value = negative ? -value : value;
    if (value > 2147483647LL) value = 2147483647LL;
    return static_cast<int>(value);
}

}  // namespace

// The address is lower-cased once here, so the white list, the cache and the query all work from
// the same text. Both lists are copied into the check, which therefore does not see later changes
// to them.
std::shared_ptr<LMCheckURLSafeState> LMCheckURLSafeState::create(std::weak_ptr<LMCheckURLSafeStateDelegate> delegate,
                                                                 const std::string& checkURL) {
    std::shared_ptr<LMCheckURLSafeState> check(new LMCheckURLSafeState());
    check->_delegate = std::move(delegate);
    check->_originUrlStr = platform::asciiLower(checkURL);
    auto files = LMURLSafeFileManager::sharedInstance();
    check->_suffixArray = files->suffixArray();
    check->_whiteListArray = files->whiteListArray();
    return check;
}

// The handler is removed before the socket closes, so no datagram is delivered to a check that is
// going away.
LMCheckURLSafeState::~LMCheckURLSafeState() {
    if (_request) _request->cancel();
    if (_udpSocket) {
        _udpSocket->setReceiveHandler(nullptr);
        _udpSocket->close();
    }
}

// Callers keep the returned handle in a member where 0 means nothing is pending. Each step zeroes
// its own member on entry, so doSafeRelease does not cancel a call that has already run.
std::uint64_t LMCheckURLSafeState::postAfter(double delay, void (LMCheckURLSafeState::*step)()) {
    // The delayed call holds the check, so it runs on a live check or is cancelled with it.
    return platform::RunLoop::main().postAfter(delay, [self = shared_from_this(), step] { ((*self).*step)(); });
}

void LMCheckURLSafeState::doURLCheck() {
    _running = true;
    _startCall = postAfter(kStartDelay, &LMCheckURLSafeState::_doUrlCheck);
}

void LMCheckURLSafeState::_doUrlCheck() {
    _startCall = 0;
    // Clearing the flag lets a check that was cancelled or timed out be started again; left set,
    // it would make both verdict methods return without telling the delegate.
    _isCheckCancel = false;
    if (_originUrlStr.empty()) {
        checkFailedWithFailedCode(kFailedCode);
        return;
    }
    // A white-listed address counts as code 0, and that verdict is written to the cache like one
    // from the service.
    if (isURLInWhiteList(_originUrlStr)) {
        checkSuccessWithSafeStateCode(0, true);
        return;
    }
    if (std::optional<int> cached = isURLInCache(_originUrlStr)) {
        // A hit keeps the entry's date: renewing it on every use would keep a verdict alive for as long as
        // the address is visited every few minutes, so a site the service has since judged otherwise would
        // keep its old sign (and no risk page) instead of being asked again after ten minutes.
        checkSuccessWithSafeStateCode(*cached, false);
        return;
    }
    requestForCheckUrlSafeState(_originUrlStr);
    // A verdict reached while the request was being made has already cleared _running; starting
    // the timer then would keep a finished check alive for 30 seconds.
    if (_running) _timeOutCall = postAfter(kTimeOut, &LMCheckURLSafeState::checkTimeOut);
}

bool LMCheckURLSafeState::isURLInWhiteList(const std::string& address) const {
    // The list holds digests, not addresses, so the address goes through the same lookup key and
    // MD5 before a plain text comparison.
    std::string digest = Tools::MD5Encode(urlSafeLookupKey(address));
    for (const std::string& entry : _whiteListArray)
        if (entry == digest) return true;
    return false;
}

std::optional<int> LMCheckURLSafeState::isURLInCache(const std::string& address) {
    // The key must be built exactly as checkSuccessWithSafeStateCode builds it when storing, or
    // stored verdicts would never be found. The code is the entry's first element.
    std::optional<platform::Value> entry =
        LMURLSafeFileManager::sharedInstance()->cacheEntry(Tools::MD5Encode(urlSafeLookupKey(address)));
    if (!entry) return std::nullopt;
    return static_cast<int>(entry->at(0).integerValue());
}

int LMCheckURLSafeState::getSourceOfCheckResult(const std::string& url) {
    if (isURLInWhiteList(url)) return 0;
    if (isURLInCache(url)) return 1;
    return 2;
}

std::vector<std::string> LMCheckURLSafeState::digestList(const std::string& address,
                                                         const std::vector<std::string>& suffixes) {
    // The first digest covers the address as passed in, scheme and path included; the scheme is
    // cut off only for the domain levels below.
    std::vector<std::string> digests{Tools::MD5Encode(address)};
    std::string rest = address;
    if (rest.rfind("http://", 0) == 0)
        rest.erase(0, 7);
    else if (rest.rfind("https://", 0) == 0)
        rest.erase(0, 8);
    std::string host = rest.substr(0, rest.find('/'));
    // This is the number of trailing labels that are not worth a digest on their own: one for a
    // plain ending, two when the host ends in a listed suffix.
    std::size_t suffixSize = 1;
    for (const std::string& suffix : suffixes) {
        if (!suffix.empty() && host.size() >= suffix.size() &&
            host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) {
            suffixSize = 2;
            break;
        }
    }
    std::vector<std::string> labels = splitAt(host, '.');
    for (std::size_t i = 0; i + suffixSize < labels.size(); ++i) {
        std::string level;
        for (std::size_t j = i; j < labels.size(); ++j) level += (j > i ? "." : "") + labels[j];
        digests.push_back(Tools::MD5Encode(level));
    }
    return digests;
}

// The query value is the digests joined by '|', a tab, the address in Base64 and then Rot13, and a
// newline. It must be built before either body is made, since both read the stored value and key.
void LMCheckURLSafeState::setSafeServerFormatMD5StriWithURL(const std::string& address) {
    std::vector<std::string> digests = digestList(address, _suffixArray);
    std::string joined;
    std::string heads;
    for (std::size_t i = 0; i < digests.size(); ++i) {
        joined += (i ? "|" : "") + digests[i];
        // The key depends on the first two characters of each digest in list order, so three
        // digests put six characters in front of the combo and the signing word. Changing the
        // order or number of digests changes the key.
        heads += digests[i].substr(0, 2);
    }
    _finalSafeCheckStr = joined + "\t" + Rot13::rot13(Base64::base64Encoding(platform::Data::fromString(address))) + "\n";
    std::string key = Tools::MD5Encode(heads + kCombo + LMURLSafeCheckSettings::signingWord());
    // Only the last eight characters of the MD5 text are sent.
    _verifyKey = key.substr(key.size() - 8);
}

// The query value contains tabs, '|' and a newline, so each value is percent-escaped to keep the
// form's own '&' and '=' unambiguous.
std::string LMCheckURLSafeState::httpFormBody() const {
    auto field = [](const char* name, const std::string& value) {
        return std::string(name) + "=" + platform::addPercentEscapesUnreserved(value);
    };
    return field("urls", _finalSafeCheckStr) + "&" + field("product", kProduct) + "&" + field("combo", kCombo) +
           "&" + field("v", kVersion) + "&" + field("vk", _verifyKey) + "&" +
           field("src", LMURLSafeCheckSettings::source()) + "&" + field("mid", kMachineId);
}

// Unlike the form, this body starts with an empty line, ends each field with CRLF, leaves the
// values unescaped and has no "v" field.
std::string LMCheckURLSafeState::getDataForUDPCheck() const {
    std::string body = "\r\n";
    auto line = [&body](const char* name, const std::string& value) { body += std::string(name) + "=" + value + "\r\n"; };
    line("urls", _finalSafeCheckStr);
    line("product", kProduct);
    line("combo", kCombo);
    line("vk", _verifyKey);
    line("src", LMURLSafeCheckSettings::source());
    line("mid", kMachineId);
    return body;
}

std::optional<platform::Data> LMCheckURLSafeState::udpDatagram() const {
    std::string body = getDataForUDPCheck();
    // Checking the body first ensures that its length fits the two length bytes of the header. The
    // check after assembly also counts the header, so the largest body that passes is 1,390 bytes.
    if (body.size() > kMaxDatagram) return std::nullopt;
    // The third and fourth bytes are the body length, low byte first: a body of 300 bytes (0x012C)
    // gives 0x2C, 0x01.
    const std::uint8_t header[10] = {0x0A, 0x03, static_cast<std::uint8_t>(body.size() & 0xFF),
                                     static_cast<std::uint8_t>(body.size() >> 8), 0, 0, 0, 1, 0, 0};
    platform::Data datagram;
    datagram.append(header, sizeof header);
    datagram.append(platform::Data::fromString(body));
    if (datagram.length() > kMaxDatagram) return std::nullopt;
    return datagram;
}

void LMCheckURLSafeState::requestForCheckUrlSafeState(const std::string& address) {
    setSafeServerFormatMD5StriWithURL(address);
    // With status 1 the post goes out at once; with any other status it waits 0.2 s, and during
    // that time a UDP success or a cancel can still make it unnecessary.
    if (InternetConnection::netWorkStatus() == 1)
        requestForCheckUrlSafeStateByHTTP();
    else
        _httpCall = postAfter(kWiFiDelay, &LMCheckURLSafeState::requestForCheckUrlSafeStateByHTTP);
}

void LMCheckURLSafeState::requestForCheckUrlSafeStateByHTTP() {
    _httpCall = 0;
    // This can run late from the run loop, so it checks again that no answer, running request or
    // cancel has come in between.
    if (_isUDPSucceed || _isHTTPRequestRunning || _isCheckCancel) return;
    _isHTTPRequestRunning = true;
    std::string url = "http://" + LMURLSafeCheckSettings::serverHost() + ":" +
                      std::to_string(LMURLSafeCheckSettings::httpPort()) + kCheckPath;
    platform::URLRequest request(url);
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
    request.setValue(kUserAgent, "User-Agent");
    // The reply is split as plain text, so the server is asked not to compress it.
    request.setValue("identity", "Accept-Encoding");
    request.setTimeoutInterval(kTimeOut);
    request.setHTTPBody(platform::Data::fromString(httpFormBody()));
    _replyStatus = 0;
    _replyBody.clear();
    // The connection is given a weak pointer, so it is the pending timeout call that keeps the
    // check alive while the reply is awaited.
    _request = platform::URLConnection::create(request, weak_from_this());
}

void LMCheckURLSafeState::connectionDidReceiveResponse(platform::URLConnection&,
                                                       const std::shared_ptr<const platform::URLResponse>& response) {
    auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
    // A response that is not HTTP leaves status 0, which fails the 2xx test at the end. The body
    // restarts with each response, so text from an earlier one is not mixed in.
    _replyStatus = http ? http->statusCode() : 0;
    _replyBody.clear();
}

void LMCheckURLSafeState::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    // The body may arrive in several parts, so it is only gathered here and parsed once loading
    // has finished.
    _replyBody += data.toString();
}

void LMCheckURLSafeState::connectionDidFinishLoading(platform::URLConnection&) {
    if (_isCheckCancel || _isUDPSucceed) return;
    _isHTTPRequestRunning = false;
    // With nobody left to tell, the check cleans up without reading or caching the reply.
    if (!delegate()) {
        doSafeRelease();
        return;
    }
    // Only a 2xx reply whose second piece is a number is a verdict; anything else fails and is not cached.
    std::vector<std::string> pieces = splitAt(_replyBody, '\t');
    // The code is the text after the first tab, so "x\t2\ty" gives 2, while a reply without a tab
    // has one piece and gives no code.
    std::optional<int> code = pieces.size() >= 2 ? leadingInteger(pieces[1]) : std::nullopt;
    if (_replyStatus >= 200 && _replyStatus < 300 && code)
        checkSuccessWithSafeStateCode(*code, true);
    else
        checkFailedWithFailedCode(kFailedCode);
}

void LMCheckURLSafeState::connectionDidFailWithError(platform::URLConnection&, const platform::Error&) {
    if (_isCheckCancel || _isUDPSucceed) return;
    _isHTTPRequestRunning = false;
    checkFailedWithFailedCode(kFailedCode);
}

void LMCheckURLSafeState::requestForCheckUrlSafeStateByUDP() {
    _isUDPSucceed = false;
    if (_isCheckCancel) return;
    // This method can be called without doURLCheck, in which case the query has not been built
    // yet.
    if (_finalSafeCheckStr.empty()) setSafeServerFormatMD5StriWithURL(_originUrlStr);
    std::optional<platform::Data> datagram = udpDatagram();
    // A query too long for one datagram is dropped here, before a socket is opened; no verdict is
    // reported.
    if (!datagram) return;
    // The socket is made once and reused by later sends. A failed connect resets it, so the next
    // call tries again.
    if (!_udpSocket) {
        _udpSocket = platform::UDPSocket::create();
        // Connected, so the kernel hands us datagrams from the server's address and port only.
        if (!_udpSocket->connectToHost(LMURLSafeCheckSettings::serverHost(), LMURLSafeCheckSettings::udpPort())) {
            _udpSocket.reset();
            return;
        }
        // A shared pointer in the handler would make a cycle, with the check owning the socket and
        // the socket's handler owning the check.
        std::weak_ptr<LMCheckURLSafeState> weak = weak_from_this();
        std::uint16_t serverPort = LMURLSafeCheckSettings::udpPort();
        _udpSocket->setReceiveHandler([weak, serverPort](const platform::Data& data, const std::string&,
                                                         std::uint16_t port) {
            // A datagram from another port is passed on as port 0, which receivedDatagram ignores.
            if (auto self = weak.lock()) self->receivedDatagram(data, port == serverPort ? port : 0);
        });
        _udpSocket->beginReceiving();
    }
    _udpSocket->send(*datagram);
}

void LMCheckURLSafeState::receivedDatagram(const platform::Data& datagram, std::uint16_t port) {
    // The status character is read at index 10, so a datagram needs at least 11 bytes.
    if (_isCheckCancel || port == 0 || datagram.length() < 11) return;
    std::string text = datagram.toString();
    if (text[10] != '0') {
        _isUDPSucceed = false;
        checkFailedWithFailedCode(kFailedCode);
        return;
    }
    // Set before the verdict, so that an HTTP reply or a delayed post arriving later is ignored.
    _isUDPSucceed = true;
    std::vector<std::string> pieces = splitAt(text, '\t');
    int code = pieces.size() >= 3 ? leadingInteger(pieces[1]).value_or(0) : 0;
    checkSuccessWithSafeStateCode(code, true);
}

void LMCheckURLSafeState::checkSuccessWithSafeStateCode(int code, bool store) {
    if (_timeOutCall) platform::RunLoop::main().cancel(_timeOutCall);
    _timeOutCall = 0;
    if (_isCheckCancel) return;
    // The delegate may let go of the check inside its callback, and the timeout call that held it
    // has been cancelled; this reference keeps the members valid until doSafeRelease is done. A
    // doURLCheck made inside the callback is undone by that release.
    auto self = shared_from_this();
    if (store)
        LMURLSafeFileManager::sharedInstance()->storeCacheEntry(Tools::MD5Encode(urlSafeLookupKey(_originUrlStr)), code);
    if (auto target = delegate()) target->checkURLSafeStateSucceed(*this, code);
    doSafeRelease();
}

// The argument is ignored and the delegate gets kFailedCode. Nothing is cached, so the next check
// of the address asks again.
void LMCheckURLSafeState::checkFailedWithFailedCode(int) {
    if (_timeOutCall) platform::RunLoop::main().cancel(_timeOutCall);
    _timeOutCall = 0;
    if (_isCheckCancel) return;
    auto self = shared_from_this();
    if (auto target = delegate()) target->checkURLSafeStateFailed(*this, kFailedCode);
    doSafeRelease();
}

void LMCheckURLSafeState::checkTimeOut() {
    _timeOutCall = 0;
    if (!_isHTTPRequestRunning) return;
    checkFailedWithFailedCode(kFailedCode);
    // Set after the failure is reported, because checkFailedWithFailedCode returns early on a
    // cancelled check. From here on, late replies are ignored.
    _isCheckCancel = true;
}

// Can be run repeatedly, as each handle and pointer is cleared once dropped. Cancelling the calls
// gives up the references they hold, so the caller must make sure something else keeps the check
// until this returns.
void LMCheckURLSafeState::doSafeRelease() {
    auto& loop = platform::RunLoop::main();
    for (std::uint64_t* call : {&_startCall, &_httpCall, &_timeOutCall}) {
        if (*call) loop.cancel(*call);
        *call = 0;
    }
    if (_udpSocket) {
        _udpSocket->setReceiveHandler(nullptr);
        _udpSocket->close();
        _udpSocket.reset();
    }
    if (_request) {
        _request->cancel();
        _request.reset();
    }
    _isHTTPRequestRunning = false;
    _running = false;
}

void LMCheckURLSafeState::cancelURLCheck() {
    // The flag goes up before the release, so any callback still on its way finds the check
    // cancelled.
    _isCheckCancel = true;
    doSafeRelease();
}

}  // namespace browser
