#pragma once
// Opens one local media file and answers what the media library shows of it: a thumbnail from the middle
// of the media, the duration, the bit rate and the resolution. One thread uses an instance from creation
// to release; it has nothing to do with playback.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform {
class Image;
}

namespace vexo {

class VideoFrameDecode {
public:
    // nullptr when the file cannot be opened or has no decodable video stream.
    static std::unique_ptr<VideoFrameDecode> initWithVideo(const std::string& path);
    ~VideoFrameDecode();
    VideoFrameDecode(const VideoFrameDecode&) = delete;
    VideoFrameDecode& operator=(const VideoFrameDecode&) = delete;

    int outputWidth() const { return _outputWidth; }
    int outputHeight() const { return _outputHeight; }
    void setOutputWidth(int width);
    void setOutputHeight(int height);
    int sourceWidth() const;
    int sourceHeight() const;
    // Seconds; none when the container states no duration.
    std::optional<double> duration() const;
    std::optional<std::string> getDuration() const;
    // Kibibits per second of the video stream.
    int getBitrate() const;
    std::pair<int, int> getResolution() const;
    std::string getResolutionStr() const;

    void seekTime(double seconds);
    // Reads to a key or intra picture, or to the 61st video packet; false at the end of the file.
    bool stepFrame();
    std::shared_ptr<platform::Image> currentImage();
    // The picture from the middle of the media fitted on black at width × height; nullptr when there is
    // none. `time` is only checked.
    std::shared_ptr<platform::Image> getFrameImageWithWidth(int width, int height, double time);

    // How many times the scaler was built (tests).
    int scalerBuilds() const { return _scalerBuilds; }

private:
    VideoFrameDecode() = default;
    void setupScaler();
    void convertFrameToRGB();

    std::string _moviePath;
    AVFormatContext* _formatCtx = nullptr;
    int _videoStream = -1;
    AVCodecContext* _codecCtx = nullptr;
    AVFrame* _frame = nullptr;
    AVFrame* _received = nullptr;
    AVPacket* _packet = nullptr;
    SwsContext* _scaler = nullptr;
    std::vector<unsigned char> _rgb;  // packed RGB24, outputWidth × outputHeight
    int _outputWidth = 0;
    int _outputHeight = 0;
    int _scalerBuilds = 0;
    bool _hasPicture = false;
};

}  // namespace vexo
