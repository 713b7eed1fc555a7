/*
 * Turns pictures from a Video4Linux device, an image folder or a video file into BGRA frames at a
 * fixed rate. startRunning opens the Source on the caller's thread and starts a camera thread,
 * whose run loop computes when each frame is due, pulls it from the Source and posts it to the
 * main run loop. There deliver keeps it as the last frame, hands it to the preview layers and then
 * to the delegate. _running ends the thread and _inFlight tells it that a posted frame still
 * waits; LoopHandle lets stopRunning wake the thread's loop before joining it.
 */
#include "platform/device/CaptureSession.h"

#include <cairo.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"

namespace platform {
namespace {

// The one list of valid presets: canSetSessionPreset accepts exactly these keys, and frameSize
// looks sizes up here.
const std::map<std::string, std::pair<int, int>>& presets() {
    static const std::map<std::string, std::pair<int, int>> sizes = {
        {AVCaptureSessionPresetHigh, {1280, 720}},     {AVCaptureSessionPresetMedium, {480, 360}},
        {AVCaptureSessionPresetLow, {192, 144}},       {AVCaptureSessionPreset640x480, {640, 480}},
        {AVCaptureSessionPreset1280x720, {1280, 720}},
    };
    return sizes;
}

// Reached through Singletons, so setVideoDeviceFolder changes where the next cameraSource call
// searches.
struct DeviceFolder {
    std::string path = "/dev";
};

// The number after "video" in a device name, or -1 for any other name.
int videoDeviceNumber(const std::string& name) {
    // A bare "video" has no number, and without this test it would pass as device 0.
    if (name.rfind("video", 0) != 0 || name.size() == 5) return -1;
    int number = 0;
    for (std::size_t i = 5; i < name.size(); ++i) {
        // The limit is tested before multiplying, so number can reach 1000009 at most and a long
        // run of digits cannot overflow an int.
        if (name[i] < '0' || name[i] > '9' || number > 100000) return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Whether the character device at the path captures video (metadata and output nodes do not).
bool capturesVideo(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    // O_NONBLOCK keeps a probe from waiting on the device.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability caps{};
    bool capture = false;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
        // capabilities covers the whole physical device, device_caps just this node. Without the
        // choice, a camera's metadata node would pass as a capture node.
        std::uint32_t node = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        capture = (node & V4L2_CAP_VIDEO_CAPTURE) && (node & (V4L2_CAP_STREAMING | V4L2_CAP_READWRITE));
    }
    ::close(fd);
    return capture;
}

bool isCharacterDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace

// Produces frames of one size from the camera source, in order, looping.
struct CaptureSession::Source {
    int width = 0, height = 0;
    // Image folder.
    std::vector<std::string> images;
    // Counts up without wrapping; next() takes it modulo the number of images, which makes the
    // folder loop.
    std::size_t nextImage = 0;
    // Video file.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Shared by the device and video paths, and rebuilt only when the picture size or format
    // changes.
    SwsContext* scaler = nullptr;
    AVFrame* decoded = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    // Video4Linux device (libv4l2 hands out BGR24 whatever the device's own format).
    int device = -1;
    int deviceWidth = 0, deviceHeight = 0, deviceBytesPerRow = 0;
    std::vector<std::uint8_t> deviceFrame;

    // Also cleans up after an open that failed halfway: the libav free calls accept null, and
    // device and format are tested first.
    ~Source() {
        if (device >= 0) v4l2_close(device);
        sws_freeContext(scaler);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) avformat_close_input(&format);
    }

    bool openDevice(const std::string& path, std::string* error) {
        device = v4l2_open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (device < 0) {
            if (error) *error = "cannot open the camera " + path;
            return false;
        }
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<std::uint32_t>(width);
        format.fmt.pix.height = static_cast<std::uint32_t>(height);
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may pick another size; the frames are scaled to the session's.
        if (v4l2_ioctl(device, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 ||
            format.fmt.pix.width == 0 || format.fmt.pix.height == 0) {
            if (error) *error = "the camera " + path + " offers no picture format we read";
            return false;
        }
        deviceWidth = static_cast<int>(format.fmt.pix.width);
        deviceHeight = static_cast<int>(format.fmt.pix.height);
        // Rows may be padded, so the driver's stride counts, but never less than three bytes a
        // pixel: 640 pixels need at least 1920.
        deviceBytesPerRow = std::max(static_cast<int>(format.fmt.pix.bytesperline), deviceWidth * 3);
        deviceFrame.resize(static_cast<std::size_t>(deviceBytesPerRow) * deviceHeight);
        return true;
    }

    // Reads the device's next picture, waiting at most a second for it.
    bool nextDevicePicture(CaptureFrame& frame) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(device, &readable);
        timeval wait{1, 0};
        // Without the limit a silent device would hold the camera thread here, and stopRunning
        // would wait in join for as long.
        if (::select(device + 1, &readable, nullptr, nullptr, &wait) <= 0) return false;
        ssize_t got = v4l2_read(device, deviceFrame.data(), deviceFrame.size());
        if (got <= 0) return false;
        // Returns the same context while sizes and formats match; otherwise it frees the old one,
        // so the result must replace scaler even when null.
        scaler = sws_getCachedContext(scaler, deviceWidth, deviceHeight, AV_PIX_FMT_BGR24, width, height,
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        const std::uint8_t* in[1] = {deviceFrame.data()};
        int inStrides[1] = {deviceBytesPerRow};
        std::uint8_t* out[1] = {frame.bgra.data()};
        int outStrides[1] = {frame.bytesPerRow};
        sws_scale(scaler, in, inStrides, 0, deviceHeight, out, outStrides);
        return true;
    }

    // Tries the path as a character device, then as a folder, then as a file for libavformat. On
    // false the Source is left partly open for its destructor.
    bool open(const std::string& path, std::string* error) {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (isCharacterDevice(path)) return openDevice(path, error);
        if (fs::is_directory(path, ec)) {
            for (auto& entry : fs::directory_iterator(path, ec)) {
                std::string ext = asciiLower(entry.path().extension().string());
                if (entry.is_regular_file() && (ext == ".png" || ext == ".jpg" || ext == ".jpeg"))
                    images.push_back(entry.path().string());
            }
            // Directory order is unspecified, so sorting fixes the playing order. It compares
            // text: "img10.png" comes before "img2.png".
            std::sort(images.begin(), images.end());
            if (images.empty()) {
                if (error) *error = "no PNG or JPEG image in " + path;
                return false;
            }
            return true;
        }
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            if (error) *error = "cannot open " + path;
            return false;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) {
            if (error) *error = "no video in " + path;
            return false;
        }
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        if (avcodec_open2(codec, decoder, nullptr) < 0) {
            if (error) *error = "cannot decode the video in " + path;
            return false;
        }
        decoded = av_frame_alloc();
        packet = av_packet_alloc();
        return true;
    }

    // Decodes the next picture of the video, rewinding once at the end.
    bool nextPicture() {
        // The count stops a video that yields no picture at all: the second end of stream within
        // one call leaves the loop.
        for (int rewinds = 0; rewinds < 2;) {
            int status = avcodec_receive_frame(codec, decoded);
            if (status == 0) return true;
            if (status == AVERROR_EOF) {
                // Once drained, a decoder takes no more packets until it is flushed, so the seek
                // alone would not restart it.
                av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(codec);
                ++rewinds;
                continue;
            }
            int read = av_read_frame(format, packet);
            if (read < 0) {
                // Reached at the end of the file and on a read error alike. The null packet makes
                // the decoder give out the pictures it still holds, then AVERROR_EOF.
                avcodec_send_packet(codec, nullptr);  // drain
                continue;
            }
            // Packets of other streams, such as sound, are skipped, but each packet must be
            // released.
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        return false;
    }

    // Fills frame with the next picture stretched to width by height, without keeping proportions.
    // On false the frame holds no usable picture.
    bool next(CaptureFrame& frame) {
        frame.width = width;
        frame.height = height;
        // Four bytes a pixel without padding: 480 by 360 gives rows of 1920 bytes and 691200 bytes
        // in all.
        frame.bytesPerRow = width * 4;
        frame.bgra.assign(static_cast<std::size_t>(frame.bytesPerRow) * height, 0);
        if (!images.empty()) {
            // The counter moves on even when the image fails to load, so one bad file costs one
            // frame and not the whole loop.
            auto image = Image::imageWithContentsOfFile(images[nextImage++ % images.size()]);
            if (!image || !image->surface()) return false;
            // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines: BGRA.
            cairo_surface_t* target = cairo_image_surface_create_for_data(
                frame.bgra.data(), CAIRO_FORMAT_ARGB32, width, height, frame.bytesPerRow);
            cairo_t* cr = cairo_create(target);
            // Painted black first, so that transparent parts of a PNG come out black and opaque.
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            // The axes scale separately: a 1280x720 image in a 640x480 session is scaled by 0.5
            // across and 0.667 down.
            cairo_scale(cr, static_cast<double>(width) / image->pixelWidth(),
                        static_cast<double>(height) / image->pixelHeight());
            cairo_set_source_surface(cr, image->surface(), 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(target);
            return true;
        }
        if (device >= 0) return nextDevicePicture(frame);
        if (!nextPicture()) return false;
        scaler = sws_getCachedContext(scaler, decoded->width, decoded->height,
                                      static_cast<AVPixelFormat>(decoded->format), width, height,
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        std::uint8_t* planes[1] = {frame.bgra.data()};
        int strides[1] = {frame.bytesPerRow};
        sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
        av_frame_unref(decoded);
        return true;
    }
};

// Where the camera thread publishes its run loop. The pointer is set and cleared under the mutex,
// so stopRunning cannot wake a loop that is already gone.
struct CaptureSession::LoopHandle {
    std::mutex mutex;
    RunLoop* loop = nullptr;
};

// A session must be owned by a shared_ptr, because run() takes weak_from_this() for the closures
// it posts.
std::shared_ptr<CaptureSession> CaptureSession::create() {
    return std::shared_ptr<CaptureSession>(new CaptureSession());
}

// The camera thread uses this session through a plain pointer, so it must be joined before the
// members go away.
CaptureSession::~CaptureSession() { stopRunning(); }

// A configured source wins even if it does not exist; hasCamera then says no, and no device is
// tried in its place. An empty result means no camera.
std::string CaptureSession::cameraSource() {
    std::string configured =
        UserDefaults::standardUserDefaults()->stringForKey(kCameraSourceDefaultsKey).value_or("");
    if (!configured.empty()) return configured;
    auto devices = videoCaptureDevices(videoDeviceFolder());
    return devices.empty() ? std::string() : devices.front();
}

bool CaptureSession::hasCamera() {
    std::string source = cameraSource();
    std::error_code ec;
    return !source.empty() && std::filesystem::exists(source, ec);
}

// Sorted by number and not by name, so video2 comes before video10. A folder that cannot be read
// gives an empty list.
std::vector<std::string> CaptureSession::videoCaptureDevices(const std::string& folder) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        int number = videoDeviceNumber(it->path().filename().string());
        if (number >= 0 && capturesVideo(it->path().string())) found.emplace_back(number, it->path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> devices;
    for (auto& entry : found) devices.push_back(entry.second);
    return devices;
}

std::string CaptureSession::videoDeviceFolder() { return Singletons::get<DeviceFolder>()->path; }

void CaptureSession::setVideoDeviceFolder(const std::string& folder) { Singletons::get<DeviceFolder>()->path = folder; }

bool CaptureSession::canSetSessionPreset(const std::string& preset) const {
    return presets().count(preset) > 0;
}

// An unknown name leaves the old preset in place, which matters because frameSize uses at(), and
// that throws for a missing key. A running session keeps its size until the next start.
bool CaptureSession::setSessionPreset(const std::string& preset) {
    if (!canSetSessionPreset(preset)) return false;
    _preset = preset;
    return true;
}

void CaptureSession::frameSize(int& width, int& height) const {
    auto size = presets().at(_preset);
    width = size.first;
    height = size.second;
}

void CaptureSession::setMinFrameDuration(double seconds) {
    // Values outside the range, NaN included, are ignored. Zero must not get in: every frame would
    // be due at once and the loop in run() would not end. run() reads the value once, so a change
    // counts from the next start.
    if (seconds > 0 && seconds <= 10) _frameDuration = seconds;
}

// Stopping a running session sets the mode back to off, so it has to be chosen again after a
// restart.
bool CaptureSession::setTorchMode(AVCaptureTorchMode mode) {
    if (!hasTorch()) return false;
    _torch = mode;
    return true;
}

// Starting a running session succeeds and changes nothing. The source is opened before the thread
// exists, so that a failure can be returned to the caller.
bool CaptureSession::startRunning(std::string* error) {
    if (_running) return true;
    if (!hasCamera()) {
        if (error) *error = "no camera";
        return false;
    }
    auto source = std::make_shared<Source>();
    frameSize(source->width, source->height);
    if (!source->open(cameraSource(), error)) return false;
    // Both the handle and _running must be set before the thread starts: run() locks the handle at
    // once and leaves as soon as _running is false.
    _loop = std::make_shared<LoopHandle>();
    _running = true;
    _inFlight = false;
    double start = Clock::now();
    _thread = std::thread([this, start, source] { run(start, source); });
    return true;
}

void CaptureSession::stopRunning() {
    // exchange lets just one caller go on to wake and join; a second call, or a stop before any
    // start, returns here.
    if (!_running.exchange(false)) return;
    {
        std::lock_guard l(_loop->mutex);
        // The loop is still null if the thread has not got that far; it then finds _running false
        // before it first waits.
        if (_loop->loop) _loop->loop->wake();
    }
    if (_thread.joinable()) _thread.join();
    _torch = AVCaptureTorchModeOff;
}

// Body of the camera thread. Frames are timed from start and not from the previous tick, so delays
// do not add up.
void CaptureSession::run(double start, std::shared_ptr<Source> source) {
    Thread::setCurrentName("camera");
    RunLoop& loop = RunLoop::current();
    {
        std::lock_guard l(_loop->mutex);
        _loop->loop = &loop;
    }
    // Weak, so that closures waiting on the main loop do not keep a released session alive.
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    std::uint64_t index = 0;
    const double period = _frameDuration;
    // Frame n is due one period after frame n - 1, the first one period after the start.
    std::function<void()> tick = [&] {
        double now = Clock::now();
        // Catches up after a delay: with a period of 0.04 and now at start + 0.13, frames 0, 1 and
        // 2 are due (0.04, 0.08, 0.12) and frame 3 waits until 0.16.
        while (_running && start + static_cast<double>(index + 1) * period <= now) {
            // The number is used up whatever happens next, so dropped and failed frames show as
            // gaps in the index.
            std::uint64_t n = index++;
            // The main thread has not taken the last frame yet. A drop does not touch the source,
            // so its next picture is not lost but goes to a later frame.
            if (_discardLate && _inFlight) {
                ++_dropped;
                RunLoop::main().post([weak, n] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (auto d = self->_delegate.lock()) d->captureOutputDidDropSampleBuffer(*self, n);
                });
                continue;
            }
            auto frame = std::make_shared<CaptureFrame>();
            // Not counted as dropped, and the delegate is not told.
            if (!source->next(*frame)) {
                log::warn("camera: the source gave no frame");
                continue;
            }
            frame->index = n;
            frame->presentationTime = static_cast<double>(n + 1) * period;
            // Set before posting: deliver could otherwise clear it first, and it would then stay
            // true and have later frames dropped for nothing.
            _inFlight = true;
            RunLoop::main().post([weak, frame] {
                if (auto self = weak.lock()) self->deliver(frame);
            });
        }
        // Queues a copy of tick for the next due time; without it the frames would end here.
        if (_running) loop.postAt(start + static_cast<double>(index + 1) * period, tick);
    };
    loop.post(tick);
    while (_running) loop.runUntil([this] { return !_running; }, 3600);
    // A queued tick refers to this function's local variables, so it must be gone before they are.
    loop.clear();
    std::lock_guard l(_loop->mutex);
    _loop->loop = nullptr;
}

// Runs on the main run loop. _inFlight is cleared first, even for a frame that arrives after a
// stop and is thrown away.
void CaptureSession::deliver(std::shared_ptr<CaptureFrame> frame) {
    _inFlight = false;
    if (!_running) return;
    // Previews and delegate get a reference to this copy, which the next delivery overwrites;
    // whoever needs the picture longer must copy it.
    _last = *frame;
    ++_delivered;
    for (auto& weak : _previews)
        if (auto preview = weak.lock()) preview->showFrame(_last);
    if (auto d = _delegate.lock()) d->captureOutputDidOutputSampleBuffer(*this, _last);
}

// The session holds its layers weakly, so registering one does not keep it alive. A null session
// gives a layer that receives no frames.
std::shared_ptr<CaptureVideoPreviewLayer> CaptureVideoPreviewLayer::create(
    std::shared_ptr<CaptureSession> session) {
    auto layer = std::make_shared<CaptureVideoPreviewLayer>();
    layer->_session = session;
    layer->setContentsGravity(ContentsGravity::ResizeAspectFill);
    if (session) session->_previews.push_back(layer);
    return layer;
}

void CaptureVideoPreviewLayer::setOrientation(int orientation) {
    // Anything outside 1 to 4 becomes 1, the unturned picture, so showFrame has only four cases.
    _orientation = orientation >= 1 && orientation <= 4 ? orientation : 1;
}

void CaptureVideoPreviewLayer::showFrame(const CaptureFrame& frame) {
    // A quarter turn swaps the sides: 1280x720 becomes 720x1280.
    const bool quarter = _orientation == 3 || _orientation == 4;
    const int width = quarter ? frame.height : frame.width;
    const int height = quarter ? frame.width : frame.height;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* out = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length of its own surface, so rows are stepped by this and not by
    // width times 4.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* in = frame.bgra.data() + static_cast<std::size_t>(y) * frame.bytesPerRow;
        for (int x = 0; x < frame.width; ++x) {
            // Where the camera's pixel (x, y) lands in the turned picture.
            int tx = x, ty = y;
            // Half a turn: in a 1280x720 frame, pixel (0, 0) goes to (1279, 719).
            if (_orientation == 2) {
                tx = frame.width - 1 - x;
                ty = frame.height - 1 - y;
            } else if (_orientation == 3) {
                // A quarter turn clockwise: (0, 0) goes to (719, 0), the top right corner, and the
                // camera's top row becomes the right column.
                tx = frame.height - 1 - y;
                ty = x;
            } else if (_orientation == 4) {
                // A quarter turn the other way: (0, 0) goes to (0, 1279), the bottom left corner.
                tx = y;
                ty = frame.width - 1 - x;
            }
            std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(ty) * stride + tx * 4;
            pixel[0] = in[x * 4 + 0];
            pixel[1] = in[x * 4 + 1];
            pixel[2] = in[x * 4 + 2];
            pixel[3] = 255;  // camera pictures are opaque
        }
    }
    // Cairo must be told that the pixels were written directly, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(surface);
    setContents(Image::fromSurface(surface));
    cairo_surface_destroy(surface);
}

}  // namespace platform
