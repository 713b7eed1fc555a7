/*
 * Reads a video's details with a frame decoder, writes them into its record and announces the
 * result by notification. main() runs from start to end on the calling thread and first waits for
 * a process-wide flag, so one decoder is open at a time. A file that can't be decoded takes the
 * same path with placeholder values, so observers hear of failures as well.
 */
#include "vexo/files/VXVideoParseOperation.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "vexo/files/VXVideoRecord.h"
#include "vexo/files/VideoFrameDecode.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

namespace {
// Held by the parse that is running; shared by every parse of the process.
std::atomic<bool> g_parseInProgress{false};
}  // namespace

std::shared_ptr<VXVideoParseOperation> VXVideoParseOperation::initWithVideoRecord(
    std::shared_ptr<VXVideoRecord> record, std::weak_ptr<VXVideoParseOperationDelegate> delegate) {
    auto operation = std::make_shared<VXVideoParseOperation>();
    operation->_record = std::move(record);
    operation->_delegate = std::move(delegate);
    return operation;
}

void VXVideoParseOperation::main() {
    while (g_parseInProgress.exchange(true)) std::this_thread::sleep_for(std::chrono::seconds(1));
    VXVideoRecord& record = *_record;
    const std::string path = record.fullPath().value_or("");
    // A null decoder isn't an early exit: the record gets "0KB/s", a placeholder picture, category
    // "2" and no resolution or duration.
    auto decoder = VideoFrameDecode::initWithVideo(path);
    record.setBitrate(platform::stringWithFormat("%dKB/s", decoder ? decoder->getBitrate() : 0));
    auto thumbnail = decoder ? decoder->getFrameImageWithWidth(160, 120, 1.0) : nullptr;
    if (thumbnail) {
        record.setShortcutImage(thumbnail);
        record.setCategoryID(std::string("1"));
    } else {
        record.setShortcutImage(StringMovie::isVideoFile(path)   ? VXImage::movie()
                                : StringMovie::isAudioFile(path) ? VXImage::music()
                                                                 : VXImage::commonFile());
        record.setCategoryID(std::string("2"));
    }
    record.setResolution(decoder ? std::optional<std::string>(decoder->getResolutionStr()) : std::nullopt);
    record.setDuration(decoder ? decoder->getDuration() : std::nullopt);
    // Posted after the last field is set, since observers read the record as soon as they are
    // told.
    platform::Notification finished;
    finished.name = VXNoti_DidFinishVideoInfoParse;
    finished.sender = _record.get();
    finished.object = _record;
    finished.objectType = std::type_index(typeid(VXVideoRecord));
    finished.setUserObject("obj", _record);
    platform::NotificationCenter::defaultCenter()->postNotification(finished);
    decoder.reset();
    // Cleared after the decoder is released, so the next parse can't open its file beside this
    // one. A return added above without clearing the flag would leave later parses waiting
    // forever.
    g_parseInProgress = false;
}

}  // namespace vexo
