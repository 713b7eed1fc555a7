// The audio sink a page's media plays through: the OpenAL sink behind an audio converter that turns
// one-channel sound into two equal channels. OpenAL places a one-channel source in the middle of a stereo
// output at about 0.6 of its level, so a mono clip in a page played 4.5 dB quieter than the clip itself;
// two equal channels play at the clip's own level. Sound of two or more channels passes through untouched
// (no channel is moved or mixed down). Built as a GStreamer plug-in module: pages play media in the page
// engine's own processes, which find it on the plug-in path the program gives them (PageSoundOutput).
#include <gst/gst.h>

#include <initializer_list>

#define PACKAGE "kesu-browser"

namespace {

struct PageSoundSink {
    GstBin parent;
    // The OpenAL sink inside (owned by the bin); null when the converter or the OpenAL sink could not be
    // made: the sink then refuses to start, so that the automatic sink takes the next one.
    GstElement* output;
};

struct PageSoundSinkClass {
    GstBinClass parent;
};

// The automatic audio sink sets every sink's time offset; the OpenAL sink inside takes it.
enum { kPropertyTimeOffset = 1 };

GType page_sound_sink_get_type();
G_DEFINE_TYPE(PageSoundSink, page_sound_sink, GST_TYPE_BIN)

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

GstElement* made(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (element) gst_object_ref_sink(element);
    return element;
}

void page_sound_sink_init(PageSoundSink* self) {
    GstElement* convert = made("audioconvert");
    GstElement* channels = made("capsfilter");
    GstElement* output = made("openalsink");
    GstPad* target = nullptr;
    if (convert && channels && output) {
        // At least two channels: mono is spread to both, more channels are kept as they come.
        GstCaps* caps = gst_caps_from_string("audio/x-raw, channels=(int)[ 2, 2147483647 ]");
        g_object_set(channels, "caps", caps, nullptr);
        gst_caps_unref(caps);
        gst_bin_add_many(GST_BIN(self), convert, channels, output, nullptr);
        if (gst_element_link_many(convert, channels, output, nullptr))
            target = gst_element_get_static_pad(convert, "sink");
    }
    for (GstElement* element : {convert, channels, output})
        if (element) gst_object_unref(element);
    GstPadTemplate* pads = gst_static_pad_template_get(&sinkTemplate);
    GstPad* ghost = target ? gst_ghost_pad_new_from_template("sink", target, pads)
                           : gst_ghost_pad_new_no_target_from_template("sink", pads);
    gst_object_unref(pads);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
    if (target) gst_object_unref(target);
    self->output = target ? output : nullptr;
}

PageSoundSink* pageSoundSink(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, page_sound_sink_get_type(), PageSoundSink);
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    if (id != kPropertyTimeOffset) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    if (GstElement* output = pageSoundSink(object)->output)
        g_object_set_property(G_OBJECT(output), "ts-offset", value);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    if (id != kPropertyTimeOffset) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    if (GstElement* output = pageSoundSink(object)->output)
        g_object_get_property(G_OBJECT(output), "ts-offset", value);
    else
        g_value_set_int64(value, 0);
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !pageSoundSink(element)->output) {
        GST_ELEMENT_ERROR(element, CORE, MISSING_PLUGIN,
                          ("The page sound sink needs GStreamer's audioconvert and openalsink elements."),
                          (nullptr));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(page_sound_sink_parent_class)->change_state(element, transition);
}

void page_sound_sink_class_init(PageSoundSinkClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    g_object_class_install_property(
        object, kPropertyTimeOffset,
        g_param_spec_int64("ts-offset", "Time offset", "Offset in nanoseconds added to the sound's times",
                           G_MININT64, G_MAXINT64, 0,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = changeState;
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_set_static_metadata(element, "Page sound sink", "Sink/Audio",
                                          "Plays sound through OpenAL, mono as two equal channels",
                                          "kesu-browser");
}

// The automatic sink picks the sink through the ranks the program sets for the page engine; on its own the
// sink ranks as the OpenAL sink does.
gboolean registerPageSoundSink(GstPlugin* plugin) {
    return gst_element_register(plugin, "pagesoundsink", GST_RANK_SECONDARY, page_sound_sink_get_type());
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, pagesound, "The page engine's audio sink",
                  registerPageSoundSink, "1.0", GST_LICENSE_UNKNOWN, "kesu-browser", "kesu-browser")
