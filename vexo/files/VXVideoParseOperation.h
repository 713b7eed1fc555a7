#pragma once
// One parse of a library video: reads the file with the frame grabber and fills in the record's bit rate,
// thumbnail, resolution and duration (not stored), then posts VXNoti_DidFinishVideoInfoParse.
#include <memory>
#include <string>

namespace vexo {

class VXVideoRecord;

class VXVideoParseOperationDelegate {
public:
    virtual ~VXVideoParseOperationDelegate() = default;
    virtual void didFinishParsing() = 0;
    virtual void parseErrorOccurred(const std::string& error) = 0;
};

class VXVideoParseOperation {
public:
    static std::shared_ptr<VXVideoParseOperation> initWithVideoRecord(
        std::shared_ptr<VXVideoRecord> record, std::weak_ptr<VXVideoParseOperationDelegate> delegate);
    // Waits its turn (one parse at a time in the process), then parses.
    void main();

    std::shared_ptr<VXVideoParseOperationDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXVideoParseOperationDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<VXVideoRecord>& record() const { return _record; }

private:
    std::shared_ptr<VXVideoRecord> _record;
    std::weak_ptr<VXVideoParseOperationDelegate> _delegate;
};

}  // namespace vexo
