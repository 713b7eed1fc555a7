#include "browser/account/WebServicesAction.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>

#include "browser/account/AccountSettings.h"
#include "platform/base/Digest.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLResponse.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

namespace {
const platform::log::Logger& logger() {
    static const platform::log::Logger l("account");
    return l;
}
}  // namespace

std::string accountSetting(const char* key, const char* fallback) {
    auto value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

std::string accountText(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, key);
}

std::string ServiceReply::text() const {
    const auto* bytes = reinterpret_cast<const char*>(body.bytes());
    std::size_t length = body.length();
    if (length == 0) return std::string();  // an empty reply may have no bytes at all
    if (const void* zero = std::memchr(bytes, 0, length))
        length = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
    return std::string(bytes, length);
}

WebServicesAction::WebServicesAction(std::weak_ptr<ActionCompleted> delegate)
    : _delegate(std::move(delegate)) {}

WebServicesAction::~WebServicesAction() {
    if (_request) _request->cancel();
}

int WebServicesAction::failureKindForErrorCode(int code) {
    switch (code) {
        case platform::URLErrorCannotFindHost:
        case platform::URLErrorCannotConnectToHost:
        case platform::URLErrorNotConnectedToInternet:
            return kResultConnectFailed;
        case platform::URLErrorTimedOut:
            return kResultTimeOut;
        case platform::URLErrorUserCancelledAuthentication:
            return kResultAuthenticationFailed;
        default:
            return code;
    }
}

std::optional<platform::URLRequest> WebServicesAction::generateRequest() {
    auto url = getURL();
    if (url.empty()) return std::nullopt;
    return platform::URLRequest(url);
}

void WebServicesAction::handleAction() {
    // A cancel made before this call does not stop the request: its reply is then reported as cancelled.
    const bool cancelledBefore = _cancelled;
    auto request = generateRequest();
    std::weak_ptr<WebServicesAction> weak = shared_from_this();
    if (!request) {
        // The report reaches the kind's handler on the main thread, like every other result.
        auto self = shared_from_this();
        platform::performOnMainThread(
            [self] {
                self->_result = std::make_shared<ResultData>(kResultRequestNotBuilt,
                                                             accountText("KLOruID_Code_Err"), self->_type);
                self->actionFinished();
            },
            false);
        return;
    }
    platform::performOnMainThread(
        [weak, cancelledBefore, request = std::move(*request)] {
            auto self = weak.lock();
            // A cancel made while the start waited for the main thread stops it, as it would stop a request
            // already sent.
            if (!self || (self->_cancelled && !cancelledBefore)) return;
            self->_request = platform::URLConnection::create(request, self, true);
        },
        false);
}

void WebServicesAction::cancel() {
    if (_cancelled.exchange(true)) return;
    if (_request) {
        _request->cancel();
        _request.reset();
    }
}

bool WebServicesAction::isCanceled() {
    if (!_cancelled) return false;
    _result =
        std::make_shared<ResultData>(kResultActionCancelled, accountText("KLOruID_Action_Canceld"), _type);
    actionFinished();
    return true;
}

void WebServicesAction::connectionDidReceiveResponse(platform::URLConnection&,
                                                     const std::shared_ptr<const platform::URLResponse>& r) {
    if (auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(r)) {
        _reply.statusCode = http->statusCode();
        _reply.headers = http->allHeaderFields();
    }
    _reply.body = platform::Data();
}

void WebServicesAction::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    _reply.body.append(data);
}

void WebServicesAction::connectionDidFinishLoading(platform::URLConnection&) {
    _request.reset();
    if (_reply.statusCode == 401) {
        requestFailed(kResultAuthenticationFailed);
        return;
    }
    requestFinished();
}

void WebServicesAction::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    _request.reset();
    requestFailed(failureKindForErrorCode(error.code));
}

void WebServicesAction::requestFinished() {
    if (isCanceled()) return;
    parseResponse(_reply);
    actionFinished();
}

void WebServicesAction::requestFailed(int kind) {
    if (isCanceled()) return;
    if (auto delegate = _delegate.lock()) delegate->reportRequestFailedWithError(kind);
}

void WebServicesAction::actionFinished() {
    if (auto delegate = _delegate.lock()) delegate->actionFinishedWithResultData(_result);
}

std::string joinQuery(const ServiceQuery& query) {
    std::string text;
    for (const auto& [key, value] : query) {
        if (!text.empty()) text += '&';
        text += key + "=" + value;
    }
    return text;
}

std::string signatureForQuery(const ServiceQuery& query) {
    std::string text = joinQuery(query);
    std::erase(text, '&');
    text += accountSetting(kAccountClientKeyKey, kDefaultAccountClientKey);
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, text);
}

std::string escapeQueryValue(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        if (c == '&' || c == '=' || c == '+' || c == '#' || c == '%') {
            auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string escapeURLText(const std::string& text) { return platform::addPercentEscapes(text); }

std::string signedServiceURL(const std::string& base, const ServiceQuery& query) {
    std::string text = base;
    bool first = true;
    for (const auto& [key, value] : query) {
        if (!first) text += '&';
        first = false;
        text += key + "=" + escapeQueryValue(value);
    }
    text += "&sig=" + signatureForQuery(query);
    return escapeURLText(text);
}

namespace {
std::string nodeText(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}
}  // namespace

XMLReply readXMLReply(const std::string& text) {
    XMLReply reply;
    if (text.empty()) {
        reply.noText = true;
        reply.resultNo = kResultRequestNotBuilt;
        return reply;
    }
    xmlResetLastError();
    // No network access and no entity substitution: the reply is outside input.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const xmlError* error = xmlGetLastError();
    if (!doc || (error && error->level >= XML_ERR_ERROR)) {
        // A reply that is not well-formed XML fails with the parser's own error number.
        int code = error ? error->code : XML_ERR_DOCUMENT_EMPTY;
        logger().warn("account reply is not well-formed XML, parser code {}", code);
        if (doc) xmlFreeDoc(doc);
        reply.resultNo = code;
        return reply;
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    bool sawErrno = false;
    for (xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        std::string name = reinterpret_cast<const char*>(child->name);
        if (name == "errno") {
            sawErrno = true;
            reply.resultNo = std::atoi(nodeText(child).c_str());
            continue;
        }
        reply.fields[name] = nodeText(child);
        for (xmlNode* grand = child->children; grand; grand = grand->next)
            if (grand->type == XML_ELEMENT_NODE)
                reply.fields[name + "/" + reinterpret_cast<const char*>(grand->name)] = nodeText(grand);
    }
    xmlFreeDoc(doc);
    if (!sawErrno) reply.resultNo = 0;
    if (reply.resultNo != 0) reply.errorMsg = reply.fields["errmsg"];
    return reply;
}

std::string WebTransitErrorFactory::errorMsgForErrorNumber(int number, const std::string& originalMsg) {
    if (number == kResultServiceBusy) return "网络繁忙，请稍候重试";
    return originalMsg;
}

}  // namespace browser
