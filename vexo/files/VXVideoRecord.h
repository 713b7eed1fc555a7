#pragma once
// A local media file of the library. Asking for its thumbnail queues the one parse that fills in bit
// rate, resolution, duration and the thumbnail; categoryID holds the parse state ("0" queued, "1" a
// decoded frame, "2" a placeholder).
#include <atomic>

#include "vexo/files/VXVideoParseOperation.h"
#include "vexo/recordmanager/VXMediaRecord.h"

namespace vexo {

extern const char* const VXNoti_DidFinishVideoInfoParse;

class VXVideoRecord : public VXMediaRecord, public VXVideoParseOperationDelegate {
public:
    static std::shared_ptr<VXVideoRecord> fileRecordWithFileName(const std::string& fileName,
                                                                 const std::string& filePath) {
        return make<VXVideoRecord>(fileName, filePath);
    }
    std::string className() const override { return "VXVideoRecord"; }
    std::vector<Property> storedProperties() const override;

    // The held thumbnail; the first ask of an unparsed video queues its parse.
    std::shared_ptr<platform::Image> shortcutImage() const override;
    // Whether a parse is still wanted: never once queued ("0") or parsed with a frame ("1"); otherwise
    // while no thumbnail is held.
    bool isNeedToParse() const;
    Text categoryID() const;
    void setCategoryID(Text v);
    int type() const;
    std::optional<platform::Date> creationDate() const;
    std::optional<platform::Date> modificationDate() const;

    // The parse tells its record nothing.
    void didFinishParsing() override {}
    void parseErrorOccurred(const std::string&) override {}

private:
    Text _categoryID;
    mutable std::atomic<bool> _startParsed{false};
};

}  // namespace vexo
