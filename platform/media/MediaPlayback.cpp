/*
 * Plays one piece of media through a GStreamer playbin whose picture sink queues decoded samples
 * for the program instead of showing them. GStreamer's threads post work to the main run loop,
 * where State::tick pulls pictures, compares their times with a position derived from the Clock,
 * and calls the listener. Sound takes a separate path: the output unit's render callback pulls PCM
 * from the audio sink, sharing AudioFeed with the main thread under its mutex. State::open starts
 * prerolling and prerolled finishes loading; a play or seek asked for earlier is remembered until
 * then. Closing lets go of the output unit before the feed it reads from.
 */
#include "platform/media/MediaPlayback.h"

#include <cairo.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/base/Log.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/ui/Image.h"

namespace platform {
namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
// Two bytes per 16-bit sample times two channels, so 4 bytes hold one moment of sound.
constexpr std::size_t kBytesPerFrame = 2 * kChannels;
// How far the position may run past the last picture before it waits for decoding to catch up.
constexpr double kStallMargin = 0.25;
// The bit of playbin's "flags" property that turns subtitles on; open clears it.
constexpr int kPlayFlagText = 1 << 2;
// How long closing waits for a seek still in flight to settle.
constexpr GstClockTime kSeekSettleWait = 3 * GST_SECOND;

// Initialises GStreamer once per process. A failure text is kept, so later calls report the same
// failure without trying again; `error` may be null.
bool startGStreamer(std::string* error) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        GError* e = nullptr;
        if (!gst_init_check(nullptr, nullptr, &e)) {
            failure = e ? e->message : "GStreamer could not start";
            if (e) g_error_free(e);
        }
    });
    if (!failure.empty() && error) *error = failure;
    return failure.empty();
}

// The time of a decoded sample in the media's own time line; -1 when it has none.
double mediaTime(GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstClockTime pts = buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return -1;
    const GstSegment* segment = gst_sample_get_segment(sample);
    // Buffer timestamps count within a segment, so they are mapped to the media's own time: with a
    // segment that starts at 10 s and stands for time 0, a PTS of 12 s gives 2.0. A timestamp
    // outside the segment has no mapping and is used as it is.
    guint64 time = segment ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts) : pts;
    if (!GST_CLOCK_TIME_IS_VALID(time)) time = pts;
    return static_cast<double>(time) / GST_SECOND;
}

// Copies a decoded picture into a cairo surface, so the sample can be released while the image
// lives on. Returns null when the caps cannot be parsed, the buffer cannot be mapped or the
// surface cannot be made. The caps set in open guarantee four bytes per pixel.
std::shared_ptr<Image> imageOf(GstSample* sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return nullptr;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return nullptr;
    int width = GST_VIDEO_FRAME_WIDTH(&frame), height = GST_VIDEO_FRAME_HEIGHT(&frame);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    std::shared_ptr<Image> image;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        unsigned char* to = cairo_image_surface_get_data(surface);
        int toStride = cairo_image_surface_get_stride(surface);
        auto* from = static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        // The two strides may differ by padding, so rows are copied one at a time and only their
        // visible bytes.
        int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        // BGRx in memory is cairo's native-endian RGB24 on little-endian machines.
        for (int y = 0; y < height; ++y)
            std::memcpy(to + y * toStride, from + y * fromStride, static_cast<std::size_t>(width) * 4);
        cairo_surface_mark_dirty(surface);
        image = Image::fromSurface(surface);
    }
    cairo_surface_destroy(surface);
    gst_video_frame_unmap(&frame);
    return image;
}

// Sound: the output unit's thread pulls decoded PCM from the audio sink's queue.
struct AudioFeed {
    GstElement* sink = nullptr;  // owned reference
    std::mutex mutex;
    // The sample being played, owned here; `offset` is how many of its bytes have been used or
    // skipped.
    GstSample* current = nullptr;
    std::size_t offset = 0;
    double dropUntil = 0;  // after an accurate seek: sound before this time is skipped
    // Set on the output thread once the queue has run dry at the end of the stream, read by tick
    // on the main thread, and cleared by a seek.
    std::atomic<bool> drained{false};
    std::function<void()> onDrained;

