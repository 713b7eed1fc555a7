/*
 * Draws the packaged images in code and writes them as PNG files under a resource folder.
 * drawPackagedImages asks packagedImagePaths for the relative paths, which come from the rows of
 * VXImage::namedImages(), and hands the last component of each to drawArtwork. From there the file
 * name alone decides everything: its size, whether it is a shaded background or a rounded tile,
 * its colour, and whether it shows a glyph, letters or nothing. The name tests are case-sensitive
 * and their order matters, so renaming a file in the table can change its picture. No state is
 * kept between images except constant tables.
 */
#include "vexo/uikit/VXImageArtwork.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/StringDrawing.h"
#include "vexo/uikit/VXImage.h"

namespace vexo::VXImageArtwork {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A dot anywhere in the name counts as an extension, so "pop-down" becomes "pop-down.png" while
// "a.b" would stay as it is.
std::string withExtension(const std::string& file) {
    return file.find('.') == std::string::npos ? file + ".png" : file;
}

// Sizes where the use asks for one: bars, toggles, thumbnail sources, tracks and caps.
Size sizeFor(const std::string& file) {
    // These two exact names are tested first because the second also contains "background", and
    // the general rule further down would make it 64 × 64 instead of 64 × 44.
    if (file == "NaviBar_Background.png" || file == "bottom_bar_item_background.png") return {64, 44};
    if (file == "web_button_out.png" || file == "web_button_in.png") return {40, 40};
    static const std::set<std::string> thumbnails = {"file_common.png",  "music.png",     "film.png",
                                                     "file_seed.png",    "gridMusic.png", "gridFilm.png",
                                                     "gridfile_seed.png"};
    // Whole names are compared here, not parts, so another file that merely contains "music" or
    // "film" keeps the size of the rules below.
    if (thumbnails.count(file)) return {120, 60};
    // The download list's state buttons fill the height of their accessory (53 points on the tablet), so
    // the progress strip under the percentage stays inside it; the strips themselves are thin bars.
    if (contains(file, "speed_") && contains(file, "_progress_list")) return {20, 5};
    // A name ending in "_progress_list.png" also contains "_list.png", so the strip test has to
    // stay above this one; otherwise the thin bars would come out 131 × 51.
    if (contains(file, "speed_") && contains(file, "_list.png")) return {131, 51};
    // This must run before the background test below: a name with "progress_bg" also contains
    // "_bg" and would otherwise become a 64 × 64 square instead of a 20 × 9 bar.
    if (contains(file, "track") || contains(file, "progress_bg") || contains(file, "cloud_progress"))
        return {20, 9};
    // Also a special case of the "background" test on the next line, so it has to come first.
    if (contains(file, "topmenu_background")) return {20, 30};
    if (contains(file, "background") || contains(file, "_bg") || contains(file, "Bg")) return {64, 64};
    if (contains(file, "aboutLogo")) return {120, 120};
    // The default for every name no rule above has claimed, which makes a square button tile.
    return {44, 44};
}

// Decides between the two ways of painting in drawArtwork: a true answer gives a full-rectangle
// gradient with neither glyph nor letters. The match is case-sensitive, which is why the
// navigation bar's file, spelled with a capital "Background", is listed by its full name.
bool isBackground(const std::string& file) {
    return contains(file, "background") || file == "NaviBar_Background.png" || contains(file, "_bg") ||
           contains(file, "Bg") ||
           contains(file, "track");
}

// Pictures that lie under a title (the bar buttons, the open-address button, the alert buttons) or are
// stretched under other views: letters of their own would show through what lies on them.
bool carriesNoLetters(const std::string& file) {
    // Matched by the full file name with its extension. A new button that gets a title laid over
    // it must be added here, unless it has a glyph rule, since letters are drawn only when there
    // is none.
    static const std::set<std::string> titled = {
        "button_finish_0.png", "button_finish_highlighted.png", "done.png",           "done_h.png",
        "back.png",            "back_h.png",                    "open_url_button.png", "open_url_highlighted.png",
        "3g_button_normal.png", "3g_button_down.png", "current.png"};
    // The download state buttons carry their percentage over them.
    return isBackground(file) || titled.count(file) > 0 || contains(file, "speed_");
}

// Gives a file without a glyph rule a colour that depends only on its name, so it is the same on
// every run and different names usually differ. The three low bytes of the hash become red, green
// and blue, each mapped from 0..255 to 0.25..0.75, which avoids extremes: byte 0 gives 0.25, byte
// 255 gives 0.75.
Color colourFor(const std::string& file) {
    std::uint32_t hash = 2166136261u;
    // FNV-1a over the bytes of the name; the unsigned 32-bit product wraps, which the hash relies
    // on. Reading the characters as unsigned char keeps bytes above 127 from being sign-extended
    // into the upper bits.
    for (unsigned char c : file) hash = (hash ^ c) * 16777619u;
    const double r = 0.25 + 0.5 * ((hash >> 0) & 0xFF) / 255.0;
    const double g = 0.25 + 0.5 * ((hash >> 8) & 0xFF) / 255.0;
    const double b = 0.25 + 0.5 * ((hash >> 16) & 0xFF) / 255.0;
    return {r, g, b, 1};
}

// The first letters of the words of the file's base name ("btn_single_play.png" → "BSP").
std::string initials(const std::string& file) {
    // Everything from the first dot on is dropped, so the extension adds no letter.
    std::string base = file.substr(0, file.find('.'));
    std::string letters;
    bool start = true;
    for (char c : base) {
        const bool separator = c == '_' || c == '-' || c == '(' || c == ')';
        // A character is taken at the start of a word or when it is a capital, so both naming
        // styles work: "webAddBookmark.png" gives W, A, B. Digits count only at the start of a
        // word, as in "3g_button_normal.png", which gives "3BN".
        if (!separator && (start || (c >= 'A' && c <= 'Z'))) {
            letters += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        start = separator;
    }
    // At most three letters are kept so that they fit on the tile; a shorter result passes
    // unchanged, and an empty base name gives an empty string.
    return letters.substr(0, 3);
}

// ---- pictures of what a button does ----

enum class Glyph {
    None, Back, Forward, Home, Book, Star, StarPlus, Action, Refresh, Stop, Gear, Download, Quit, More,
    Globe, Folder, Clock, SortUp, SortDown, TimeUp, TimeDown, List, Grid, Trash, Move, CheckAll, Check,
    Play, Pause, Film, Music, Seed, Document, Link, Expand, Shrink, ChevronLeft, ChevronRight, Dot, Cloud,
    Person, Warning, Picture, Question, Padlock, Television, Offline, Box
};

// One row of the table that ties a file-name prefix to the glyph drawn on the tile and to the
// tile's own colour, which replaces the hashed one from colourFor.
struct GlyphRule {
    const char* prefix;  // the file name starts with it
    Glyph glyph;
    Color tile;
};

// The tile colours are defined above kGlyphRules because the table copies them, and objects in one
// source file are initialised in the order of their definitions. Moving them below it could leave
// the rows with colours not yet set.
const Color kToolTile(0.22, 0.30, 0.48, 1);
const Color kTabTile(0.30, 0.32, 0.38, 1);
const Color kTabSelected(0.05, 0.50, 0.88, 1);
const Color kDeleteTile(0.78, 0.22, 0.22, 1);
const Color kGoTile(0.16, 0.58, 0.32, 1);
const Color kFilmTile(0.18, 0.42, 0.74, 1);
const Color kMusicTile(0.70, 0.28, 0.52, 1);
const Color kSeedTile(0.24, 0.56, 0.30, 1);
const Color kPaperTile(0.45, 0.47, 0.52, 1);
const Color kWarnTile(0.85, 0.52, 0.10, 1);

// Longer prefixes first where one prefix starts another ("webAddBookmark" before "webBookmark" is not
// needed, they differ; "button_clear_text" before "button_clear" is).
const GlyphRule kGlyphRules[] = {
    {"webBackTablet", Glyph::Back, kToolTile},        {"web_button_back", Glyph::Back, kToolTile},
    {"webForwardTablet", Glyph::Forward, kToolTile},  {"web_button_forward", Glyph::Forward, kToolTile},
    {"webHome", Glyph::Home, kToolTile},              {"webBookmark", Glyph::Book, kToolTile},
    {"web_bookmarks_ip", Glyph::Book, kToolTile},     {"more_bookmark", Glyph::Book, kToolTile},
    {"webAddBookmark", Glyph::StarPlus, kToolTile},   {"webStar", Glyph::Star, kToolTile},
    {"webActionTablet", Glyph::Action, kToolTile},    {"more_action", Glyph::Action, kToolTile},
    {"webRefreshTabletBig", Glyph::Refresh, kToolTile}, {"web_refresh", Glyph::Refresh, kToolTile},
    {"web_reload", Glyph::Refresh, kToolTile},        {"more_refresh", Glyph::Refresh, kToolTile},
    {"btnRefreshBig", Glyph::Refresh, kToolTile},     {"webStopTabletBig", Glyph::Stop, kToolTile},
    {"web_stop", Glyph::Stop, kToolTile},             {"browserSetup", Glyph::Gear, kToolTile},
    {"more_setup", Glyph::Gear, kToolTile},           {"browserDownloadButton", Glyph::Download, kToolTile},
    {"more_downloadmanager", Glyph::Download, kToolTile}, {"browser_quit", Glyph::Quit, kToolTile},
    {"browserBottomShowButton", Glyph::More, kToolTile}, {"iphoneMore", Glyph::More, kToolTile},
    {"curve_menu_more", Glyph::More, kToolTile},      {"pop-down", Glyph::More, kToolTile},
    {"btnFold", Glyph::ChevronLeft, kToolTile},       {"btnUnfold", Glyph::ChevronRight, kToolTile},
    {"tabbar_browser_highlight", Glyph::Globe, kTabSelected}, {"tabbar_browser", Glyph::Globe, kTabTile},
    {"tabbar_net_mission_highlight", Glyph::Download, kTabSelected},
    {"tabbar_net_mission", Glyph::Download, kTabTile}, {"tabbar_files_highlight", Glyph::Folder, kTabSelected},
    {"tabbar_files", Glyph::Folder, kTabTile},        {"tabbar_setup_highlight", Glyph::Gear, kTabSelected},
    {"tabbar_setup", Glyph::Gear, kTabTile},          {"tabbar_history", Glyph::Clock, kTabTile},
    {"btn_sort_ascend", Glyph::SortUp, kToolTile},    {"btn_sort_descend", Glyph::SortDown, kToolTile},
    {"sort_time_asc", Glyph::TimeUp, kToolTile},      {"sort_time_desc", Glyph::TimeDown, kToolTile},
    {"btn_list", Glyph::List, kToolTile},             {"btn_snapshot", Glyph::Grid, kToolTile},
    {"delete", Glyph::Trash, kDeleteTile},            {"filemanager_delete", Glyph::Trash, kDeleteTile},
    {"button_clear_text", Glyph::Stop, kPaperTile},   {"button_clear", Glyph::Trash, kDeleteTile},
    {"filemanager_move", Glyph::Move, kToolTile},     {"select_all", Glyph::CheckAll, kToolTile},
    {"button_play", Glyph::Play, kGoTile},            {"film", Glyph::Film, kFilmTile},
    {"gridFilm", Glyph::Film, kFilmTile},             {"cloud-typevideo", Glyph::Film, kFilmTile},
    {"music", Glyph::Music, kMusicTile},              {"gridMusic", Glyph::Music, kMusicTile},
    {"cloud_type_music", Glyph::Music, kMusicTile},   {"file_seed", Glyph::Seed, kSeedTile},
    {"gridfile_seed", Glyph::Seed, kSeedTile},        {"file_common", Glyph::Document, kPaperTile},
    {"cloud_type_file", Glyph::Document, kPaperTile}, {"cloud_type_image", Glyph::Picture, kPaperTile},
    {"cloud_type_unknown", Glyph::Question, kPaperTile}, {"open_url.", Glyph::Link, kToolTile},
    {"bar_fullscreen", Glyph::Expand, kToolTile},     {"bar_normalscreen", Glyph::Shrink, kToolTile},
    {"singlehand_btn_fullscreen", Glyph::Expand, kToolTile}, {"singlehand_btn_fill", Glyph::Expand, kToolTile},
    {"singlehand_btn_nornal", Glyph::Shrink, kToolTile}, {"singlehand_btn_origin", Glyph::Box, kToolTile},
    {"singlehand_back", Glyph::Back, kToolTile},      {"singlehand_nplus", Glyph::Television, kToolTile},
    {"singlehand_mode", Glyph::Grid, kToolTile},      {"left.", Glyph::ChevronLeft, kToolTile},
    {"right.", Glyph::ChevronRight, kToolTile},       
    {"cloud-storebutton", Glyph::Cloud, kToolTile},   {"cloud-storeok", Glyph::Check, kGoTile},
    {"cloud-storefalse", Glyph::Stop, kDeleteTile},   {"cloud-uploading", Glyph::Cloud, kFilmTile},
    {"cloud-diskfull", Glyph::Warning, kWarnTile},    {"cloud-spacenotenough.", Glyph::Warning, kWarnTile},
    {"btn_single_cloud", Glyph::Cloud, kToolTile},    {"play_cloud_acceleration", Glyph::Cloud, kToolTile},
    {"member_", Glyph::Person, kToolTile},            {"iphone_login", Glyph::Person, kToolTile},
    {"vip_select_memberinfo", Glyph::Person, kToolTile}, {"vip_select_cloudstorage", Glyph::Cloud, kToolTile},
    {"vip_select_logout", Glyph::Quit, kToolTile},    {"internet_unavailable", Glyph::Offline, kWarnTile},
    {"InternetIsUnavailable", Glyph::Offline, kWarnTile}, {"3Gnet_alertview_warning", Glyph::Warning, kWarnTile},
    {"checkbox_down", Glyph::Check, kGoTile},         {"checkbox_normal", Glyph::Box, kPaperTile},
    {"iphone_lock_portrait", Glyph::Padlock, kToolTile},
};

// Returns the first row whose prefix starts the name, or null, in which case drawArtwork falls
// back to the hashed colour and letters. First match wins, so "tabbar_files_highlight" must stand
// before "tabbar_files", or the selected tab would get the unselected colour. A prefix ending in a
// dot matches only the complete base name: "open_url." takes "open_url.png" but not
// "open_url_button.png". The pointer refers to the static table, so nobody frees it.
const GlyphRule* glyphRuleFor(const std::string& file) {
    for (const GlyphRule& rule : kGlyphRules)
        if (file.rfind(rule.prefix, 0) == 0) return &rule;
    return nullptr;
}

// Draws the glyph in white inside the square `box`.
void drawGlyph(platform::GraphicsContext& c, Glyph glyph, const Rect& box) {
    // All shapes below are given as fractions of the box, 0 to 1 with y growing downwards, and X
    // and Y turn them into points. Only the width is used as the scale, so a box that is not
    // square would not be filled correctly.
    const double x = box.x(), y = box.y(), s = box.width();
    auto X = [&](double f) { return x + f * s; };
    auto Y = [&](double f) { return y + f * s; };
    const Color white = Color::whiteColor();
    // Fill and stroke are both set because the glyphs mix filled and outlined shapes. This
    // replaces the tile colour in the context, so the tile has to be painted before this call.
    c.setFillColor(white);
    c.setStrokeColor(white);
    // The stroke grows with the box but never falls below 1.5 points. A 44-point tile has a box of
    // 39.6 and a stroke of about 3.6; the minimum applies to boxes narrower than about 16.7.
    c.setLineWidth(std::max(1.5, s * 0.09));
    c.setLineCap(platform::LineCap::Round);
    c.setLineJoin(platform::LineJoin::Round);
    // Strokes an open line through the points. A closed outline, such as the folder or the warning
    // triangle, repeats its first point at the end.
    auto line = [&](std::initializer_list<Point> points) {
        c.beginPath();
        bool first = true;
        for (const Point& p : points) {
            if (first) c.moveTo(X(p.x), Y(p.y)); else c.addLineTo(X(p.x), Y(p.y));
            first = false;
        }
        c.strokePath();
    };
    // Unlike line, this closes the shape itself, so the first point is not repeated.
    auto fill = [&](std::initializer_list<Point> points) {
        c.beginPath();
        bool first = true;
        for (const Point& p : points) {
            if (first) c.moveTo(X(p.x), Y(p.y)); else c.addLineTo(X(p.x), Y(p.y));
            first = false;
        }
        c.closePath();
        c.fillPath();
    };
    // The centre and radius are fractions too; the circle is passed as its bounding square, 2 * r
    // wide. The stroke is centred on the edge, so the ring reaches half a line width beyond r.
    auto ring = [&](double cx, double cy, double r) {
        c.beginPath();
        c.addEllipseInRect(Rect(X(cx - r), Y(cy - r), 2 * r * s, 2 * r * s));
        c.strokePath();
    };
    auto disc = [&](double cx, double cy, double r) {
        c.beginPath();
        c.addEllipseInRect(Rect(X(cx - r), Y(cy - r), 2 * r * s, 2 * r * s));
        c.fillPath();
    };
    auto frame = [&](double l, double t, double r, double b, double radius) {
        c.beginPath();
        c.addRoundedRect(Rect(X(l), Y(t), (r - l) * s, (b - t) * s), radius * s);
        c.strokePath();
    };
    // Angles are in radians. With y growing downwards, 3 * pi / 2 points up, so pi to 2 * pi is
    // the upper half of the circle, as in the padlock's shackle above its body.
    auto arc = [&](double cx, double cy, double r, double from, double to) {
        c.beginPath();
        c.addArc(X(cx), Y(cy), r * s, from, to, false);
        c.strokePath();
    };
    const double pi = 3.14159265358979;
    // There is no default branch: a new Glyph value needs a case here, or its tile is drawn
    // without a picture.
    switch (glyph) {
        case Glyph::None: break;
        case Glyph::Back:
            line({{0.75, 0.5}, {0.25, 0.5}});
            line({{0.45, 0.28}, {0.24, 0.5}, {0.45, 0.72}});
            break;
        case Glyph::Forward:
            line({{0.25, 0.5}, {0.75, 0.5}});
            line({{0.55, 0.28}, {0.76, 0.5}, {0.55, 0.72}});
            break;
        case Glyph::Home:
            line({{0.2, 0.5}, {0.5, 0.22}, {0.8, 0.5}});
            line({{0.3, 0.45}, {0.3, 0.78}, {0.7, 0.78}, {0.7, 0.45}});
            line({{0.45, 0.78}, {0.45, 0.6}, {0.55, 0.6}, {0.55, 0.78}});
            break;
        case Glyph::Book:
            line({{0.5, 0.3}, {0.5, 0.76}});
            line({{0.5, 0.3}, {0.35, 0.24}, {0.18, 0.26}, {0.18, 0.72}, {0.35, 0.7}, {0.5, 0.76},
                  {0.65, 0.7}, {0.82, 0.72}, {0.82, 0.26}, {0.65, 0.24}, {0.5, 0.3}});
            break;
        case Glyph::Star:
        case Glyph::StarPlus: {
            // The star with a plus is moved left to 0.44 so that the plus, which spans 0.64 to
            // 0.88, has room at the upper right.
            const double cx = glyph == Glyph::Star ? 0.5 : 0.44, cy = 0.52, outer = 0.3, inner = 0.13;
            c.beginPath();
            for (int i = 0; i < 10; ++i) {
                // Ten corners, 36 degrees apart, alternate between the outer and inner radius,
                // starting straight up at -pi / 2. For the plain star, i = 0 gives (0.5, 0.22), a
                // tip, and i = 1 gives about (0.58, 0.41), the notch beside it.
                const double a = -pi / 2 + i * pi / 5, r = i % 2 ? inner : outer;
                const double px = X(cx + r * std::cos(a)), py = Y(cy + r * std::sin(a));
                if (i == 0) c.moveTo(px, py); else c.addLineTo(px, py);
            }
            c.closePath();
            c.fillPath();
            if (glyph == Glyph::StarPlus) {
                line({{0.76, 0.16}, {0.76, 0.4}});
                line({{0.64, 0.28}, {0.88, 0.28}});
            }
            break;
        }
        case Glyph::Action:
            line({{0.38, 0.42}, {0.26, 0.42}, {0.26, 0.8}, {0.74, 0.8}, {0.74, 0.42}, {0.62, 0.42}});
            line({{0.5, 0.6}, {0.5, 0.18}});
            line({{0.37, 0.3}, {0.5, 0.17}, {0.63, 0.3}});
            break;
        case Glyph::Refresh:
            // The arc covers 1.8 * pi, leaving a gap of 36 degrees near the top. It starts at
            // about (0.62, 0.29), which lies inside the triangle filled next, so the arrowhead
            // sits on the end of the arc.
            arc(0.5, 0.52, 0.26, -pi * 0.35, pi * 1.45);
            fill({{0.62, 0.14}, {0.8, 0.34}, {0.54, 0.38}});
            break;
        case Glyph::Stop:
            line({{0.28, 0.28}, {0.72, 0.72}});
            line({{0.72, 0.28}, {0.28, 0.72}});
            break;
        case Glyph::Gear: {
            for (int i = 0; i < 8; ++i) {
                // Eight teeth, 45 degrees apart. They start at radius 0.22, inside the stroke of
                // the 0.2 ring drawn afterwards, so teeth and rim join without a gap.
                const double a = i * pi / 4;
                line({{0.5 + 0.22 * std::cos(a), 0.5 + 0.22 * std::sin(a)},
                      {0.5 + 0.33 * std::cos(a), 0.5 + 0.33 * std::sin(a)}});
            }
            ring(0.5, 0.5, 0.2);
            ring(0.5, 0.5, 0.07);
            break;
        }
        case Glyph::Download:
            line({{0.5, 0.16}, {0.5, 0.62}});
            line({{0.32, 0.45}, {0.5, 0.63}, {0.68, 0.45}});
            line({{0.2, 0.66}, {0.2, 0.8}, {0.8, 0.8}, {0.8, 0.66}});
            break;
        case Glyph::Quit:
            // The gap of 72 degrees is centred on the top, and the vertical bar of the power
            // symbol runs down through it.
            arc(0.5, 0.54, 0.27, -pi * 0.3, pi * 1.3);
            line({{0.5, 0.18}, {0.5, 0.5}});
            break;
        case Glyph::More:
            disc(0.27, 0.5, 0.07);
            disc(0.5, 0.5, 0.07);
            disc(0.73, 0.5, 0.07);
            break;
        case Glyph::Globe:
            ring(0.5, 0.5, 0.3);
            c.beginPath();
            // The meridian is an ellipse as high as the ring, from 0.2 to 0.8, but only 0.26 wide;
            // ring draws circles only, so the path is built by hand.
            c.addEllipseInRect(Rect(X(0.37), Y(0.2), 0.26 * s, 0.6 * s));
            c.strokePath();
            line({{0.2, 0.5}, {0.8, 0.5}});
            break;
        case Glyph::Folder:
            line({{0.18, 0.3}, {0.4, 0.3}, {0.46, 0.37}, {0.82, 0.37}, {0.82, 0.76}, {0.18, 0.76}, {0.18, 0.3}});
            break;
        case Glyph::Clock:
            ring(0.5, 0.5, 0.3);
            line({{0.5, 0.32}, {0.5, 0.5}, {0.64, 0.58}});
            break;
        case Glyph::SortUp:
        case Glyph::SortDown: {
            const bool up = glyph == Glyph::SortUp;
            line({{0.3, 0.2}, {0.3, 0.8}});
            if (up) line({{0.18, 0.34}, {0.3, 0.2}, {0.42, 0.34}});
            else line({{0.18, 0.66}, {0.3, 0.8}, {0.42, 0.66}});
            // The three bars get longer away from the arrowhead: ascending they are 0.1, 0.2 and
            // 0.3 long from top to bottom, and descending the order is reversed while the middle
            // bar stays.
            line({{0.54, 0.3}, {up ? 0.64 : 0.84, 0.3}});
            line({{0.54, 0.5}, {0.74, 0.5}});
            line({{0.54, 0.7}, {up ? 0.84 : 0.64, 0.7}});
            break;
        }
        case Glyph::TimeUp:
        case Glyph::TimeDown: {
            const bool up = glyph == Glyph::TimeUp;
            ring(0.38, 0.5, 0.2);
            line({{0.38, 0.4}, {0.38, 0.5}, {0.45, 0.55}});
            line({{0.76, 0.22}, {0.76, 0.78}});
            if (up) line({{0.66, 0.34}, {0.76, 0.22}, {0.86, 0.34}});
            else line({{0.66, 0.66}, {0.76, 0.78}, {0.86, 0.66}});
            break;
        }
        case Glyph::List:
            for (double row : {0.3, 0.5, 0.7}) {
                disc(0.24, row, 0.045);
                line({{0.36, row}, {0.8, row}});
            }
            break;
        case Glyph::Grid:
            for (double l : {0.2, 0.54})
                for (double t : {0.2, 0.54}) frame(l, t, l + 0.26, t + 0.26, 0.03);
            break;
        case Glyph::Trash:
            line({{0.2, 0.28}, {0.8, 0.28}});
            line({{0.4, 0.28}, {0.42, 0.18}, {0.58, 0.18}, {0.6, 0.28}});
            line({{0.28, 0.32}, {0.32, 0.82}, {0.68, 0.82}, {0.72, 0.32}});
            line({{0.44, 0.42}, {0.44, 0.72}});
            line({{0.56, 0.42}, {0.56, 0.72}});
            break;
        case Glyph::Move:
            line({{0.16, 0.3}, {0.36, 0.3}, {0.42, 0.36}, {0.8, 0.36}, {0.8, 0.76}, {0.16, 0.76}, {0.16, 0.3}});
            line({{0.34, 0.56}, {0.62, 0.56}});
            line({{0.52, 0.46}, {0.63, 0.56}, {0.52, 0.66}});
            break;
        case Glyph::CheckAll:
            frame(0.16, 0.2, 0.56, 0.6, 0.05);
            frame(0.44, 0.42, 0.84, 0.82, 0.05);
            line({{0.52, 0.62}, {0.6, 0.72}, {0.76, 0.52}});
            break;
        case Glyph::Check:
            line({{0.24, 0.52}, {0.42, 0.7}, {0.78, 0.3}});
            break;
        case Glyph::Play:
            fill({{0.34, 0.22}, {0.78, 0.5}, {0.34, 0.78}});
            break;
        case Glyph::Pause:
            c.fillRect(Rect(X(0.3), Y(0.24), 0.13 * s, 0.52 * s));
            c.fillRect(Rect(X(0.57), Y(0.24), 0.13 * s, 0.52 * s));
            break;
        case Glyph::Film:
            frame(0.16, 0.22, 0.84, 0.78, 0.04);
            for (double t : {0.28, 0.42, 0.56, 0.7}) {
                c.fillRect(Rect(X(0.2), Y(t - 0.025), 0.07 * s, 0.05 * s));
                c.fillRect(Rect(X(0.73), Y(t - 0.025), 0.07 * s, 0.05 * s));
            }
            fill({{0.42, 0.36}, {0.62, 0.5}, {0.42, 0.64}});
            break;
        case Glyph::Music:
            line({{0.4, 0.7}, {0.4, 0.22}, {0.74, 0.16}, {0.74, 0.62}});
            disc(0.32, 0.7, 0.09);
            disc(0.66, 0.63, 0.09);
            break;
        case Glyph::Seed:
            // A sprout: a stem and two leaves over the ground.
            line({{0.5, 0.8}, {0.5, 0.42}});
            c.beginPath();
            c.moveTo(X(0.5), Y(0.5));
            // Each leaf is two curves, out to the tip and back to its starting point, so the path
            // is already closed when it is filled. The second leaf mirrors the first about x = 0.5
            // and sits 0.06 higher on the stem.
            c.addQuadCurveTo(X(0.22), Y(0.5), X(0.2), Y(0.24));
            c.addQuadCurveTo(X(0.46), Y(0.26), X(0.5), Y(0.5));
            c.fillPath();
            c.beginPath();
            c.moveTo(X(0.5), Y(0.44));
            c.addQuadCurveTo(X(0.78), Y(0.44), X(0.8), Y(0.18));
            c.addQuadCurveTo(X(0.54), Y(0.2), X(0.5), Y(0.44));
            c.fillPath();
            line({{0.26, 0.8}, {0.74, 0.8}});
            break;
        case Glyph::Document:
            line({{0.28, 0.16}, {0.58, 0.16}, {0.74, 0.32}, {0.74, 0.84}, {0.28, 0.84}, {0.28, 0.16}});
            line({{0.58, 0.16}, {0.58, 0.32}, {0.74, 0.32}});
            line({{0.38, 0.5}, {0.64, 0.5}});
            line({{0.38, 0.64}, {0.64, 0.64}});
            break;
        case Glyph::Link:
            ring(0.5, 0.5, 0.3);
            line({{0.2, 0.5}, {0.8, 0.5}});
            line({{0.5, 0.2}, {0.5, 0.8}});
            break;
        case Glyph::Expand:
            line({{0.2, 0.38}, {0.2, 0.2}, {0.38, 0.2}});
            line({{0.62, 0.2}, {0.8, 0.2}, {0.8, 0.38}});
            line({{0.8, 0.62}, {0.8, 0.8}, {0.62, 0.8}});
            line({{0.38, 0.8}, {0.2, 0.8}, {0.2, 0.62}});
            break;
        case Glyph::Shrink:
            line({{0.22, 0.4}, {0.4, 0.4}, {0.4, 0.22}});
            line({{0.6, 0.22}, {0.6, 0.4}, {0.78, 0.4}});
            line({{0.78, 0.6}, {0.6, 0.6}, {0.6, 0.78}});
            line({{0.4, 0.78}, {0.4, 0.6}, {0.22, 0.6}});
            break;
        case Glyph::ChevronLeft:
            line({{0.6, 0.24}, {0.36, 0.5}, {0.6, 0.76}});
            break;
        case Glyph::ChevronRight:
            line({{0.4, 0.24}, {0.64, 0.5}, {0.4, 0.76}});
            break;
        case Glyph::Dot:
            disc(0.5, 0.5, 0.14);
            break;
        case Glyph::Cloud:
            c.beginPath();
            c.moveTo(X(0.26), Y(0.72));
            // The three arcs belong to one path so that they are stroked as a single outline. The
            // last one ends at (0.72, 0.72), level with the starting point (0.26, 0.72), so
            // closing the path draws the flat base.
            c.addArc(X(0.28), Y(0.56), 0.16 * s, pi * 0.55, pi * 1.5, false);
            c.addArc(X(0.5), Y(0.44), 0.2 * s, pi * 1.1, pi * 1.95, false);
            c.addArc(X(0.72), Y(0.58), 0.14 * s, pi * 1.5, pi * 0.5, false);
            c.closePath();
            c.strokePath();
            break;
        case Glyph::Person:
            ring(0.5, 0.34, 0.14);
            arc(0.5, 0.86, 0.3, pi, 2 * pi);
            break;
        case Glyph::Warning:
            line({{0.5, 0.16}, {0.84, 0.8}, {0.16, 0.8}, {0.5, 0.16}});
            line({{0.5, 0.38}, {0.5, 0.6}});
            disc(0.5, 0.7, 0.04);
            break;
        case Glyph::Picture:
            frame(0.16, 0.22, 0.84, 0.78, 0.04);
            line({{0.2, 0.72}, {0.42, 0.46}, {0.58, 0.62}, {0.68, 0.52}, {0.8, 0.66}});
            disc(0.66, 0.36, 0.06);
            break;
        case Glyph::Question:
            // The hook ends at about (0.59, 0.49), close to where the next line starts the stem,
            // so the round caps make them look joined.
            arc(0.5, 0.36, 0.16, pi, pi * 2.3);
            line({{0.56, 0.5}, {0.5, 0.56}, {0.5, 0.64}});
            disc(0.5, 0.76, 0.045);
            break;
        case Glyph::Padlock:
            arc(0.5, 0.4, 0.16, pi, 2 * pi);
            line({{0.34, 0.4}, {0.34, 0.48}});
            line({{0.66, 0.4}, {0.66, 0.48}});
            c.fillRect(Rect(X(0.26), Y(0.48), 0.48 * s, 0.34 * s));
            break;
        case Glyph::Television:
            frame(0.16, 0.22, 0.84, 0.7, 0.05);
            line({{0.36, 0.82}, {0.64, 0.82}});
            break;
        case Glyph::Offline:
            ring(0.5, 0.5, 0.3);
            line({{0.26, 0.26}, {0.74, 0.74}});
            break;
        case Glyph::Box:
            frame(0.24, 0.24, 0.76, 0.76, 0.06);
            break;
    }
}

// Paints one picture for a bare file name, without folders, and returns null when no bitmap
// context can be made. The order is fixed: base colour, then the background or tile, then the
// glyph or letters on top.
std::shared_ptr<platform::Image> drawArtwork(const std::string& file) {
    const Size size = sizeFor(file);
    auto context = platform::GraphicsContext::bitmap(size, 1.0);
    if (!context) return nullptr;
    // Makes the context the current one until the pop at the end. There is no return in between,
    // and one added there would have to pop first. The stack gets only a raw pointer; the local
    // variable keeps ownership.
    platform::GraphicsContext::push(context.get());
    // Backgrounds never look up a glyph, even when their name starts with one of the prefixes,
    // because they are stretched and a picture would be distorted.
    const GlyphRule* rule = isBackground(file) ? nullptr : glyphRuleFor(file);
    const Color colour = rule ? rule->tile : colourFor(file);
    // A selected tab has a colour of its own; other pressed or selected looks are the tile darkened.
    const bool highlighted = file.rfind("tabbar_", 0) != 0 && (contains(file, "_h.") || contains(file, "highlight") ||
                             contains(file, "press") || contains(file, "selected") || contains(file, "_down.") ||
                             contains(file, "-click."));
    // Darkening multiplies each component by 0.6, so the tool tile (0.22, 0.30, 0.48) becomes
    // about (0.13, 0.18, 0.29). This fill colour serves the rounded tile below; the gradient takes
    // its own colours.
    context->setFillColor(
        highlighted ? Color(colour.red() * 0.6, colour.green() * 0.6, colour.blue() * 0.6, 1) : colour);
    if (isBackground(file)) {
        // Backgrounds cover their whole rectangle (they are stretched or tiled), shaded top to bottom.
        const Color dark(colour.red() * 0.7, colour.green() * 0.7, colour.blue() * 0.7, 1);
        // The start and end points share x = 0, so the shade changes only with height and
        // stretching the image sideways leaves it unchanged.
        context->drawLinearGradient({colour, dark}, {0, 1}, {0, 0}, {0, size.height}, true, true);
    } else {
        context->beginPath();
        // The radius follows the shorter side: about 7.3 for a 44 × 44 tile and 10 for a 120 × 60
        // thumbnail.
        context->addRoundedRect(Rect(0, 0, size.width, size.height), std::min(size.width, size.height) / 6);
        context->fillPath();
    }
    if (rule) {
        // A picture of what the button does, in the middle of its tile.
        const double side = std::min(size.width, size.height) * 0.9;
        // The square is centred, so wide tiles keep an undistorted glyph: 120 × 60 gives a side of
        // 54 at (33, 3), and 44 × 44 gives 39.6 at (2.2, 2.2).
        drawGlyph(*context, rule->glyph,
                  Rect((size.width - side) / 2, (size.height - side) / 2, side, side));
    } else if (size.height >= 20 && !carriesNoLetters(file)) {
        // The fill colour is still that of the tile, so it has to change before the text is drawn.
        // Images under 20 points high, such as the thin bars, never get here because letters would
        // be unreadable on them.
        context->setFillColor(Color::whiteColor());
        const platform::Font font = platform::Font::boldSystemFontOfSize(std::min(14.0, size.height / 3));
        const std::string text = initials(file);
        // The measured height is used to centre the text vertically; horizontally the rectangle
        // spans the full width and the alignment does the centring.
        const Size measured = platform::sizeWithFont(text, font);
        platform::drawInRect(context.get(), text,
                             Rect(0, (size.height - measured.height) / 2, size.width, measured.height), font,
                             platform::LineBreakMode::Clip, platform::TextAlignment::Center);
    }
    platform::GraphicsContext::pop();
    return context->makeImage();
}

}  // namespace

// Lists the files to be drawn, relative to the resource folder. Going through a set removes the
// repeats that arise when several rows share a file and gives a sorted order that does not depend
// on the table's.
std::vector<std::string> packagedImagePaths() {
    std::set<std::string> paths;
    for (const VXImage::NamedImage& row : VXImage::namedImages()) {
        for (const std::string& file : row.files) {
            if (row.rule == VXImage::Rule::ModuleButtonFlag) {
                // Button files live in a folder per device kind, so each name yields two paths.
                // Only the "Common" module is covered, and the name is used exactly as the row
                // gives it, without withExtension.
                for (const char* idiom : {"iPad", "iPhone"})
                    paths.insert(
                        platform::stringWithFormat("Common.bundle/Images/%s/Button/%@", idiom, file));
            } else if (row.rule == VXImage::Rule::Numbered || row.rule == VXImage::Rule::NumberedList) {
                // For these rules the file entry is a format that takes one integer, extension
                // included, and it expands to the images 1 to 4. A Numbered row gets the same
                // four, so a larger number has no file from here.
                for (int n = 1; n <= 4; ++n)
                    paths.insert(std::string(VXImage::kNamedImageFolder) + "/" +
                                 platform::stringWithFormat(file.c_str(), n));
            } else {
                paths.insert(std::string(VXImage::kNamedImageFolder) + "/" + withExtension(file));
            }
        }
    }
    return {paths.begin(), paths.end()};
}

// Writes all the images and stops at the first failure, leaving the files already written in
// place. The error text is set only on failure, and the caller may pass null for it.
bool drawPackagedImages(const std::string& resourceFolder, std::string* error) {
    for (const std::string& relative : packagedImagePaths()) {
        const std::filesystem::path path = std::filesystem::path(resourceFolder) / relative;
        std::error_code ec;
        // The error code selects the overload that does not throw. The code is not examined here
        // because a folder that could not be made shows up as a failed write below; an existing
        // folder is no error.
        std::filesystem::create_directories(path.parent_path(), ec);
        // Only the last path component is passed, so the iPad and iPhone copies of a button get
        // identical pictures.
        std::shared_ptr<platform::Image> image = drawArtwork(path.filename().string());
        // The null test comes first because the image is dereferenced to get its PNG data. A
        // failed drawing and a failed write both end in the same message, which names the path.
        if (!image || !platform::FileManager::writeToFile(image->pngData(), path.string(), true)) {
            if (error) *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace vexo::VXImageArtwork
