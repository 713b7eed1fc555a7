#include "vexo/files/VXVideoRecord.h"

#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Singletons.h"
#include "vexo/files/VideoFrameDecode.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

const char* const VXNoti_DidFinishVideoInfoParse = "VXNoti_DidFinishVideoInfoParse";

namespace {

// One parse at a time: the queue is one wide.
struct VXOperationQueen {
    VXOperationQueen() { queue->setMaxConcurrentOperationCount(1); }
    std::shared_ptr<platform::OperationQueue> queue = platform::OperationQueue::create();
};

}  // namespace

std::vector<VXRecord::Property> VXVideoRecord::storedProperties() const {
    auto properties = VXMediaRecord::storedProperties();
    properties.push_back(
        textProperty<VXVideoRecord>("categoryID", &VXVideoRecord::categoryID, &VXVideoRecord::setCategoryID));
    return properties;
}

VXRecord::Text VXVideoRecord::categoryID() const {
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
    if (category == "1") return false;
    if (category == "0" && _startParsed.load()) return false;
    return storedShortcutImage() == nullptr;
}

std::shared_ptr<platform::Image> VXVideoRecord::shortcutImage() const {
    if (isNeedToParse() && StringMovie::isVideoFile(fullPath().value_or("")) &&
        !_startParsed.exchange(true)) {
        auto self = std::static_pointer_cast<VXVideoRecord>(
            std::const_pointer_cast<platform::PersistentObject>(shared_from_this()));
        self->setCategoryID(std::string("0"));
        self->save();
        platform::Singletons::get<VXOperationQueen>()->queue->addOperationWithBlock(
            [self] { self->parse(); });
    }
    return storedShortcutImage();
}

void VXVideoRecord::parse() {
    const std::string path = fullPath().value_or("");
    auto decoder = VideoFrameDecode::initWithVideo(path);
    setBitrate(platform::stringWithFormat("%dKB/s", decoder ? decoder->getBitrate() : 0));
    auto thumbnail = decoder ? decoder->getFrameImageWithWidth(160, 120, 1.0) : nullptr;
    if (thumbnail) {
        setShortcutImage(thumbnail);
        setCategoryID(std::string("1"));
    } else {
        setShortcutImage(StringMovie::isVideoFile(path)   ? VXImage::movie()
                         : StringMovie::isAudioFile(path) ? VXImage::music()
                                                          : VXImage::commonFile());
        setCategoryID(std::string("2"));
    }
    setResolution(decoder ? Text(decoder->getResolutionStr()) : std::nullopt);
    setDuration(decoder ? decoder->getDuration() : std::nullopt);
    decoder.reset();
    auto self = std::static_pointer_cast<VXVideoRecord>(shared_from_this());
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_DidFinishVideoInfoParse, self);
}

}  // namespace vexo
