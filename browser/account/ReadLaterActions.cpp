/*
 * Sends each read-later request as a form post and turns the reply into an error code, a message
 * and the fields of its kind. handleAction asks the subclass for its form; without one the action
 * fails at once, otherwise the connection callbacks gather status, headers and body. The outcome
 * is read from a reply header, and the body is parsed only when that header means success. Failure
 * and success both end in tellDelegate, which reports through a weakly held delegate. Actions must
 * be owned by a shared_ptr, because they hand out references to themselves.
 */
#include "browser/account/ReadLaterActions.h"

#include "browser/account/AccountSettings.h"
#include "browser/account/WebServicesAction.h"
#include "platform/base/Digest.h"
#include "platform/base/Json.h"
#include "platform/base/PercentEscape.h"
#include "platform/ui/Device.h"

namespace browser {

namespace {

using Fields = platform::HTTPBody::Fields;

// Keeps an absent header apart from an empty one, so requestFinished tries its second spelling
// only when the first is absent.
std::optional<std::string> headerOf(const platform::HTTPHeaderFields& headers, const char* name) {
    if (!headers.contains(name)) return std::nullopt;
    return headers.value(name);
}

// With `decode` the three text fields are percent-decoded, as for a single item; list entries are
// passed without it and keep their text as received.
std::shared_ptr<ReadLaterItemData> itemOf(const platform::Value& v, bool decode) {
    auto item = std::make_shared<ReadLaterItemData>();
    auto text = [&](const char* key) {
        std::string s = v[key].stringValue();
        return decode ? platform::replacePercentEscapesLeniently(s) : s;
    };
    item->title = text("title");
    item->url = text("url");
    item->txtUrl = text("txturl");
    item->status = v["status"].intValue();
    item->type = v["type"].intValue();
    item->addTime = v["addtime"];
    return item;
}

}  // namespace

std::string readLaterServiceURL() {
    return accountSetting(kReadLaterServiceURLKey, kDefaultReadLaterServiceURL);
}

// `TQValue` holds T on its first line and Q on its second; later lines are dropped. The split
// comes before decoding, so an escaped newline inside a value cannot move the boundary. Example:
// "a%3D1\nb%3D2" with stamp "12345" gives qt "b=2\r\na=1", and sign is the MD5 hex of "12345", qt
// and "1234" joined. Without a newline Q is empty.
ReadLaterSignature readLaterSignature(const std::string& TQValue, const std::string& stamp) {
    auto newline = TQValue.find('\n');
    std::string t = TQValue.substr(0, newline);
    std::string q = newline == std::string::npos ? std::string() : TQValue.substr(newline + 1);
    if (auto cut = q.find('\n'); cut != std::string::npos) q.erase(cut);
    t = platform::replacePercentEscapesLeniently(t);
    q = platform::replacePercentEscapesLeniently(q);
    ReadLaterSignature s;
    s.qt = q + "\r\n" + t;
    std::string shortStamp = stamp.empty() ? stamp : stamp.substr(0, stamp.size() - 1);
    s.sign = platform::Digest::hex(platform::DigestAlgorithm::MD5, stamp + s.qt + shortStamp);
    return s;
}

// The condition covers both tests: an empty name or one containing lower-case "iphone" gives 4,
// anything else 3.
int readLaterClientType(const std::string& modelName) {
    return modelName.empty() || modelName.find("iphone") != std::string::npos ? 4 : 3;
}

ActionReaderLater::ActionReaderLater(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate,
                                     int actionType, std::string auth)
    : _delegate(std::move(delegate)), _auth(std::move(auth)), _actionType(actionType) {}

ActionReaderLater::~ActionReaderLater() {
    // A late reply reaches nobody.
    if (_request) _request->cancel();
}

void ActionReaderLater::handleAction() {
    auto fields = formFields();
    // No form means a required value or the delegate is missing. The delegate is then told
    // synchronously, before handleAction returns.
    if (!fields) {
        _errCode = kReadLaterRequestNotBuilt;
        _errMsg = ReadLaterItemData::readLaterErrMsgByErrCode(_errCode, _actionType);
        tellDelegate();
        return;
    }
    platform::URLRequest request(readLaterServiceURL() + "/api.php");
    request.setAllowsCompression(false);
    platform::HTTPBody::setFormBody(request, *fields);
    // Clears what an earlier run gathered, so a repeated action cannot mix an old status, header
    // or body into the new reply.
    _headerSeen = false;
    _statusCode = 0;
    _headers = {};
    _body = platform::Data();
    if (_request) _request->cancel();
    _request = platform::URLConnection::create(request, weak_from_this(), true);
}

void ActionReaderLater::connectionDidReceiveResponse(platform::URLConnection&,
                                                     const std::shared_ptr<const platform::URLResponse>& r) {
    if (auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(r)) {
        _statusCode = http->statusCode();
        _headers = http->allHeaderFields();
    }
    // A further response on the same connection starts the body afresh instead of appending to the
    // previous one.
    _body = platform::Data();
}

void ActionReaderLater::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    _body.append(data);
}