    ~AudioFeed() {
        reset();
        if (sink) gst_object_unref(sink);
    }
    // Lets go of the sample in hand. While the output unit can run, the caller must hold the
    // mutex.
    void reset() {
        if (current) gst_sample_unref(current);
        current = nullptr;
        offset = 0;
    }

    // Fills the whole buffer asked for without waiting for the decoder: 512 frames want 2048
    // bytes, and whatever the queue cannot supply becomes silence. Runs on the output unit's
    // thread.
    static std::int32_t render(void* refCon, std::uint32_t*, const AudioTimeStamp*, std::uint32_t,
                               std::uint32_t frames, AudioBufferList* io) {
        auto* self = static_cast<AudioFeed*>(refCon);
        auto* out = static_cast<unsigned char*>(io->mBuffers[0].mData);
        std::size_t want = frames * kBytesPerFrame, got = 0;
        bool justDrained = false;
        {
            std::lock_guard lock(self->mutex);
            while (got < want) {
                if (!self->current) {
                    // A timeout of 0 returns at once when the queue is empty, so a slow decoder
                    // leaves a gap instead of blocking the output thread.
                    self->current = gst_app_sink_try_pull_sample(GST_APP_SINK(self->sink), 0);
                    self->offset = 0;
                    if (!self->current) {
                        // The exchange lets just the first callback after the end of the stream
                        // report it, though the unit may go on asking for sound.
                        if (gst_app_sink_is_eos(GST_APP_SINK(self->sink)) && !self->drained.exchange(true))
                            justDrained = true;
                        break;
                    }
                    double time = mediaTime(self->current);
                    // Skips the sound between the sample's start and the seek target. With a
                    // target of 10 s and a sample at 9.75 s, that is 11025 frames or 44100 bytes.
                    // Rounding to whole frames before multiplying keeps the channels aligned.
                    if (time >= 0 && time < self->dropUntil)
                        self->offset =
                            static_cast<std::size_t>((self->dropUntil - time) * kSampleRate) * kBytesPerFrame;
                }
                GstBuffer* buffer = gst_sample_get_buffer(self->current);
                gsize size = buffer ? gst_buffer_get_size(buffer) : 0;
                // Covers a sample that is used up, one that lies wholly before the seek target and
                // one without a buffer; in each case the loop goes on to the next.
                if (self->offset >= size) {
                    self->reset();
                    continue;
                }
                gsize n = std::min<gsize>(size - self->offset, want - got);
                gst_buffer_extract(buffer, self->offset, out + got, n);
                self->offset += n;
                got += n;
            }
        }
        std::memset(out + got, 0, want - got);
        // Called after the lock is released, so the callback does not run with the feed's mutex
        // held.
        if (justDrained && self->onDrained) self->onDrained();
        return kAudioNoErr;
    }
};

}  // namespace

// Shared ownership lets work posted from other threads hold weak pointers, which do nothing once
// the playback is gone. Apart from `wakePosted` and the feed, the state is changed on the main
// thread.
struct MediaPlayback::State : std::enable_shared_from_this<State> {
    Listener listener;
    std::string uri;
    GstElement* pipeline = nullptr;
    GstElement* videoSink = nullptr;  // owned reference
    GstElement* audioSink = nullptr;  // owned reference (the feed's sink, or a discarding sink)
    std::shared_ptr<AudioFeed> audio;
    std::unique_ptr<AudioOutputUnit> unit;
    MediaPlaybackInfo info;
    // `wantPlay` remembers a play asked for before loading is done, while `playing` means playback
    // has really started. A stall leaves `playing` set and just freezes the position.
    // `shownSinceSeek` is false until the first picture after loading or a seek is taken.
    bool loaded = false, failed = false, closed = false, wantPlay = false, playing = false, stalled = false,
         ended = false, shownSinceSeek = false, accurateSeek = true, seeked = false;
    // The position is `anchorPosition` plus the Clock time since `anchorClock`, so whatever stops
    // or restarts the time must set the anchor anew. A `pendingSeek` below zero means that none is
    // waiting.
    double anchorPosition = 0, anchorClock = 0, lastFrame = 0, pendingSeek = -1;
    // The next picture, already taken from the sink's queue but not yet due; owned here, with its
    // time in `pendingTime`.
    GstSample* pending = nullptr;
    double pendingTime = 0;
    std::uint64_t tickTimer = 0;
    std::atomic<bool> wakePosted{false};

