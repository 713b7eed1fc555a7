/*
 * Opens a media file with FFmpeg and turns one picture from its middle into an image.
 * initWithVideo() sets up demuxer, decoder and scaler; getFrameImageWithWidth() then seeks, steps
 * to a usable picture, converts it to RGB and scales it to the requested size. The order matters:
 * seekTime() discards the held picture, stepFrame() sets _hasPicture again, and currentImage()
 * returns null without it. The scaler and the _rgb buffer are rebuilt together whenever the output
 * size changes.
 */
#include "vexo/files/VideoFrameDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>

#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/ui/Image.h"
#include "playercore/libavformat/ZamDemuxer.h"
#include "vexo/uikit/UIImageAdditions.h"

namespace vexo {

namespace {

const platform::log::Logger kLog("vexo.frames");

// Whether the file starts like a zam file, which needs the component's own demuxer.
bool isZamFile(const std::string& path) {
    // A file that can't be opened counts as not being a zam file, which leaves the failure to the
    // normal open that follows.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t head[64] = {};
    // Files shorter than the buffer are fine: the check is given the number of bytes really read.
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return ios_vexo_player::IsZamData(head, n);
}

}  // namespace

std::unique_ptr<VideoFrameDecode> VideoFrameDecode::initWithVideo(const std::string& path) {
    if (path.empty()) return nullptr;
    // Owned from the start, so each early return below releases through the destructor whatever
    // has been set up so far.
    std::unique_ptr<VideoFrameDecode> self(new VideoFrameDecode());
    self->_moviePath = path;
    const AVInputFormat* format = isZamFile(path) ? ios_vexo_player::ZamInputFormat() : nullptr;
    if (avformat_open_input(&self->_formatCtx, path.c_str(), format, nullptr) != 0) {
        // FFmpeg has already freed the context when opening fails, so the destructor must not
        // close it again.
        self->_formatCtx = nullptr;
        return nullptr;
    }
    if (avformat_find_stream_info(self->_formatCtx, nullptr) < 0) return nullptr;
    // Takes the first video stream; further ones are ignored, and a file with audio alone ends in
    // null.
    for (unsigned i = 0; i < self->_formatCtx->nb_streams; ++i) {
        if (self->_formatCtx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            self->_videoStream = static_cast<int>(i);
            break;
        }
    }
    if (self->_videoStream < 0) return nullptr;
    const AVCodecParameters* parameters = self->_formatCtx->streams[self->_videoStream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return nullptr;
    self->_codecCtx = avcodec_alloc_context3(codec);
    if (!self->_codecCtx || avcodec_parameters_to_context(self->_codecCtx, parameters) < 0) return nullptr;
    if (avcodec_open2(self->_codecCtx, codec, nullptr) < 0) return nullptr;
    self->_frame = av_frame_alloc();
    self->_received = av_frame_alloc();
    self->_packet = av_packet_alloc();
    if (!self->_frame || !self->_received || !self->_packet) return nullptr;
    // The width is set directly and the height through its setter, so the scaler is built once
    // with both known. For 1920x1080 the height goes from 0 to 1080 and triggers the build; using
    // the width setter too would first run setupScaler() with a height of 0.
    self->_outputWidth = self->sourceWidth();
    self->setOutputHeight(self->sourceHeight());
    // Tries once more if the first build gave no scaler. The object is returned even if this
    // fails: duration, bit rate and resolution can still be read, while currentImage() gives null.
    if (!self->_scaler && self->_outputHeight != 0) self->setupScaler();
    return self;
}

VideoFrameDecode::~VideoFrameDecode() {
    // The pointers may still be null after a failed setup, which these FFmpeg calls accept.
    sws_freeContext(_scaler);
    av_packet_free(&_packet);
    av_frame_free(&_frame);
    av_frame_free(&_received);
    avcodec_free_context(&_codecCtx);
    if (_formatCtx) avformat_close_input(&_formatCtx);
}

void VideoFrameDecode::setOutputWidth(int width) {
    if (width == _outputWidth) return;
    _outputWidth = width;
    setupScaler();
}

void VideoFrameDecode::setOutputHeight(int height) {
    if (height == _outputHeight) return;
    _outputHeight = height;
    setupScaler();
}

int VideoFrameDecode::sourceWidth() const { return _codecCtx ? _codecCtx->width : 0; }
int VideoFrameDecode::sourceHeight() const { return _codecCtx ? _codecCtx->height : 0; }

std::optional<double> VideoFrameDecode::duration() const {
    if (!_formatCtx || _formatCtx->duration == AV_NOPTS_VALUE) return std::nullopt;
    // FFmpeg counts the container's duration in microseconds: 90500000 becomes 90.5, which
    // getDuration() returns as "90.500000".
    return static_cast<double>(_formatCtx->duration) / AV_TIME_BASE;
}

std::optional<std::string> VideoFrameDecode::getDuration() const {
    const auto seconds = duration();
    if (!seconds) return std::nullopt;
    return platform::stringWithFormat("%f", *seconds);
}

int VideoFrameDecode::getBitrate() const {
    return _codecCtx ? static_cast<int>(_codecCtx->bit_rate / 1024) : 0;
}

std::pair<int, int> VideoFrameDecode::getResolution() const { return {sourceWidth(), sourceHeight()}; }

std::string VideoFrameDecode::getResolutionStr() const {
    const auto [w, h] = getResolution();
    return platform::stringWithFormat("%dx%d", w, h);
}

void VideoFrameDecode::setupScaler() {
    ++_scalerBuilds;
    // The old scaler and buffer go first, so a size that can't be scaled leaves both empty.
    // currentImage() tests the scaler before it touches the buffer.
    sws_freeContext(_scaler);
    _scaler = nullptr;
    _rgb.clear();
    if (_outputWidth <= 0 || _outputHeight <= 0 || sourceWidth() <= 0 || sourceHeight() <= 0) {
        kLog.debug(
            "faild sws_getContext, pCodecCtx->width:{}, pCodecCtx->height:{}, outputWidth:{}, "
            "outputHeight:{}",
            sourceWidth(), sourceHeight(), _outputWidth, _outputHeight);
        return;
    }
    // Three bytes per pixel without row padding: 1920x1080 needs 6220800. Widening the first
    // factor keeps the product from overflowing an int.
    _rgb.assign(static_cast<std::size_t>(_outputWidth) * _outputHeight * 3, 0);
    _scaler = sws_getContext(sourceWidth(), sourceHeight(), _codecCtx->pix_fmt, _outputWidth, _outputHeight,
                             AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!_scaler)
        kLog.debug(
            "faild sws_getContext, pCodecCtx->width:{}, pCodecCtx->height:{}, outputWidth:{}, "
            "outputHeight:{}",
            sourceWidth(), sourceHeight(), _outputWidth, _outputHeight);
}

void VideoFrameDecode::seekTime(double seconds) {
    const AVRational base = _formatCtx->streams[_videoStream]->time_base;
    // Converts seconds to the stream's own ticks: 45 seconds at a time base of 1/90000 is 4050000.
    const auto target = static_cast<int64_t>(seconds * base.den / base.num);
    // Frame seeking to the target; the lower bound is open so the seek may settle on the key picture before
    // the target. Bounded at the target, a file with no key picture after the middle fails the seek, loses
    // the packets read while probing and leaves only predicted pictures the decoder cannot show.
    if (avformat_seek_file(_formatCtx, _videoStream, INT64_MIN, target, target, AVSEEK_FLAG_FRAME) < 0)
        kLog.error("failed 2 seek {}", _moviePath);
    // Drops what the decoder still holds from the old position. Clearing _hasPicture keeps
    // stepFrame() from accepting the picture left in _frame. Both happen after a failed seek too,
    // and reading goes on from where the demuxer stands.
    avcodec_flush_buffers(_codecCtx);
    _hasPicture = false;
}

bool VideoFrameDecode::stepFrame() {
    int counted = 0;
    while (av_read_frame(_formatCtx, _packet) >= 0) {
        // Packets of other streams are released and skipped before the counter, so the limit below
        // counts video packets.
        if (_packet->stream_index != _videoStream) {
            av_packet_unref(_packet);
            continue;
        }
        bool finished = false;
        if (avcodec_send_packet(_codecCtx, _packet) >= 0) {
            // The last picture the packet completed, if any (a failed receive empties the frame it is given).
            while (avcodec_receive_frame(_codecCtx, _received) >= 0) {
                // av_frame_move_ref() overwrites its target without releasing it, so the old
                // picture's buffers would leak without this.
                av_frame_unref(_frame);
                av_frame_move_ref(_frame, _received);
                finished = true;
                _hasPicture = true;
            }
        }
        av_packet_unref(_packet);
        kLog.debug("finished:{}, pFrame->key_frame:{}", finished ? 1 : 0, _frame->key_frame);
        if (finished) {
            const bool usable = _frame->pict_type == AV_PICTURE_TYPE_I ||
                                _frame->pict_type == AV_PICTURE_TYPE_NONE || _frame->key_frame;
            if (usable) return true;
        }
        // The count is 0 at the first video packet and 60 at the 61st. From there any held picture
        // will do, even a predicted one; if none has been decoded yet, reading continues until one
        // is or the file ends.
        if (counted >= 60 && _hasPicture) return true;
        ++counted;
    }
    return false;
}

void VideoFrameDecode::convertFrameToRGB() {
    uint8_t* planes[4] = {_rgb.data(), nullptr, nullptr, nullptr};
    // The row length matches the unpadded buffer that setupScaler() allocated, and currentImage()
    // relies on it when it indexes pixels by i * 3.
    int strides[4] = {_outputWidth * 3, 0, 0, 0};
    sws_scale(_scaler, _frame->data, _frame->linesize, 0, sourceHeight(), planes, strides);
}

std::shared_ptr<platform::Image> VideoFrameDecode::currentImage() {
    const auto seconds = duration();
    // A missing or zero duration also yields no image, even when a picture has been decoded.
    if (!_hasPicture || !_frame->data[0] || sourceWidth() == 0 || sourceHeight() == 0 || !seconds ||
        *seconds == 0 || !_scaler)
        return nullptr;
    kLog.debug("self.sourceWidth:{}, height:{}, outputWidth:{}, outputHeight:{}, duration:{}", sourceWidth(),
               sourceHeight(), _outputWidth, _outputHeight, static_cast<int>(*seconds));
    convertFrameToRGB();
    std::vector<unsigned char> rgba(static_cast<std::size_t>(_outputWidth) * _outputHeight * 4);
    // Adds an opaque alpha to each pixel: pixel 2 is read from bytes 6 to 8 and written to bytes 8
    // to 11.
    for (std::size_t i = 0, n = static_cast<std::size_t>(_outputWidth) * _outputHeight; i < n; ++i) {
        rgba[i * 4] = _rgb[i * 3];
        rgba[i * 4 + 1] = _rgb[i * 3 + 1];
        rgba[i * 4 + 2] = _rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    return UIImageAdditions::imageWithRGBA(rgba.data(), _outputWidth, _outputHeight);
}

std::shared_ptr<platform::Image> VideoFrameDecode::getFrameImageWithWidth(int width, int height,
                                                                          double time) {
    if (width < 1 || height < 1 || time < 0) return nullptr;
    const auto seconds = duration();
    if (!seconds || *seconds <= 0) return nullptr;
    // A 90-second file is sought to 45 seconds.
    seekTime(*seconds / 2);
    if (!stepFrame()) return nullptr;
    auto image = currentImage();
    if (!image) return nullptr;
    return UIImageAdditions::scaleWithSize(
        image.get(), platform::Size{static_cast<double>(width), static_cast<double>(height)}, true);
}

}  // namespace vexo
