/*
 * Maps requested font names to families by matching substrings, and takes metrics from the face's
 * own tables. unitMetrics() keeps them per family, weight and slant as fractions of the point
 * size; each Font scales them on first use and keeps the result in metrics_, which its copies
 * share. unitMetrics() holds the pango mutex while loadUnitMetrics() takes it again, so that lock
 * has to be re-entrant.
 */
#include "platform/ui/Font.h"
#include "platform/base/AsciiText.h"

#include <hb-ot.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/ui/PangoSupport.h"

namespace platform {

struct Font::Metrics {
    double ascender = 0, descender = 0, leading = 0, xHeight = 0, capHeight = 0;
};

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Metrics of a face at 1 point, read from its tables in design units.
struct UnitMetrics {
    // Fallback proportions: they stand when the face cannot be loaded, and singly for a metric its
    // tables lack.
    double ascender = 0.9, descender = -0.2, lineGap = 0, xHeight = 0.5, capHeight = 0.7;
};

UnitMetrics loadUnitMetrics(const Font& font) {
    pango_support::Lock pangoLock(pango_support::mutex());
    UnitMetrics m;
    // The size does not affect the result, since the values are read again in design units below.
    Font one = font.withSize(100);
    PangoFontDescription* d = pango_support::describe(one);
    PangoFont* pf = pango_font_map_load_font(pango_support::fontMap(), pango_support::context(), d);
    pango_font_description_free(d);
    // The caller caches these defaults too, so a face that failed to load is not tried again.
    if (!pf) return m;
    // Borrowed from pf and not destroyed here, unlike `unit` below.
    hb_font_t* hbf = pango_font_get_hb_font(pf);
    if (hbf) {
        hb_face_t* face = hb_font_get_face(hbf);
        double upem = hb_face_get_upem(face);
        // Pango's font is scaled to its size, so a second one is made with one position unit per
        // design unit. With 2048 units per em, an ascender of 1854 becomes 1854 / 2048, about
        // 0.905.
        hb_font_t* unit = hb_font_create(face);
        hb_font_set_scale(unit, static_cast<int>(upem), static_cast<int>(upem));
        hb_position_t v = 0;
        auto get = [&](hb_ot_metrics_tag_t tag, double& out) {
            if (hb_ot_metrics_get_position(unit, tag, &v)) out = v / upem;
        };
        get(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, m.ascender);
        get(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, m.descender);
        get(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, m.lineGap);
        get(HB_OT_METRICS_TAG_X_HEIGHT, m.xHeight);
        get(HB_OT_METRICS_TAG_CAP_HEIGHT, m.capHeight);
        hb_font_destroy(unit);
        // Kept negative whatever sign the table uses, because lineHeight() subtracts it.
        if (m.descender > 0) m.descender = -m.descender;
    }
    g_object_unref(pf);
    return m;
}

const UnitMetrics& unitMetrics(const Font& font) {
    // The pango lock also guards the cache, so there is one lock order whatever the caller holds.
    static std::map<std::tuple<std::string, int, bool>, UnitMetrics> cache;
    pango_support::Lock lock(pango_support::mutex());
    // The size is left out of the key: all sizes of a face share one entry.
    auto key = std::make_tuple(font.familyName(), static_cast<int>(font.weight()), font.isItalic());
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, loadUnitMetrics(font)).first;
    // Map entries stay in place when others are inserted and none is erased, so the reference
    // outlives the lock.
    return it->second;
}

}  // namespace

// Same name and family as fontWithName("Helvetica", 17), so the two compare equal.
Font::Font() : name_("Helvetica"), family_("Liberation Sans") {}

Font Font::fontWithName(const std::string& name, double pointSize) {
    Font f;
    f.name_ = name;
    f.size_ = pointSize;
    std::string n = asciiLower(name);
    // The first match wins, so the CJK names are tested before the Latin ones. "MS Sans Serif"
    // contains "serif" but also "sans", and so falls through to Liberation Sans.
    if (contains(n, "heiti") || contains(n, "stheiti") || contains(n, "pingfang") ||
        contains(n, "hiragino") || contains(n, "song") || contains(n, "kai") || contains(n, "wenquanyi")) {
        f.family_ = "WenQuanYi Zen Hei";
    } else if (contains(n, "times") || contains(n, "georgia") ||
               (contains(n, "serif") && !contains(n, "sans"))) {
        f.family_ = "Liberation Serif";
    } else if (contains(n, "courier") || contains(n, "mono") || contains(n, "menlo")) {
        f.family_ = "Liberation Mono";
    } else {
        f.family_ = "Liberation Sans";
    }
    // Weight is matched apart from the family: "Helvetica-Bold" gives Liberation Sans in Bold.
    // "SemiBold" also contains "bold" and counts as Bold.
    if (contains(n, "bold") || contains(n, "heavy") || contains(n, "black"))
        f.weight_ = Weight::Bold;
    else if (contains(n, "medium"))
        f.weight_ = Weight::Medium;
    else if (contains(n, "light") || contains(n, "thin"))
        f.weight_ = Weight::Light;
    else
        f.weight_ = Weight::Regular;
    f.italic_ = contains(n, "italic") || contains(n, "oblique");
    return f;
}

Font Font::systemFontOfSize(double pointSize) { return fontWithName("Helvetica", pointSize); }
Font Font::boldSystemFontOfSize(double pointSize) { return fontWithName("Helvetica-Bold", pointSize); }
Font Font::italicSystemFontOfSize(double pointSize) { return fontWithName("Helvetica-Oblique", pointSize); }

Font Font::withSize(double pointSize) const {
    Font f = *this;
    f.size_ = pointSize;
    // The copy still points to metrics scaled for the old size; dropping them makes the next query
    // scale afresh.
    f.metrics_.reset();
    return f;
}

const Font::Metrics& Font::metrics() const {
    if (!metrics_) {
        const UnitMetrics& u = unitMetrics(*this);
        auto m = std::make_shared<Metrics>();
        m->ascender = u.ascender * size_;
        m->descender = u.descender * size_;
        m->leading = u.lineGap * size_;
        m->xHeight = u.xHeight * size_;
        m->capHeight = u.capHeight * size_;
        metrics_ = m;
    }
    return *metrics_;
}

double Font::ascender() const { return metrics().ascender; }
double Font::descender() const { return metrics().descender; }
double Font::leading() const { return metrics().leading; }
double Font::xHeight() const { return metrics().xHeight; }
double Font::capHeight() const { return metrics().capHeight; }

double Font::lineHeight() const {
    const Metrics& m = metrics();
    // The descender is negative, so subtracting it adds the depth. With the fallback proportions
    // at 17 points: 15.3 + 3.4 + 0 = 18.7, times 64 is 1196.8, rounded to 1197, giving 18.703125.
    return std::round((m.ascender - m.descender + m.leading) * 64) / 64;
}

std::string Font::descriptionString() const {
    pango_support::Lock pangoLock(pango_support::mutex());
    PangoFontDescription* d = pango_support::describe(*this);
    char* s = pango_font_description_to_string(d);
    std::string out = s;
    g_free(s);
    pango_font_description_free(d);
    return out;
}

}  // namespace platform