    // Asks for a tick from any thread. A burst of samples posts one task, and the flag is cleared
    // before the tick runs, so a sample arriving during the tick still posts another.
    void wake() {
        if (wakePosted.exchange(true)) return;
        std::weak_ptr<State> weak = weak_from_this();
        RunLoop::main().post([weak] {
            if (auto self = weak.lock()) {
                self->wakePosted = false;
                self->tick();
            }
        });
    }

    // Builds the pipeline and starts loading. Returns false with a text in `error` when GStreamer
    // or a needed element is missing; the outcome of loading itself arrives later through handle.
    bool open(const std::string& address, std::string* error) {
        if (!startGStreamer(error)) return false;
        uri = mediaURIForAddress(address);
        pipeline = gst_element_factory_make("playbin", nullptr);
        videoSink = gst_element_factory_make("appsink", nullptr);
        if (!pipeline || !videoSink) {
            *error = "the media framework has no playbin/appsink elements";
            return false;
        }
        // New elements carry a floating reference; taking it here keeps the sink usable until
        // close, whatever playbin does with its own reference.
        gst_object_ref_sink(videoSink);
        GstCaps* videoCaps = gst_caps_from_string("video/x-raw,format=BGRx,pixel-aspect-ratio=1/1");
        // With "sync" off the sink does not pace pictures, as tick does that. With "drop" off a
        // full queue holds the decoder back instead of losing pictures; six pictures are 0.24 s at
        // 25 per second.
        g_object_set(videoSink, "caps", videoCaps, "sync", FALSE, "max-buffers", 6u, "drop", FALSE,
                     "enable-last-sample", FALSE, nullptr);
        gst_caps_unref(videoCaps);

        unit = AudioOutputUnit::create();
        if (unit) {
            AudioStreamBasicDescription f;
            f.mSampleRate = kSampleRate;
            f.mFormatID = kAudioFormatLinearPCM;
            f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
            f.mChannelsPerFrame = kChannels;
            f.mBitsPerChannel = 16;
            f.mBytesPerFrame = f.mBytesPerPacket = kBytesPerFrame;
            f.mFramesPerPacket = 1;
            audio = std::make_shared<AudioFeed>();
            if (unit->setStreamFormat(f) != kAudioNoErr ||
                unit->setRenderCallback(&AudioFeed::render, audio.get()) != kAudioNoErr ||
                unit->initialize() != kAudioNoErr) {
                // The unit goes first because it was given a raw pointer to the feed. With both
                // gone, the sound goes to a fakesink below.
                unit.reset();
                audio.reset();
            }
        }
        if (audio) {
            audioSink = gst_element_factory_make("appsink", nullptr);
            gst_object_ref_sink(audioSink);
            GstCaps* audioCaps = gst_caps_from_string(
                "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2");
            g_object_set(audioSink, "caps", audioCaps, "sync", FALSE, "max-buffers", 24u, "drop", FALSE,
                         "enable-last-sample", FALSE, nullptr);
            gst_caps_unref(audioCaps);
            // The feed holds its own reference, released in its destructor, so render has a valid
            // sink for as long as the feed lives.
            audio->sink = GST_ELEMENT(gst_object_ref(audioSink));
            // The feed belongs to this state and stores this callback, so a strong pointer here
            // would form a cycle and neither would be freed.
            std::weak_ptr<State> weak = weak_from_this();
            audio->onDrained = [weak] {
                RunLoop::main().post([weak] {
                    if (auto self = weak.lock()) self->tick();
                });
            };
        } else {
            // No output: the sound is decoded and dropped as fast as it comes.
            audioSink = gst_element_factory_make("fakesink", nullptr);
            gst_object_ref_sink(audioSink);
            g_object_set(audioSink, "sync", FALSE, nullptr);
        }

        // These run on GStreamer's streaming threads, so they do no more than ask for a tick. The
        // heap-allocated weak pointer passed as data is deleted by the notify function when the
        // callbacks are replaced or the sink goes away.
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink*, gpointer data) {
            if (auto self = static_cast<std::weak_ptr<State>*>(data)->lock()) self->wake();
            return GST_FLOW_OK;
        };
        callbacks.eos = [](GstAppSink*, gpointer data) {
            if (auto self = static_cast<std::weak_ptr<State>*>(data)->lock()) self->wake();
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, new std::weak_ptr<State>(weak_from_this()),
                                   [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });

