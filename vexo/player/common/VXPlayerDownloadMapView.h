#pragma once
// The map of a downloading task's pieces over the seek slider's track: every downloaded piece ahead of the
// playback position is a thin translucent white line, runs of fully downloaded bytes one filled rectangle,
// and a complete file one solid band. The piece bit field comes from the engine facade into one
// process-wide buffer that every map reuses on each draw (main thread only).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
struct Notification;
}

namespace vexo {

// Posted when a download record is opened for playing; the object is a bool, true when the file is
// already complete.
inline constexpr const char* VXNN_CurrentFileDownLoadFinish = "VXNN_CurrentFileDownLoadFinish";

class VXPlayerDownloadMapView : public platform::View {
public:
    // Size of the shared buffer the bit information is read into.
    static constexpr std::uint32_t kBitInfoBufferSize = 2000000;
    // Where the piece count and the bit field lie in the record.
    static constexpr std::size_t kPieceCountOffset = 4;
    static constexpr std::size_t kBitFieldOffset = 23;
    // The facade's answer for a hash: fills the buffer, 0 on success.
    using BitInfoQuery = int (*)(const std::string& hash, std::uint8_t* buffer, std::uint32_t* length);

    // What one draw paints: filled bands and full-height hairlines at x.
    struct Shapes {
        std::vector<platform::Rect> bands;
        std::vector<double> lines;
    };

    static std::shared_ptr<VXPlayerDownloadMapView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerDownloadMapView>(frame);
    }
    ~VXPlayerDownloadMapView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& rect) override;

    const std::optional<std::string>& downloadRecordHash() const { return _downloadRecordHash; }
    // Does not redraw.
    void setDownloadRecordHash(std::optional<std::string> hash) { _downloadRecordHash = std::move(hash); }
    void updateWithSliderValue(float value);
    float sliderValue() const { return _sliderValue; }
    bool downloadFinished() const { return _bDownLoadFinished; }

    void fileDownLoadFinishBegin(const platform::Notification& notification);
    // The played task's finish marks the file complete; another task's finish, or a post without a hash,
    // clears the flag.
    void taskDownLoadFinish(const platform::Notification& notification);

    // The shapes of one record (the facade's buffer) on a map of that size.
    static Shapes shapesForBitInfo(const std::uint8_t* info, std::size_t length, platform::Size size,
                                   float sliderValue, bool finished);
    // The union of 1-point-wide full-height lines at the given x, as disjoint [left, right) spans:
    // painting the spans gives the picture of stroking every line in one path.
    static std::vector<std::pair<double, double>> lineSpans(std::vector<double> lines, double lineWidth = 1);
    // The shapes the last draw painted (nothing when it drew nothing).
    const Shapes& lastShapes() const { return _lastShapes; }

    // The facade call (the shared engine facade's unless a test puts another in its place).
    static void setBitInfoQuery(BitInfoQuery query);
    static void resetBitInfoQuery();
    // Asks the current facade call, and the one process-wide buffer it fills (main thread only); the
    // one-hand play ring draws its piece map from the same pair.
    static int queryBitInfo(const std::string& hash, std::uint8_t* buffer, std::uint32_t* length);
    static std::uint8_t* sharedBitInfoBuffer();

private:
    std::optional<std::string> _downloadRecordHash;
    float _sliderValue = 0;
    std::atomic<bool> _bDownLoadFinished{false};
    Shapes _lastShapes;
};

}  // namespace vexo
