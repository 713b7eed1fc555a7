#pragma once
// The camera: a capture session that delivers 32-bit BGRA frames at a frame rate on the Clock, read from
// the configured camera source (a folder of PNG/JPEG images, shown in name order, or a video file decoded
// with FFmpeg, looping at the end; tests and scripted runs) or else from the first Video4Linux capture
// device (through libv4l2, which converts the device's pixel format). Frames reach the delegate on the main thread; a frame
// that is due while the previous one still waits for the main thread is dropped ("late").
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Layer.h"

namespace platform {

inline constexpr const char* AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* AVCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* AVCaptureSessionPresetLow = "AVCaptureSessionPresetLow";
inline constexpr const char* AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
inline constexpr const char* AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";

// The user-defaults key naming the camera source (a folder or a video file). Without one the camera is the
// first Video4Linux capture device, if any.
inline constexpr const char* kCameraSourceDefaultsKey = "KesuCameraSource";

enum AVCaptureTorchMode { AVCaptureTorchModeOff = 0, AVCaptureTorchModeOn = 1, AVCaptureTorchModeAuto = 2 };

struct CaptureFrame {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<std::uint8_t> bgra;  // B, G, R, A per pixel, rows top first
    double presentationTime = 0;     // Clock seconds since the session started
    std::uint64_t index = 0;         // frame number since the session started
};

class CaptureSession;

class CaptureSessionDelegate {
public:
    virtual ~CaptureSessionDelegate() = default;
    virtual void captureOutputDidOutputSampleBuffer(CaptureSession& session, const CaptureFrame& frame) = 0;
    virtual void captureOutputDidDropSampleBuffer(CaptureSession&, std::uint64_t /*index*/) {}
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static std::shared_ptr<CaptureSession> create();
    ~CaptureSession();

    // A camera exists when a configured source exists or a Video4Linux capture device does.
    static bool hasCamera();
    // The configured source when set, else the first capture device; empty when there is neither.
    static std::string cameraSource();
    // The Video4Linux devices of the folder ("video" and a number) that capture video, in number order.
    static std::vector<std::string> videoCaptureDevices(const std::string& folder);
    // The folder searched for capture devices ("/dev" unless set).
    static std::string videoDeviceFolder();
    static void setVideoDeviceFolder(const std::string& folder);

    bool canSetSessionPreset(const std::string& preset) const;
    bool setSessionPreset(const std::string& preset);  // unknown presets are refused
    const std::string& sessionPreset() const { return _preset; }
    void frameSize(int& width, int& height) const;

    void setMinFrameDuration(double seconds);  // 1/30 s by default
    double minFrameDuration() const { return _frameDuration; }
    void setAlwaysDiscardsLateVideoFrames(bool discard) { _discardLate = discard; }
    void setSampleBufferDelegate(std::weak_ptr<CaptureSessionDelegate> delegate) {
        _delegate = std::move(delegate);
    }

    // False (with a reason) when there is no camera or its source holds no frame.
    bool startRunning(std::string* error = nullptr);
    void stopRunning();
    bool isRunning() const { return _running; }

    bool hasTorch() const { return hasCamera(); }
    bool setTorchMode(AVCaptureTorchMode mode);
    AVCaptureTorchMode torchMode() const { return _torch; }

    std::uint64_t deliveredFrames() const { return _delivered; }
    std::uint64_t droppedFrames() const { return _dropped; }
    // The last delivered frame (main thread).
    const CaptureFrame& lastFrame() const { return _last; }

private:
    CaptureSession() = default;
    struct Source;
    void run(double startClock, std::shared_ptr<Source> source);
    void deliver(std::shared_ptr<CaptureFrame> frame);

    std::string _preset = AVCaptureSessionPresetHigh;
    double _frameDuration = 1.0 / 30;
    std::atomic<bool> _discardLate{true};
    std::weak_ptr<CaptureSessionDelegate> _delegate;
    AVCaptureTorchMode _torch = AVCaptureTorchModeOff;
    std::atomic<bool> _running{false};
    std::atomic<bool> _inFlight{false};
    std::atomic<std::uint64_t> _delivered{0}, _dropped{0};
    std::thread _thread;
    struct LoopHandle;
    std::shared_ptr<LoopHandle> _loop;
    CaptureFrame _last;
    std::vector<std::weak_ptr<class CaptureVideoPreviewLayer>> _previews;
    friend class CaptureVideoPreviewLayer;
};

// Shows the session's last frame, filling the layer and keeping the aspect ratio (cropping), turned for the
// interface orientation it is shown in.
class CaptureVideoPreviewLayer : public Layer {
public:
    static std::shared_ptr<CaptureVideoPreviewLayer> create(std::shared_ptr<CaptureSession> session);
    std::shared_ptr<CaptureSession> session() const { return _session.lock(); }
    // The interface orientation (1 portrait, the default; 2 upside down; 3 landscape right; 4 landscape
    // left; anything else counts as 1): the camera's picture is turned a half turn for 2, a quarter turn
    // clockwise for 3 and anticlockwise for 4, so that it stays upright on the turned screen.
    int orientation() const { return _orientation; }
    void setOrientation(int orientation);
    // Called by the session on the main thread for every delivered frame.
    void showFrame(const CaptureFrame& frame);

private:
    std::weak_ptr<CaptureSession> _session;
    int _orientation = 1;
    friend class CaptureSession;
};

}  // namespace platform