        int flags = 0;
        // The current flags are read first so that only the subtitle bit changes and playbin's
        // other defaults stay.
        g_object_get(pipeline, "flags", &flags, nullptr);
        g_object_set(pipeline, "uri", uri.c_str(), "video-sink", videoSink, "audio-sink", audioSink, "flags",
                     flags & ~kPlayFlagText, nullptr);

        GstBus* bus = gst_element_get_bus(pipeline);
        // The handler runs on whichever thread posted the message. The four kinds that matter are
        // passed to the main loop, whose task shares ownership through `held`; other messages are
        // released on return. Nothing is left in the bus's queue, so nobody has to poll it.
        gst_bus_set_sync_handler(
            bus,
            [](GstBus*, GstMessage* message, gpointer data) {
                // A handler that drops a message owns it: every message holds its source, and one left
                // unreleased would keep the whole pipeline (its threads and connections) alive.
                std::shared_ptr<GstMessage> held(message, gst_message_unref);
                switch (GST_MESSAGE_TYPE(message)) {
                    case GST_MESSAGE_ERROR:
                    case GST_MESSAGE_EOS:
                    case GST_MESSAGE_ASYNC_DONE:
                    case GST_MESSAGE_DURATION_CHANGED: {
                        std::weak_ptr<State> weak = *static_cast<std::weak_ptr<State>*>(data);
                        RunLoop::main().post([weak, held] {
                            if (auto self = weak.lock()) self->handle(held.get());
                        });
                        break;
                    }
                    default:
                        break;
                }
                return GST_BUS_DROP;
            },
            new std::weak_ptr<State>(weak_from_this()),
            [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
        gst_object_unref(bus);

        if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_NO_PREROLL)
            gst_element_set_state(pipeline, GST_STATE_PLAYING);  // a live source has nothing to preroll
        return true;
    }

