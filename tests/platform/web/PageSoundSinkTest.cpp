// The audio sink a page's media plays through, found as the page engine's processes find it: GStreamer
// started with the environment the program sets picks the page sound sink for its automatic audio sink, and
// the sound reaching the OpenAL sink inside has mono spread to two equal channels at full level, while
// stereo and more channels come through unchanged. OpenAL plays to its null device here, so no sound server
// is needed.
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/PageSoundOutput.h"

using namespace platform;

namespace {

class PageSoundSinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // OpenAL reads its device list once, when first used; web processes started later by other tests
        // get the variable back as it was.
        if (const char* drivers = std::getenv("ALSOFT_DRIVERS")) savedDrivers = drivers;
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        found = usePageSoundSink();
        gst_init(nullptr, nullptr);
    }
    static void TearDownTestSuite() {
        if (savedDrivers)
            ::setenv("ALSOFT_DRIVERS", savedDrivers->c_str(), 1);
        else
            ::unsetenv("ALSOFT_DRIVERS");
    }

    // What reached the OpenAL sink: the channel count it was given and the first frame of samples.
    struct Heard {
        std::mutex mutex;
        int channels = 0;
        std::string format;
        std::vector<float> firstFrame;
    };

    static GstPadProbeReturn listen(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* heard = static_cast<Heard*>(data);
        std::lock_guard lock(heard->mutex);
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            gst_structure_get_int(s, "channels", &heard->channels);
            if (const char* format = gst_structure_get_string(s, "format")) heard->format = format;
        } else if (heard->firstFrame.empty() && heard->format == "F32LE") {
            std::vector<float> frame(static_cast<std::size_t>(heard->channels));
            gst_buffer_extract(GST_PAD_PROBE_INFO_BUFFER(info), 0, frame.data(),
                               frame.size() * sizeof(float));
            heard->firstFrame = frame;
        }
        return GST_PAD_PROBE_OK;
    }

    static inline std::optional<std::string> savedDrivers;
    static inline bool found = false;
};

TEST_F(PageSoundSinkTest, TheAutomaticAudioSinkPicksIt) {
    ASSERT_TRUE(found) << "no gstreamer-1.0/libgstpagesound.so above the test program";
    GstElement* automatic = gst_element_factory_make("autoaudiosink", nullptr);
    ASSERT_TRUE(automatic);
    gst_object_ref_sink(automatic);
    // The automatic sink hands its time offset to the sink it picked, which hands it to the OpenAL sink.
    const gint64 offset = 5 * GST_MSECOND;
    g_object_set(automatic, "ts-offset", offset, nullptr);
    ASSERT_EQ(gst_element_set_state(automatic, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    GstIterator* children = gst_bin_iterate_elements(GST_BIN(automatic));
    GValue child = G_VALUE_INIT;
    ASSERT_EQ(gst_iterator_next(children, &child), GST_ITERATOR_OK);
    GstElement* picked = GST_ELEMENT(g_value_get_object(&child));
    ASSERT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(picked)), kPageSoundSinkName);
    GstIterator* openal = gst_bin_iterate_all_by_element_factory_name(GST_BIN(picked), "openalsink");
    GValue output = G_VALUE_INIT;
    if (gst_iterator_next(openal, &output) == GST_ITERATOR_OK) {
        gint64 outputOffset = 0;
        g_object_get(g_value_get_object(&output), "ts-offset", &outputOffset, nullptr);
        EXPECT_EQ(outputOffset, offset);
        g_value_unset(&output);
    } else {
        ADD_FAILURE() << "no OpenAL sink in the picked sink";
    }
    gst_iterator_free(openal);
    g_value_unset(&child);
    gst_iterator_free(children);
    gst_element_set_state(automatic, GST_STATE_NULL);
    gst_object_unref(automatic);
}

