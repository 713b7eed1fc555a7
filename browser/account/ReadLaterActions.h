#pragma once
// The read-later service's requests: each is one POST of a URL-encoded form to "/api.php" of the service;
// the result code comes back in the "API-RESULT" header and, on success, a JSON body. Every start ends in
// exactly one call of the delegate, on the main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/account/ReadLaterItemData.h"
#include "platform/foundation/HTTPBody.h"
#include "platform/foundation/URLConnection.h"

namespace browser {

class ActionReaderLater;

// The receiver of finished read-later actions (the account client). `action` is null for a report made
// without one.
class KSReadLaterActionCompletedDelegate {
public:
    virtual ~KSReadLaterActionCompletedDelegate() = default;
    virtual void readLaterFinishedWithAction(const std::shared_ptr<ActionReaderLater>& action,
                                             const std::string& errMsg, int errCode) = 0;
};

// The service's address ("http://host", no trailing "/").
std::string readLaterServiceURL();
// "qt" and "sign" of an authorisation from the account's TQ value ("T=..\nQ=..") and the stamp.
struct ReadLaterSignature {
    std::string qt;
    std::string sign;
};
ReadLaterSignature readLaterSignature(const std::string& TQValue, const std::string& stamp);
// The "type" an add sends: 4 when the model name holds "iphone" or is empty, else 3.
int readLaterClientType(const std::string& modelName);

class ActionReaderLater : public platform::URLConnectionDelegate,
                          public std::enable_shared_from_this<ActionReaderLater> {
public:
    enum Status { kWaiting = 1, kRunning = 2, kFinished = 3 };

    ActionReaderLater(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate, int actionType,
                      std::string auth = {});
    ~ActionReaderLater() override;

    // Builds and sends the request; a request that cannot be built reports 4000 at once, sending nothing.
    void handleAction();
    // The form fields in their sent order; nullopt when the request cannot be built.
    virtual std::optional<platform::HTTPBody::Fields> formFields() const = 0;

    int actionType() const { return _actionType; }
    int actionStatus() const { return _actionStatus; }
    void setActionStatus(int s) { _actionStatus = s; }
    const std::string& auth() const { return _auth; }
    const std::string& errMsg() const { return _errMsg; }
    int errCode() const { return _errCode; }
    // True while a request is on the wire.
    bool isLoading() const { return _request != nullptr; }

    void connectionDidReceiveResponse(platform::URLConnection&,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection&) override;
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override;

protected:
    // Reads the body of a success (code 1).
    virtual void parseBody(const platform::Value&) {}
    bool hasDelegate() const { return !_delegate.expired(); }

    std::weak_ptr<KSReadLaterActionCompletedDelegate> _delegate;
    std::string _auth;

private:
    void requestFinished();
    void requestFailed(int kind);
    void tellDelegate();

    std::shared_ptr<platform::URLConnection> _request;
    std::string _errMsg;
    int _errCode = 0;
    int _actionStatus = kWaiting;
    int _actionType = 0;
    bool _headerSeen = false;
    int _statusCode = 0;
    platform::HTTPHeaderFields _headers;
    platform::Data _body;
};

class ActionGetTimeStamp : public ActionReaderLater {
public:
    explicit ActionGetTimeStamp(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate)
        : ActionReaderLater(std::move(delegate), 512) {}
    std::optional<platform::HTTPBody::Fields> formFields() const override;
    const std::string& stamp() const { return _stamp; }

protected:
    void parseBody(const platform::Value& body) override;

private:
    std::string _stamp;
};

class ActionAuthorize : public ActionReaderLater {
public:
    ActionAuthorize(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate, std::string TQValue,
                    std::string stamp)
        : ActionReaderLater(std::move(delegate), 1024),
          _TQValue(std::move(TQValue)),
          _stamp(std::move(stamp)) {}
    std::optional<platform::HTTPBody::Fields> formFields() const override;
    // The token the service answered.
    const std::string& authResult() const { return _authResult; }

protected:
    void parseBody(const platform::Value& body) override;

private:
    std::string _TQValue, _stamp, _authResult;
};

class ActionAddUrl : public ActionReaderLater {
public:
    ActionAddUrl(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate, const std::string& title,
                 const std::string& url, std::string auth);
    std::optional<platform::HTTPBody::Fields> formFields() const override;
    const std::string& title() const { return _title; }
    const std::string& url() const { return _url; }
    const platform::Value& addTime() const { return _addTime; }
    const std::shared_ptr<ReadLaterItemData>& itemData() const { return _itemData; }

protected:
    void parseBody(const platform::Value& body) override;

private:
    std::string _title, _url;
    platform::Value _addTime;
    std::shared_ptr<ReadLaterItemData> _itemData;
};

class ActionDeleteUrl : public ActionReaderLater {
public:
    ActionDeleteUrl(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate, std::string url,
                    std::string auth)
        : ActionReaderLater(std::move(delegate), 4096, std::move(auth)), _url(std::move(url)) {}
    std::optional<platform::HTTPBody::Fields> formFields() const override;
    const std::string& url() const { return _url; }

private:
    std::string _url;
};

class ActionGetSingleItemData : public ActionReaderLater {
public:
    ActionGetSingleItemData(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate, std::string url,
                            std::string auth)
        : ActionReaderLater(std::move(delegate), 8192, std::move(auth)), _url(std::move(url)) {}
    std::optional<platform::HTTPBody::Fields> formFields() const override;
    const std::string& url() const { return _url; }
    const std::shared_ptr<ReadLaterItemData>& itemData() const { return _itemData; }

protected:
    void parseBody(const platform::Value& body) override;

private:
    std::string _url;
    std::shared_ptr<ReadLaterItemData> _itemData;
};

class ActionSetItemStatus : public ActionReaderLater {
public:
    ActionSetItemStatus(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate, std::string url,
                        std::string auth, int status)
        : ActionReaderLater(std::move(delegate), 16384, std::move(auth)),
          _url(std::move(url)),
          _status(status) {}
    std::optional<platform::HTTPBody::Fields> formFields() const override;
    const std::string& url() const { return _url; }
    int status() const { return _status; }

private:
    std::string _url;
    int _status;
};

class ActionGetDataList : public ActionReaderLater {
public:
    // `status` 2 = all; `order` 1 is the service's default; an empty keyword is not sent.
    ActionGetDataList(std::weak_ptr<KSReadLaterActionCompletedDelegate> delegate, std::string auth,
                      int status, int limit, int page, int order, std::string keyword)
        : ActionReaderLater(std::move(delegate), 32768, std::move(auth)),
          _type(status),
          _page(page),
          _order(order),
          _keyword(std::move(keyword)),
          _limit(limit) {}
    std::optional<platform::HTTPBody::Fields> formFields() const override;
    const std::vector<std::shared_ptr<ReadLaterItemData>>& dataList() const { return _dataList; }
    int respTotle() const { return _respTotle; }
    int respLimit() const { return _respLimit; }
    int respPage() const { return _respPage; }

protected:
    void parseBody(const platform::Value& body) override;

private:
    int _type, _page, _order;
    std::string _keyword;
    int _limit;
    std::vector<std::shared_ptr<ReadLaterItemData>> _dataList;
    int _respTotle = 0, _respLimit = 0, _respPage = 0;
};

}  // namespace browser