    // Acts on a bus message on the main thread. An end-of-stream message falls to the default case
    // and only triggers a tick, because queued pictures and sound may still have to play out.
    void handle(GstMessage* message) {
        if (closed || failed) return;
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gchar* debug = nullptr;
                gst_message_parse_error(message, &error, &debug);
                std::string text = error && error->message ? error->message : "the media cannot be played";
                log::warn("media {}: {}{}{}", uri, text, debug ? " - " : "", debug ? debug : "");
                if (error) g_error_free(error);
                g_free(debug);
                fail(text);
                break;
            }
            case GST_MESSAGE_ASYNC_DONE:
                // Flushing seeks also end in ASYNC_DONE, so only the first one counts as loading.
                if (!loaded) prerolled();
                break;
            case GST_MESSAGE_DURATION_CHANGED: {
                gint64 duration = 0;
                if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
                    info.duration = static_cast<double>(duration) / GST_SECOND;
                break;
            }
            default:
                tick();
                break;
        }
    }

    // Tells whether a stream reached this sink: its pad has caps only once a format has been
    // negotiated. A caller that passes `capsOut` owns the caps it receives.
    static bool linked(GstElement* sink, GstCaps** capsOut = nullptr) {
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
        if (pad) gst_object_unref(pad);
        bool has = caps != nullptr;
        if (capsOut)
            *capsOut = caps;
        else if (caps)
            gst_caps_unref(caps);
        return has;
    }

    // Completes loading: gathers the media's facts, applies a seek made in the meantime, reports
    // to the listener and starts playback if it was asked for.
    void prerolled() {
        gint64 duration = 0;
        if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
            info.duration = static_cast<double>(duration) / GST_SECOND;
        GstCaps* caps = nullptr;
        if (linked(videoSink, &caps)) {
            GstVideoInfo video;
            if (gst_video_info_from_caps(&video, caps)) {
                info.hasVideo = true;
                info.width = GST_VIDEO_INFO_WIDTH(&video);
                info.height = GST_VIDEO_INFO_HEIGHT(&video);
            }
            gst_caps_unref(caps);
        }
        info.hasAudio = linked(audioSink);
        if (!audio) info.hasAudio = false;  // dropped sound needs no draining
        // Checked apart from `info.hasAudio`, so that sound without an output unit still counts as
        // decodable and does not make loading fail.
        bool anyAudio = linked(audioSink);
        if (!info.hasVideo && !anyAudio) {
            fail("no picture or sound that can be decoded");
            return;
        }
        GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
        if (gst_element_query(pipeline, query)) {
            gboolean seekable = FALSE;
            gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
            info.seekable = seekable;
        }
        gst_query_unref(query);
        // Must be set before the waiting seek is applied, since seek would otherwise just store it
        // again. The target is now also clamped to the duration, if one was found.
        loaded = true;
        if (pendingSeek >= 0) {
            double to = pendingSeek;
            pendingSeek = -1;
            seek(to, true);
        }
        // The pipeline runs from here on even while playback is paused. The full queues hold
        // decoding back, and `playing` decides whether pictures and sound move on.
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        // The listener may destroy the playback, so this keeps the state alive until the checks
        // below have seen `closed`.
        auto keep = shared_from_this();
        if (listener.loaded) listener.loaded(info);
        if (closed || failed) return;
        if (wantPlay) startPlaying();
        tick();
    }

    // Reports a failure at most once, and not after closing. The pipeline is stopped here but its
    // references are kept for close to release.
    void fail(const std::string& text) {
        if (failed || closed) return;
        failed = true;
        playing = false;
        stopSound();
        if (pipeline) gst_element_set_state(pipeline, GST_STATE_NULL);
        auto keep = shared_from_this();
        if (listener.failed) listener.failed(text);
    }

    // With an anchor of 12.0 taken at clock 100.0, clock 101.5 gives 13.5, or 13.0 if the media is
    // 13 s long. While paused or stalled the anchor itself is the answer.
    double position() const {
        double t = anchorPosition;
        if (playing && !stalled) t += Clock::now() - anchorClock;
        if (info.duration > 0) t = std::min(t, info.duration);
        return std::max(0.0, t);
    }

    // Holds all the conditions for sound in one place, so callers may call it after any change of
    // state.
    void startSound() {
        if (unit && info.hasAudio && playing && !stalled && !unit->isRunning()) unit->start();
    }
    void stopSound() {
        if (unit && unit->isRunning()) unit->stop();
    }

    // Does nothing after the end has been reached; a seek clears `ended` and makes playing
    // possible again.
    void startPlaying() {
        if (playing || ended || failed) return;
        playing = true;
        anchorClock = Clock::now();
        startSound();
        tick();
    }

    void pausePlaying() {
        wantPlay = false;
        if (!playing) return;
        // Must come before `playing` is cleared, because position adds the elapsed time only while
        // playing.
        anchorPosition = position();
        playing = false;
        stopSound();
        cancelTick();
    }

    // Moves the position at once and lets decoding follow. Before loading the target is only
    // remembered. Whether playback was running stays as it was, and the first new picture is shown
    // even when paused.
    void seek(double seconds, bool accurate) {
        seconds = std::max(0.0, seconds);
        if (info.duration > 0) seconds = std::min(seconds, info.duration);
        anchorPosition = lastFrame = seconds;
        anchorClock = Clock::now();
        if (!loaded) {
            pendingSeek = seconds;
            return;
        }
        if (failed || closed) return;
        bool wasStalled = stalled;
        stalled = false;
        ended = false;
        shownSinceSeek = false;
        accurateSeek = accurate;
        stopSound();
        if (audio) {
            // The output thread uses the same sample and offset. Only accurate seeks skip sound up
            // to the target; the others play from wherever they land.
            std::lock_guard lock(audio->mutex);
            audio->reset();
            audio->dropUntil = accurate ? seconds : 0;
            audio->drained = false;
        }
        if (pending) gst_sample_unref(pending);
        pending = nullptr;
        // The flush empties the sinks' queues, so pictures from the old position are not shown. An
        // accurate seek decodes up to the target, the other kind stops at the key frame at or
        // before it.
        auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH |
                                               (accurate ? GST_SEEK_FLAG_ACCURATE
                                                         : GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE));
        if (gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, static_cast<gint64>(seconds * GST_SECOND)))
            seeked = true;
        else
            log::warn("media {}: the seek to {:.2f}s was refused", uri, seconds);
        startSound();
        if (wasStalled && listener.stalledChanged) listener.stalledChanged(false);
        // The stall listener just called may have closed the playback.
        if (!closed) tick();
    }

    void cancelTick() {
        if (tickTimer) RunLoop::main().cancel(tickTimer);
        tickTimer = 0;
    }

    // Moves playback on by one step: takes a picture, ends a stall, shows what is due, then
    // detects the end or a new stall, or sets a timer for the next step. It replaces any earlier
    // timer, so extra calls from wakes, seeks or drained sound do no harm.
    void tick() {
        cancelTick();
        if (!loaded || failed || closed) return;
        auto keep = shared_from_this();  // listeners may let go of the playback
        if (info.hasVideo && !pending) {
            pending = gst_app_sink_try_pull_sample(GST_APP_SINK(videoSink), 0);
            if (pending) pendingTime = mediaTime(pending);
        }
        if (stalled && pending) {
            // The position was frozen during the stall; restarting the clock here keeps the
            // waiting time from being counted as played.
            stalled = false;
            anchorClock = Clock::now();
            startSound();
            if (listener.stalledChanged) listener.stalledChanged(false);
            if (closed) return;
        }
        double now = position();
        GstSample* due = nullptr;
        double dueTime = 0;
        // At the end of the duration every picture left is due (streams may stamp a little past it).
        bool atEnd = info.duration > 0 && now >= info.duration;
        // Takes the pictures that are due and keeps the latest. At 1.00 s with 0.92, 0.96, 1.00
        // and 1.04 queued, the first two are dropped, 1.00 is shown and 1.04 stays pending. The
        // first picture after loading or a seek is taken whatever its time, even when paused.
        while (pending && ((!shownSinceSeek && !due) || (playing && (pendingTime <= now + 0.002 || atEnd)))) {
            if (due) gst_sample_unref(due);
            due = pending;
            dueTime = pendingTime;
            pending = gst_app_sink_try_pull_sample(GST_APP_SINK(videoSink), 0);
            if (pending) pendingTime = mediaTime(pending);
        }
        if (due) {
            if (!shownSinceSeek && !accurateSeek && dueTime >= 0) {
                // A key-frame seek goes on from the key frame it landed on.
                anchorPosition = dueTime;
                anchorClock = Clock::now();
            }
            shownSinceSeek = true;
            // Taking the larger value keeps a picture without a time (-1), or one just before the
            // seek target, from moving this back and causing a false stall.
            lastFrame = std::max(lastFrame, dueTime);
            auto image = imageOf(due);
            gst_sample_unref(due);
            if (image && listener.frame) listener.frame(image, dueTime);
            if (closed || failed) return;
            // The anchor may have moved above, and the listener may have taken time or changed the
            // playback.
            now = position();
        }
        // A picture still pending has to be shown first, so the end of the stream alone is not
        // enough. A kind of stream the media lacks counts as done.
        bool videoDone = !info.hasVideo || (!pending && gst_app_sink_is_eos(GST_APP_SINK(videoSink)));
        bool audioDone = !info.hasAudio || audio->drained;
        if (playing && videoDone && audioDone) {
            anchorPosition = info.duration > 0 ? info.duration : now;
            playing = false;
            wantPlay = false;
            ended = true;
            stopSound();
            if (listener.ended) listener.ended();
            return;
        }
        if (!playing) return;
        // After a last picture at 4.00 s the stall begins once the position passes 4.25 s with
        // nothing queued. If the picture stream has ended while sound goes on, `videoDone`
        // prevents it; media without pictures does not stall.
        if (info.hasVideo && !pending && !videoDone && !stalled && shownSinceSeek && now > lastFrame + kStallMargin) {
            anchorPosition = now;
            stalled = true;
            stopSound();
            if (listener.stalledChanged) listener.stalledChanged(true);
            return;  // the next decoded picture wakes the playback
        }
        // Waits until the next picture is due, within 1 to 100 ms: one at 5.04 s seen at 5.00 s
        // gives 40 ms. With no picture waiting it looks again after 20 ms.
        double delay = pending ? std::clamp(pendingTime - now, 0.001, 0.1) : 0.02;
        std::weak_ptr<State> weak = weak_from_this();
        tickTimer = RunLoop::main().postAfter(delay, [weak] {
            if (auto self = weak.lock()) {
                // The timer has fired, so its token is forgotten before tick tries to cancel it.
                self->tickTimer = 0;
                self->tick();
            }
        });
    }

    double bufferedUntil() const {
        if (!loaded || failed) return 0;
        if (uri.rfind("file:", 0) == 0) return info.duration;
        // What has been shown or played must have arrived, so this is the least possible answer;
        // the pipeline's buffering range can only raise it, and only when given in time units.
        double until = std::max(lastFrame, position());
        GstQuery* query = gst_query_new_buffering(GST_FORMAT_TIME);
        if (gst_element_query(pipeline, query)) {
            GstFormat format;
            gint64 start = 0, stop = 0;
            gst_query_parse_buffering_range(query, &format, &start, &stop, nullptr);
            if (format == GST_FORMAT_TIME && stop > 0) until = std::max(until, static_cast<double>(stop) / GST_SECOND);
        }
        gst_query_unref(query);
        return info.duration > 0 ? std::min(until, info.duration) : until;
    }

    // May be called more than once. `closed` is set first so that tasks already posted find
    // nothing to do, even if a caller further up the stack still holds the state.
    void close() {
        if (closed) return;
        closed = true;
        cancelTick();
        stopSound();
        // The unit holds a raw pointer to the feed, so it has to go before `audio` is released
        // below.
        unit.reset();
        if (pending) gst_sample_unref(pending);
        pending = nullptr;
        if (pipeline) {
            // A flushing seek restarts the HLS demuxer's downloads on its own threads; taking the pipeline
            // down before that restart has settled races the HTTP source's teardown of its connection and
            // crashes inside the HTTP library. Let the seek settle first (bounded, for a stuck network).
            // (Waiting returns at once when no state change is pending.)
            if (seeked) gst_element_get_state(pipeline, nullptr, nullptr, kSeekSettleWait);
            gst_element_set_state(pipeline, GST_STATE_NULL);
            GstBus* bus = gst_element_get_bus(pipeline);
            // Removing the handler also deletes the weak pointer that was allocated for it.
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            gst_object_unref(pipeline);
            pipeline = nullptr;
        }
        audio.reset();
        if (videoSink) gst_object_unref(videoSink);
        if (audioSink) gst_object_unref(audioSink);
        videoSink = audioSink = nullptr;
    }
};