TEST_F(PageSoundSinkTest, MonoReachesOpenALAsTwoEqualChannelsAndMoreChannelsAsTheyCame) {
    struct Case {
        const char* what;
        std::vector<float> frame;  // one frame of the sound played, a value per channel
        const char* mask;          // its channel positions, for more than one channel
        std::vector<float> reaching;
    } cases[] = {
        {"mono", {0.5f}, nullptr, {0.5f, 0.5f}},
        {"stereo, sides kept apart", {0.5f, -0.25f}, "0x3", {0.5f, -0.25f}},
        {"5.1, not mixed down",
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
         "0x3f",
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string description = "appsrc name=source format=time ! autoaudiosink name=out";
        GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
        ASSERT_TRUE(pipeline);
        std::string caps = "audio/x-raw, format=F32LE, layout=interleaved, rate=44100, channels=" +
                           std::to_string(c.frame.size()) +
                           (c.mask ? std::string(", channel-mask=(bitmask)") + c.mask : std::string());
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        GstCaps* sourceCaps = gst_caps_from_string(caps.c_str());
        g_object_set(source, "caps", sourceCaps, nullptr);
        gst_caps_unref(sourceCaps);

        ASSERT_EQ(gst_element_set_state(pipeline, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
        GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
        GstIterator* openal = gst_bin_iterate_all_by_element_factory_name(GST_BIN(out), "openalsink");
        GValue found = G_VALUE_INIT;
        ASSERT_EQ(gst_iterator_next(openal, &found), GST_ITERATOR_OK) << "the OpenAL sink plays the sound";
        Heard heard;
        GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(g_value_get_object(&found)), "sink");
        gst_pad_add_probe(
            pad,
            static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            listen, &heard, nullptr);
        gst_object_unref(pad);
        g_value_unset(&found);
        gst_iterator_free(openal);
        gst_object_unref(out);

        // A tenth of a second of the frame, then the end.
        const std::size_t frames = 4410;
        std::vector<float> samples;
        for (std::size_t i = 0; i < frames; ++i)
            samples.insert(samples.end(), c.frame.begin(), c.frame.end());
        GstBuffer* buffer = gst_buffer_new_memdup(samples.data(), samples.size() * sizeof(float));
        GST_BUFFER_PTS(buffer) = 0;
        GST_BUFFER_DURATION(buffer) = GST_SECOND / 10;
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source), buffer), GST_FLOW_OK);
        gst_app_src_end_of_stream(GST_APP_SRC(source));
        gst_object_unref(source);

        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* end = gst_bus_timed_pop_filtered(
            bus, 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        ASSERT_TRUE(end) << "the sound played to its end";
        EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
        gst_message_unref(end);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);

        std::lock_guard lock(heard.mutex);
        EXPECT_EQ(heard.channels, static_cast<int>(c.reaching.size()));
        ASSERT_EQ(heard.format, "F32LE");
        ASSERT_EQ(heard.firstFrame.size(), c.reaching.size());
        for (std::size_t i = 0; i < c.reaching.size(); ++i)
            EXPECT_FLOAT_EQ(heard.firstFrame[i], c.reaching[i]) << "channel " << i;
    }
}

// GStreamer programs that run without the plug-in's folder (a media player, a test tool) keep their record of
// plug-ins apart from the page engine's: they neither rewrite it nor have the next web process scan again.
TEST_F(PageSoundSinkTest, OtherGStreamerProgramsLeaveThePagesRecordOfPlugInsAlone) {
    ASSERT_TRUE(found);
    // The record the page engine's processes use: the one named in their environment, else GStreamer's
    // shared one.
    std::string registry;
    if (const char* named = std::getenv("GST_REGISTRY_1_0"))
        registry = named;
    else if (const char* plain = std::getenv("GST_REGISTRY"))
        registry = plain;
    else {
        struct utsname machine {};
        ::uname(&machine);
        registry = std::string(g_get_user_cache_dir()) + "/gstreamer-1.0/registry." + machine.machine + ".bin";
    }
    auto written = [&] {
        struct stat about {};
        if (::stat(registry.c_str(), &about) != 0) return std::string("missing");
        return std::to_string(about.st_mtim.tv_sec) + "." + std::to_string(about.st_mtim.tv_nsec) + "/" +
               std::to_string(about.st_size);
    };
    const std::string before = written();
    ASSERT_NE(before, "missing") << registry;
    // A GStreamer program of the user's, as it starts without the program's environment.
    ASSERT_EQ(std::system("env -u GST_PLUGIN_PATH -u GST_PLUGIN_PATH_1_0 -u GST_REGISTRY -u GST_REGISTRY_1_0 "
                          "-u GST_PLUGIN_FEATURE_RANK gst-inspect-1.0 coreelements > /dev/null 2>&1"),
              0);
    EXPECT_EQ(written(), before) << registry << " was written again";
}

}  // namespace