void ActionReaderLater::connectionDidFinishLoading(platform::URLConnection&) {
    // The delegate may release the last outside reference while being told; this one keeps the
    // object alive until the callback returns.
    auto keep = shared_from_this();
    _request.reset();
    // Only 401 is judged by HTTP status here; other statuses, even 500, go on to requestFinished
    // and are judged by the result header.
    if (_statusCode == 401) {
        requestFailed(3);
        return;
    }
    requestFinished();
}

void ActionReaderLater::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    auto keep = shared_from_this();
    _request.reset();
    requestFailed(WebServicesAction::failureKindForErrorCode(error.code));
}

void ActionReaderLater::requestFinished() {
    auto code = headerOf(_headers, "API-RESULT");
    if (!code) code = headerOf(_headers, "Api-Result");
    if (code) {
        _errCode = static_cast<int>(platform::Value(*code).integerValue());
        _errMsg = ReadLaterItemData::readLaterErrMsgByErrCode(_errCode, _actionType);
    }
    if (_errCode == kReadLaterSuccess) {
        std::string text(reinterpret_cast<const char*>(_body.bytes()), _body.length());
        auto json = platform::Json::parse(text);
        // A body that is not a JSON dictionary becomes an empty one, so parseBody can look up keys
        // without checking the type first.
        parseBody(json && json->isDictionary() ? *json : platform::Value::dictionary());
    }
    tellDelegate();
}

// Kinds 1 to 3 map to read-later codes, 3 also being what a 401 reply passes in; any other kind is
// itself reported as the error code.
void ActionReaderLater::requestFailed(int kind) {
    switch (kind) {
        case 1:
            _errCode = kReadLaterConnectFailed;
            break;
        case 2:
            _errCode = kReadLaterTimeOut;
            break;
        case 3:
            _errCode = kReadLaterAuthenticationFailed;
            break;
        default:
            _errCode = kind;
            break;
    }
    _errMsg = ReadLaterItemData::readLaterErrMsgByErrCode(_errCode, _actionType);
    tellDelegate();
}

void ActionReaderLater::tellDelegate() {
    if (auto delegate = _delegate.lock())
        delegate->readLaterFinishedWithAction(shared_from_this(), _errMsg, _errCode);
}

// Forms.

std::optional<Fields> ActionGetTimeStamp::formFields() const {
    return Fields{{"a", "common"}, {"m", "stamp"}};
}

void ActionGetTimeStamp::parseBody(const platform::Value& body) { _stamp = body["stamp"].stringValue(); }