// Returns an object even when opening fails. That failure is posted to the main loop, so the
// caller holds the playback before `failed` is called.
std::unique_ptr<MediaPlayback> MediaPlayback::create(const std::string& url, Listener listener) {
    auto state = std::make_shared<State>();
    state->listener = std::move(listener);
    std::string error;
    if (!state->open(url, &error)) {
        std::weak_ptr<State> weak = state;
        RunLoop::main().post([weak, error] {
            if (auto self = weak.lock()) self->fail(error);
        });
    }
    return std::unique_ptr<MediaPlayback>(new MediaPlayback(state));
}

MediaPlayback::~MediaPlayback() { _state->close(); }

void MediaPlayback::play() {
    _state->wantPlay = true;
    if (_state->loaded) _state->startPlaying();
}
void MediaPlayback::pause() { _state->pausePlaying(); }
// True also while a play asked for earlier waits for loading, and during a stall, since `playing`
// stays set then.
bool MediaPlayback::isPlaying() const { return _state->playing || (_state->wantPlay && !_state->loaded); }
bool MediaPlayback::isLoaded() const { return _state->loaded; }
bool MediaPlayback::isStalled() const { return _state->stalled; }
void MediaPlayback::seek(double seconds, bool accurate) { _state->seek(seconds, accurate); }
double MediaPlayback::position() const { return _state->position(); }
double MediaPlayback::bufferedUntil() const { return _state->bufferedUntil(); }

std::string mediaURIForAddress(const std::string& address) {
    if (address.find("://") != std::string::npos) return address;
    if (address.rfind("file:", 0) == 0) return "file://" + address.substr(5);
    std::string uri;
    if (startGStreamer(nullptr)) {
        GError* error = nullptr;
        gchar* made = gst_filename_to_uri(address.c_str(), &error);
        if (made) uri = made;
        g_free(made);
        if (error) g_error_free(error);
    }
    return uri.empty() ? "file://" + address : uri;
}

}  // namespace platform
