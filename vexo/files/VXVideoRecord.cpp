/*
 * Keeps the parse category of a library file and starts its parse lazily from the thumbnail
 * getter. The category is stored with the record, while _startParsed lives in the object and
 * limits it to one queued parse.
 */
#include "vexo/files/VXVideoRecord.h"

#include "vexo/files/VXOperationQueen.h"
#include "vexo/files/VXVideoParseOperation.h"
#include "vexo/foundation/StringFile.h"

namespace vexo {

const char* const VXNoti_DidFinishVideoInfoParse = "VXNoti_DidFinishVideoInfoParse";

std::vector<VXRecord::Property> VXVideoRecord::storedProperties() const {
    auto properties = VXMediaRecord::storedProperties();
    properties.push_back(
        textProperty<VXVideoRecord>("categoryID", &VXVideoRecord::categoryID, &VXVideoRecord::setCategoryID));
    return properties;
}

VXRecord::Text VXVideoRecord::categoryID() const {
    // Locked because the parse operation may write the category while a cell is being painted.
    std::lock_guard<std::mutex> guard(_lock);
    return _categoryID;
}

void VXVideoRecord::setCategoryID(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _categoryID = std::move(v);
}

int VXVideoRecord::type() const { return fileType(); }

std::optional<platform::Date> VXVideoRecord::creationDate() const {
    return StringFile::fileCreateDate(fullPath().value_or(""));
}

std::optional<platform::Date> VXVideoRecord::modificationDate() const {
    return StringFile::fileModificationDate(fullPath().value_or(""));
}

bool VXVideoRecord::isNeedToParse() const {
    const Text category = categoryID();
    if (category == "0" || category == "1") return false;
    // Reached with no category or with "2", so a placeholder result can be parsed again by a new
    // object that holds no picture.
    return storedShortcutImage() == nullptr;
}

std::shared_ptr<platform::Image> VXVideoRecord::shortcutImage() const {
    // The exchange stands last so that asks failing the other tests don't use up the single start;
    // of two simultaneous asks, one sees false and queues.
    if (isNeedToParse() && StringMovie::isVideoFile(fullPath().value_or("")) &&
        !_startParsed.exchange(true)) {
        auto self = std::static_pointer_cast<VXVideoRecord>(
            std::const_pointer_cast<platform::PersistentObject>(shared_from_this()));
        // Set before queueing; afterwards it could overwrite the "1" or "2" written by the parse.
        self->setCategoryID(std::string("0"));
        self->save();
        VXOperationQueen::sharedVXOperationQueen()->addOperation(VXVideoParseOperation::initWithVideoRecord(self, self));
    }
    return storedShortcutImage();
}

}  // namespace vexo