std::optional<Fields> ActionAuthorize::formFields() const {
    // The signature needs both the T and Q values and a stamp obtained earlier, so an empty one
    // stops the request before it is sent.
    if (!hasDelegate() || _TQValue.empty() || _stamp.empty()) return std::nullopt;
    auto s = readLaterSignature(_TQValue, _stamp);
    return Fields{{"a", "common"}, {"m", "auth"}, {"stamp", _stamp}, {"sign", s.sign}, {"qt", s.qt}};
}

void ActionAuthorize::parseBody(const platform::Value& body) { _authResult = body["auth"].stringValue(); }

// The item is complete before the request goes out, so the delegate can read it even after a
// failure. localMark stays 1 until parseBody, which runs only on success, sets it to 0.
ActionAddUrl::ActionAddUrl(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate,
                           const std::string& title, const std::string& url, std::string auth)
    : ActionReaderLater(std::move(delegate), 2048, std::move(auth)), _title(title), _url(url) {
    _itemData = std::make_shared<ReadLaterItemData>();
    _itemData->title = title;
    _itemData->url = url;
    _itemData->txtUrl = url;
    _itemData->status = 0;
    _itemData->type = 3;
    _itemData->localMark = 1;
}

std::optional<Fields> ActionAddUrl::formFields() const {
    if (!hasDelegate() || _title.empty() || _url.empty()) return std::nullopt;
    // This client type is sent in the form only; the item's own type stays at the 3 set in the
    // constructor.
    int type = readLaterClientType(platform::Device::currentDevice()->model());
    return Fields{{"a", "readlater"}, {"m", "add"},      {"auth", _auth},
                  {"url", _url},      {"title", _title}, {"type", std::to_string(type)}};
}

void ActionAddUrl::parseBody(const platform::Value& body) {
    _addTime = body["addtime"];
    _itemData->addTime = _addTime;
    _itemData->localMark = 0;
}

std::optional<Fields> ActionDeleteUrl::formFields() const {
    if (!hasDelegate() || _url.empty()) return std::nullopt;
    return Fields{{"a", "readlater"}, {"m", "del"}, {"auth", _auth}, {"url", _url}};
}

std::optional<Fields> ActionGetSingleItemData::formFields() const {
    if (!hasDelegate() || _url.empty()) return std::nullopt;
    return Fields{{"a", "readlater"}, {"m", "get"}, {"auth", _auth}, {"url", _url}};
}

void ActionGetSingleItemData::parseBody(const platform::Value& body) { _itemData = itemOf(body, true); }

std::optional<Fields> ActionSetItemStatus::formFields() const {
    if (!hasDelegate() || _url.empty()) return std::nullopt;
    return Fields{{"a", "readlater"},
                  {"m", "set"},
                  {"auth", _auth},
                  {"url", _url},
                  {"status", std::to_string(_status)}};
}

// Status is left out when _type is 2 and order when it is 1. With limit 20, page 1 and an empty
// keyword, those values send just a, m, auth, limit and page.
std::optional<Fields> ActionGetDataList::formFields() const {
    if (!hasDelegate()) return std::nullopt;
    Fields f{{"a", "readlater"}, {"m", "list"}, {"auth", _auth}, {"limit", std::to_string(_limit)}};
    if (_type != 2) f.emplace_back("status", std::to_string(_type));
    f.emplace_back("page", std::to_string(_page));
    if (_order != 1) f.emplace_back("order", std::to_string(_order));
    if (!_keyword.empty()) f.emplace_back("keyword", _keyword);
    return f;
}

void ActionGetDataList::parseBody(const platform::Value& body) {
    _respLimit = body["limit"].intValue();
    _respPage = body["page"].intValue();
    // The service gives the total under "title".
    _respTotle = body["title"].intValue();
    // Emptied first so a repeated request replaces the list. Entries that are not dictionaries are
    // skipped, so the result can be shorter than the received array.
    _dataList.clear();
    if (const auto* list = body["list"].arrayValue())
        for (const auto& entry : *list)
            if (entry.isDictionary()) _dataList.push_back(itemOf(entry, false));
}

}  // namespace browser
