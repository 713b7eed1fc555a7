#pragma once
// The base of one account-service request: it is built on the manager's action queue, sent from the main
// thread, and its reply is parsed and reported to the delegate (the manager) on the main thread. Also the
// helpers every account request shares: the signature, the escaped URL, the reply text and the XML reply.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/account/ResultData.h"
#include "platform/base/Data.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLRequest.h"

namespace browser {

// The receiver of finished actions (always the services manager).
class ActionCompleted {
public:
    virtual ~ActionCompleted() = default;
    virtual void actionFinishedWithResultData(const std::shared_ptr<ResultData>& result) { (void)result; }
    // `code` is the HTTP client's failure kind: 1 connection, 2 time-out, 3 authentication, else the URL
    // loading error's own code.
    virtual void reportRequestFailedWithError(int code) { (void)code; }
};

// The reply of a request as the parsers see it.
struct ServiceReply {
    int statusCode = 0;
    platform::HTTPHeaderFields headers;
    platform::Data body;
    // The body's bytes up to the first zero byte, as text.
    std::string text() const;
};

class WebServicesAction : public platform::URLConnectionDelegate,
                          public std::enable_shared_from_this<WebServicesAction> {
public:
    explicit WebServicesAction(std::weak_ptr<ActionCompleted> delegate);
    ~WebServicesAction() override;

    // The key of the action in the manager's table ("ActionLogin").
    virtual const char* className() const = 0;
    // Builds the request on the calling (queue) thread and starts it from the main thread; a request that
    // cannot be built is reported as 915 of the action's kind on the main thread.
    void handleAction();
    // Stops the request: its reply reaches nobody.
    void cancel();
    // Whether the action was cancelled; if so it first reports 917 of its kind.
    bool isCanceled();
    int type() const { return _type; }
    const std::shared_ptr<ResultData>& result() const { return _result; }

    // The HTTP client's failure kind of a URL loading error.
    static int failureKindForErrorCode(int urlErrorCode);

    // URL connection delegate side (main thread).
    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

protected:
    // The request to send, or nullopt when it cannot be built; the base makes a GET of getURL().
    virtual std::optional<platform::URLRequest> generateRequest();
    virtual std::string getURL() { return {}; }
    // Fills `_result` from the reply (main thread).
    virtual void parseResponse(const ServiceReply& reply) = 0;

    void requestFinished();
    void requestFailed(int kind);
    void actionFinished();

    std::weak_ptr<ActionCompleted> _delegate;
    std::shared_ptr<ResultData> _result;
    int _type = 0;

private:
    std::atomic<bool> _cancelled{false};
    std::shared_ptr<platform::URLConnection> _request;
    ServiceReply _reply;
};

// Query fields in their sent order.
using ServiceQuery = std::vector<std::pair<std::string, std::string>>;

// The account service's signature: MD5 of the joined query with every "&" removed, plus the client key.
std::string signatureForQuery(const ServiceQuery& query);
// "k=v&k=v" unescaped, the text the signature is taken over.
std::string joinQuery(const ServiceQuery& query);
// `base` + the query with each value's "&", "=", "+", "#" and "%" escaped + "&sig=" + the signature, the
// whole text then escaped for a URL.
std::string signedServiceURL(const std::string& base, const ServiceQuery& query);
// A value escaped so that it cannot add or end a query field.
std::string escapeQueryValue(const std::string& value);
// The whole URL text escaped for the characters that may not stand in a URL.
std::string escapeURLText(const std::string& text);

// The account service's XML reply: "errno" of the root, "errmsg" when it is not 0, and the text of the
// root's other children ("head_shot") and grandchildren ("user/qid").
struct XMLReply {
    int resultNo = 0;
    // The reply had no text (result 915).
    bool noText = false;
    std::string errorMsg;
    std::map<std::string, std::string> fields;
};
// Result number 915 when the text is empty; the parser's error number when it is not well-formed XML.
XMLReply readXMLReply(const std::string& text);

// 5012 gets a fixed text; every other number keeps the service's message.
struct WebTransitErrorFactory {
    static std::string errorMsgForErrorNumber(int number, const std::string& originalMsg);
};

// A localized text of the application's tables.
std::string accountText(const std::string& key);

}  // namespace browser
