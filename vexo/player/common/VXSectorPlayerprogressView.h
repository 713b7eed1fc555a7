#pragma once
// The play-progress ring of the one-hand control. It follows playback through the elapsed and total time
// (placing its thumb without sending events), draws in grey which pieces of the playing download the
// engine already holds over the unplayed part of the ring (or one band when the file is complete),
// writes the total time along the ring glyph by glyph, and shows the time callout beside the thumb while
// it is dragged.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/player/common/VXSectorProgressView.h"

namespace platform {
struct Notification;
}

namespace vexo {

class VXPlayerCurrentTimeView;

class VXSectorPlayerprogressView : public VXSectorProgressView {
public:
    // The band's sweep as arc length over the radius (π/2 − π/64 − 0.033).
    static constexpr double kBandSweep = 1.488708941582556;
    // Half the circumference of the circle the total time is written on (394 × π).
    static constexpr double kTextHalfCircle = 1237.7875055143784;
    static constexpr double kTimeLimit = 1000000;

    // One band segment of the piece map, between two angles (equal for a piece's hairline).
    struct Segment {
        double from;
        double to;
        bool operator==(const Segment&) const = default;
    };

    static std::shared_ptr<VXSectorPlayerprogressView> create(const platform::Rect& frame = {}) {
        return make<VXSectorPlayerprogressView>(frame);
    }
    ~VXSectorPlayerprogressView() override;
    void initWithFrame(const platform::Rect& frame) override;

    const std::optional<std::string>& downloadRecordHashStr() const { return _downloadRecordHashStr; }
    void setDownloadRecordHash(std::optional<std::string> hash) { _downloadRecordHashStr = std::move(hash); }
    const std::string& totalTimeString() const { return _totalTimeString; }
    void setTotalTimeString(std::string text) { _totalTimeString = std::move(text); }
    const std::string& currentTimeString() const { return _currentTimeString; }
    const std::shared_ptr<VXPlayerCurrentTimeView>& playerCurrentTimeView() const {
        return _playerCurrentTimeView;
    }
    double totalTime() const { return _totalTime; }
    bool downloadFinished() const { return _bDownLoadFinished; }

    // Times above 1,000,000 s are refused, as are negative or unknown totals.
    void setTotalTime(double seconds);
    void setElapsedTime(double seconds);
    // Places the playback thumb (its own geometry, no event).
    void setCurrProgress(float p);
    // The callout's side: right of the thumb, or above it and turned a quarter for the mirrored layout.
    void setButtonImagetransForm(bool right);
    void removeCurrentTimeView();

    void fileDownLoadFinishBegin(const platform::Notification& notification);
    // The played task's finish marks the file complete; another task's finish, or a post without a hash,
    // clears the flag.
    void taskDownLoadFinish(const platform::Notification& notification);

    void drawRect(const platform::Rect& rect) override;
    void drawPreDownLoadProgress(platform::GraphicsContext& context);
    void drawMoiveTotalTimeText(const std::string& text, platform::GraphicsContext& context,
                                const platform::Rect& rect, double rotate);

    bool beginTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    bool continueTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    void endTrackingWithTouch(platform::Touch* touch, platform::Event* event) override;
    void cancelTrackingWithEvent(platform::Event* event) override;

    // The piece map's segments for a facade record, a ring of that radius and a play position.
    static std::vector<Segment> segmentsForBitInfo(const std::uint8_t* info, std::size_t length, float radius,
                                                   float progress);
    // What the last draw painted: the segments, whether the complete band was drawn, the glyphs written.
    const std::vector<Segment>& lastSegments() const { return _lastSegments; }
    bool lastDrewCompleteBand() const { return _lastCompleteBand; }
    std::size_t lastGlyphCount() const { return _lastGlyphCount; }

private:
    platform::Point calloutOffset() const;

    std::optional<std::string> _downloadRecordHashStr;
    std::string _totalTimeString;
    std::string _currentTimeString;
    std::shared_ptr<VXPlayerCurrentTimeView> _playerCurrentTimeView;
    double _totalTime = 0;
    std::atomic<bool> _bDownLoadFinished{false};
    std::vector<Segment> _lastSegments;
    bool _lastCompleteBand = false;
    std::size_t _lastGlyphCount = 0;
};

}  // namespace vexo
