#pragma once
// The base of every player screen and the player factory. As a class it turns a list entry (a media
// record or a link text) into a playable record, creating a download task for a link, and chooses where
// the entry plays: the television, the system movie player, the audio screen or the FFmpeg screen. As an
// instance it is the screen's play list: the entries, the current index, the moves, the current record
// with its URL, times and speeds, and the saving of the play position.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/URL.h"
#include "platform/foundation/URLError.h"
#include "vexo/uikit/VXViewController.h"

namespace vexo {

class VXMediaRecord;

// A list entry: nothing, a media record or a link text.
using VXPlayEntry = std::variant<std::monostate, std::shared_ptr<VXMediaRecord>, std::string>;

// Where an entry plays.
enum class VXPlayerKind { None, Television, SystemMovie, Audio, FFmpeg };

class VXPlayerMediaRecordsViewController : public VXViewController {
public:
    using DismissBlock = std::function<void()>;

    // ---- factory ----
    static std::shared_ptr<VXPlayerMediaRecordsViewController> createPlayerViewControllerWithRecords(
        const std::vector<VXPlayEntry>& list, int32_t startPlayIndex, int32_t interfaceOrientation,
        DismissBlock didDismissBlock, platform::Error* error);
    // Orientation 4, no dismiss block, no place for an error.
    static std::shared_ptr<VXPlayerMediaRecordsViewController> createPlayerViewControllerWithRecords(
        const std::vector<VXPlayEntry>& list, int32_t startPlayIndex);
    static std::shared_ptr<VXPlayerMediaRecordsViewController> createPlayerViewControllerWithRecord(
        const std::shared_ptr<VXMediaRecord>& record);
    static std::shared_ptr<VXMediaRecord> createTaskForObject(const VXPlayEntry& entry,
                                                              platform::Error* error);
    static void handleError(int32_t code);
    static bool isLocalPlaying(const std::shared_ptr<VXMediaRecord>& record);
    // The choice of player for a record.
    static VXPlayerKind playerKindForRecord(const VXMediaRecord& record, bool televisionPlaying,
                                            bool softwareDecodeFirst);
    // Hands a network download to the television that plays now: the engine serves the record's file and
    // the remote control plays its address. False (nothing sent) for any other record and for network
    // audio of the component's links.
    static bool sendRecordToTelevision(const std::shared_ptr<VXMediaRecord>& record);

    // ---- play list ----
    void setList(const std::vector<VXPlayEntry>& list, int32_t startPlayIndex);
    const std::vector<VXPlayEntry>& list() const { return _list; }
    void setList(const std::vector<VXPlayEntry>& list) { _list = list; }
    VXPlayEntry currentObject() const;
    std::shared_ptr<VXMediaRecord> currentRecord() const;
    void moveToNextVideo();
    void moveToPreivousVideo();
    void moveToVideoAtIndex(int32_t index);
    int32_t vidoeCount() const { return static_cast<int32_t>(_list.size()); }
    int32_t currentPlayingIndex() const { return currentPlayingIndex_; }
    // The entries' names in list order; entries without a name are left out.
    std::vector<std::string> videoNames() const;
    // The list index of the entry shown at this row of videoNames; -1 when there is no such row.
    int32_t listIndexOfNameRow(long row) const;
    bool detectIsLocalPlaying();
    bool isLocalPlaying() const { return bIsLocalPlaying; }
    bool isAudio() const;
    std::string currentUrl() const;
    std::string currentVideoName() const;
    std::optional<platform::URL> currentRecordURL() const;
    uint64_t currentRecordDownloadedLen() const;
    double currentRecordDuration() const;
    void setCurrentRecordDuration(double seconds);
    double currentRecordPlaybackProgress() const;
    void setCurrentRecordPlaybackProgress(double seconds);
    double initialPlaybackTime() const { return currentRecordPlaybackProgress(); }
    std::optional<std::string> currentRecordHash() const;
    // KB/s.
    uint32_t currentRecordDownloadSpeed() const;
    std::optional<std::string> currentRecordDownloadSpeedString() const;
    std::optional<std::string> currentAccelerationSpeedString() const;
    bool isCloudAccleration() const;
    void saveLastPlayDate();
    void savePlaybackTime(double time, double duration);

    const DismissBlock& didDismissBlock() const { return _didDismissBlock; }
    void setDidDismissBlock(DismissBlock block) { _didDismissBlock = std::move(block); }
    int32_t intOrientation() const { return intOrientation_; }
    void setIntOrientation(int32_t orientation) { intOrientation_ = orientation; }

    void viewDidDisappear(bool animated) override;

protected:
    int32_t currentPlayingIndex_ = 0;
    std::vector<VXPlayEntry> _list;
    bool bIsLocalPlaying = false;
    DismissBlock _didDismissBlock;
    int32_t intOrientation_ = 0;
};

}  // namespace vexo
