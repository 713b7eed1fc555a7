/*
 * Builds the signed requests for log-in, registration, captcha and avatar upload, and turns their
 * replies into result objects. Each constructor creates the result type that its own parseResponse
 * later casts to, so the two must change together. The first three put everything in a signed URL,
 * while the avatar upload posts a multipart form. Log-in and registration share their first query
 * fields and the reading of the XML reply; log-in then also insists on the T and Q cookies from
 * the reply headers.
 */
#include "browser/account/AccountActions.h"

#include "browser/account/AccountSettings.h"
#include "platform/base/Log.h"
#include "platform/foundation/HTTPBody.h"

namespace browser {

namespace {
const platform::log::Logger& logger() {
    static const platform::log::Logger l("account");
    return l;
}

// Text made only of blanks, tabs and line ends gives an empty string.
std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Empty parts are kept: "a;;b" gives "a", "" and "b", and empty text gives one empty part, so the
// list is never empty.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// The setting is looked up at each call and not cached here, so a changed address takes effect
// with the next call.
std::string loginBase() { return accountSetting(kAccountLoginServiceURLKey, kDefaultAccountLoginServiceURL); }
std::string registerBase() {
    return accountSetting(kAccountRegisterServiceURLKey, kDefaultAccountRegisterServiceURL);
}

// The fields both log-in and registration start with.
ServiceQuery commonFields() {
    // The names stand in alphabetical order, and both callers append theirs so that the whole
    // query stays sorted. Keep this when adding a field.
    return {{"fields", "qid,username,loginemail,head_pic"},
            {"from", "Rivuzad"},
            {"head_type", "b"},
            {"is_keep_alive", "1"}};
}

// Steps shared by the log-in and registration replies; answers whether the reply said success.
bool readAccountReply(const ServiceReply& reply, LoginResultData& result, bool replaceBusyMessage) {
    auto xml = readXMLReply(reply.text());
    // Copied before any test, so the caller finds the service's number in the result on failure
    // too.
    result.resultNo = xml.resultNo;
    if (xml.noText) {
        result.errorMsg = accountText("KLOruID_Code_Err");
        return false;
    }
    // Only log-in asks for the message to be looked up by error number; registration shows the
    // service's own text.
    if (xml.resultNo != 0) {
        result.errorMsg = replaceBusyMessage
                              ? WebTransitErrorFactory::errorMsgForErrorNumber(xml.resultNo, xml.errorMsg)
                              : xml.errorMsg;
        return false;
    }
    result.qid = xml.fields["user/qid"];
    result.avatarUrlString = xml.fields["user/head_pic"];
    return true;
}
}  // namespace

// Cookies joined into one header are separated by commas, and their attributes by semicolons.
// "Q=u1; path=/; domain=x,T=s2; path=/" splits into four pieces; the third holds "T=", is split
// again at the comma and gives "T=s2". The result is "T=s2\nQ=u1". A later match replaces an
// earlier one.
std::optional<std::string> parseCookies(const std::string& setCookie) {
    std::string t, q;
    for (const auto& piece : split(setCookie, ';')) {
        if (piece.find("T=") != std::string::npos) {
            for (const auto& sub : split(piece, ','))
                if (sub.find("T=") != std::string::npos) t = trim(sub);
        } else if (piece.starts_with("Q=")) {
            q = trim(piece);
        }
    }
    if (t.empty() || q.empty()) return std::nullopt;
    return t + "\n" + q;
}

ActionLogin::ActionLogin(const std::string& userName, const std::string& passWord, const std::string& sc,
                         const std::string& uc, std::weak_ptr<ActionCompleted> delegate)
    : WebServicesAction(std::move(delegate)), _userName(userName), _passWord(passWord), _uc(uc), _sc(sc) {
    // parseResponse casts _result to this type without a check, so no other type may be put here.
    _result = std::make_shared<LoginResultData>();
    _type = _result->type;
}

std::string ActionLogin::getURL() {
    auto query = commonFields();
    query.push_back({"method", "UserIntf.login"});
    query.push_back({"password", _passWord});
    // sc and uc travel together: if either is empty, neither is sent.
    if (!_sc.empty() && !_uc.empty()) {
        query.push_back({"sc", _sc});
        query.push_back({"uc", _uc});
    }
    query.push_back({"username", _userName});
    query.push_back({"v", "1.0"});
    // The signature is made from the query as passed, so every field has to be added before this
    // call.
    return signedServiceURL(loginBase(), query);
}

void ActionLogin::parseResponse(const ServiceReply& reply) {
    auto& result = static_cast<LoginResultData&>(*_result);
    if (!readAccountReply(reply, result, true)) return;
    std::string cookies = reply.headers.value("Set-Cookie");
    auto tq = cookies.empty() ? std::nullopt : parseCookies(cookies);
    // A reply that reports success but lacks either cookie is turned into a failure here. The qid
    // and avatar address read before remain in the result, so callers must go by resultNo.
    if (!tq) {
        result.resultNo = kResultRequestNotBuilt;
        result.errorMsg = accountText("KLOruID_Code_Err");
        return;
    }
    // The header value is kept whole beside the shortened T and Q pair.
    result.cookies = cookies;
    result.TQString = *tq;
    result.resultNo = 0;
}

ActionRegister::ActionRegister(const std::string& email, const std::string& passWord, const std::string& sc,
                               const std::string& uc, std::weak_ptr<ActionCompleted> delegate)
    : WebServicesAction(std::move(delegate)), _email(email), _passWord(passWord), _sc(sc), _uc(uc) {
    _result = std::make_shared<RegisterResultData>();
    _type = _result->type;
}

std::string ActionRegister::getURL() {
    auto query = commonFields();
    query.push_back({"loginemail", _email});
    query.push_back({"method", "UserIntf.registerByEmail"});
    query.push_back({"password", _passWord});
    if (!_sc.empty() && !_uc.empty()) {
        query.push_back({"sc", _sc});
        query.push_back({"uc", _uc});
    }
    query.push_back({"v", "1.0"});
    return signedServiceURL(registerBase(), query);
}

void ActionRegister::parseResponse(const ServiceReply& reply) {
    // The cast relies on RegisterResultData deriving from LoginResultData. No cookies are read
    // here, unlike in log-in.
    readAccountReply(reply, static_cast<LoginResultData&>(*_result), false);
}

// 2 picks the registration host and every other value the log-in host. The address is fixed now,
// so a later change of the setting does not reach this action.
ActionGetCaptcha::ActionGetCaptcha(std::weak_ptr<ActionCompleted> delegate, int from)
    : WebServicesAction(std::move(delegate)), _serverURL(from == 2 ? registerBase() : loginBase()) {
    _result = std::make_shared<CaptchaResultData>();
    _type = _result->type;
}

std::string ActionGetCaptcha::getURL() {
    return signedServiceURL(
        _serverURL,
        {{"from", "Rivuzad"}, {"is_keep_alive", "1"}, {"method", "UserIntf.getCaptcha"}, {"v", "1.0"}});
}

void ActionGetCaptcha::parseResponse(const ServiceReply& reply) {
    auto& result = static_cast<CaptchaResultData&>(*_result);
    // The body is the picture itself and not XML, so no result number can be read from it; the
    // code that belongs to the picture comes in the "Sc" header.
    result.resultNo = 0;
    result.scCode = reply.headers.value("Sc");
    result.imageData = reply.body;
}

ActionUploadAvatar::ActionUploadAvatar(const std::string& cookies, const platform::Data& imageData,
                                       std::weak_ptr<ActionCompleted> delegate)
    : WebServicesAction(std::move(delegate)), _imageData(imageData), _cookies(cookies) {
    _result = std::make_shared<AvatarUploadResultData>();
    _type = _result->type;
}

std::optional<platform::URLRequest> ActionUploadAvatar::generateRequest() {
    // These fields are both signed and sent. The signature and the picture are added to the form
    // afterwards and are not part of what is signed.
    ServiceQuery query{
        {"from", "Rivuzad"}, {"head_type", "b"}, {"method", "UserIntf.modifyUserHeadShot"}, {"v", "1.0"}};
    platform::URLRequest request(escapeURLText(loginBase()));
    // The service reads the log-in cookies from a request header of this very name.
    request.setValue(_cookies, "Set-Cookie");
    platform::MultipartFormData form;
    for (const auto& [key, value] : query) form.addField(key, value);
    form.addField("sig", signatureForQuery(query));
    form.addFile("head_shot", "test.jpg", "image/jpeg", _imageData);
    form.applyTo(request);
    return request;
}

void ActionUploadAvatar::parseResponse(const ServiceReply& reply) {
    auto& result = static_cast<AvatarUploadResultData&>(*_result);
    auto text = reply.text();
    logger().debug("response str:{}", text);
    auto xml = readXMLReply(text);
    result.resultNo = xml.resultNo;
    // Either the address or the message is filled, never both. The path has no "user/" in front,
    // unlike the log-in reply's fields.
    if (xml.resultNo == 0)
        result.imageUrl = xml.fields["head_shot"];
    else
        result.errorMsg = xml.errorMsg;
}

}  // namespace browser
