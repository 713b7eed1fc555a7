/*
 * Paints the player's button, slider and panel pictures with vector code and saves them as PNG
 * files. artworks() builds one table of file name, size, painter and highlight flag; draw() runs a
 * painter on a fresh bitmap, and drawPlayerImages() writes the results in table order.
 * playerImageFiles() reads the same table, so the names it lists are those that get written. Glyph
 * painters place their shapes mostly as fractions of the given size, while the panel and ring
 * pictures use fixed radii that fit only their own sizes.
 */
#include "vexo/player/common/VXPlayerArtwork.h"

#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/foundation/FileManager.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "vexo/uikit/VXImage.h"

namespace vexo::VXPlayerArtwork {
namespace {

using platform::Color;
using platform::GraphicsContext;
using platform::Rect;
using platform::Size;

using Painter = std::function<void(GraphicsContext&, Size, const Color&)>;

// One picture to draw. The flag only chooses which of the two glyph colours draw() hands to the
// painter; painters that bring their own colours ignore it, and entries that leave it out are
// drawn as normal.
struct Artwork {
    std::string file;
    Size size;
    Painter paint;
    bool highlighted = false;
};

const Color kGlyph(1, 1, 1, 0.95);
const Color kGlyphHighlighted(0.45, 0.75, 1, 1);
const Color kTrackBlue(0.12, 0.55, 0.95, 1);

// Fills a triangle inside the box (x, y, w, h) with its tip halfway down the right or left side.
// It uses the context's current fill colour, so the caller must set that first.
void triangle(GraphicsContext& c, double x, double y, double w, double h, bool right) {
    c.beginPath();
    if (right) {
        c.moveTo(x, y);
        c.addLineTo(x + w, y + h / 2);
        c.addLineTo(x, y + h);
    } else {
        c.moveTo(x + w, y);
        c.addLineTo(x, y + h / 2);
        c.addLineTo(x + w, y + h);
    }
    c.closePath();
    c.fillPath();
}

void play(GraphicsContext& c, Size s, const Color& colour) {
    c.setFillColor(colour);
    // The box runs from 0.3 to 0.8 of the width, a little right of the middle. In a 40 point
    // picture that is x 12 to 32 and y 8 to 32.
    triangle(c, s.width * 0.3, s.height * 0.2, s.width * 0.5, s.height * 0.6, true);
}

void pause(GraphicsContext& c, Size s, const Color& colour) {
    c.setFillColor(colour);
    // The bars cover 0.27 to 0.43 and 0.57 to 0.73 of the width, so they lie evenly about the
    // centre.
    c.fillRect({s.width * 0.27, s.height * 0.22, s.width * 0.16, s.height * 0.56});
    c.fillRect({s.width * 0.57, s.height * 0.22, s.width * 0.16, s.height * 0.56});
}

void skip(GraphicsContext& c, Size s, const Color& colour, bool right) {
    c.setFillColor(colour);
    // Each triangle is 0.36 wide and the second starts at 0.14 + 0.36 = 0.5, where the first ends.
    // The pair spans 0.14 to 0.86 and stays centred in both directions.
    const double w = s.width * 0.36, h = s.height * 0.5, y = s.height * 0.25;
    triangle(c, s.width * 0.14, y, w, h, right);
    triangle(c, s.width * 0.5, y, w, h, right);
}

// Draws a triangle against a bar, inside 0.25 to 0.75 of the width either way. For next the
// triangle ends at 0.65 where the bar begins; for previous the bar ends at 0.35 where the triangle
// begins, giving the mirror image.
void step(GraphicsContext& c, Size s, const Color& colour, bool next) {
    c.setFillColor(colour);
    const double y = s.height * 0.25, h = s.height * 0.5, bar = s.width * 0.1;
    if (next) {
        triangle(c, s.width * 0.25, y, s.width * 0.4, h, true);
        c.fillRect({s.width * 0.65, y, bar, h});
    } else {
        c.fillRect({s.width * 0.25, y, bar, h});
        triangle(c, s.width * 0.35, y, s.width * 0.4, h, false);
    }
}

// Mixes fractions with fixed offsets in points, so its proportions shift with the size, unlike
// glyphs made of fractions alone. At 28 by 28 the outlined screen is 22 wide and 17.36 high.
void television(GraphicsContext& c, Size s, const Color& colour) {
    c.setStrokeColor(colour);
    c.setFillColor(colour);
    c.setLineWidth(2);
    c.beginPath();
    c.addRoundedRect({3, 4, s.width - 6, s.height * 0.62}, 2);
    c.strokePath();
    c.fillRect({s.width * 0.3, s.height * 0.8, s.width * 0.4, 2});
    c.fillRect({s.width / 2 - 1, s.height * 0.66 + 3, 2, s.height * 0.14});
}

void padlock(GraphicsContext& c, Size s, const Color& colour, bool locked) {
    c.setStrokeColor(colour);
    c.setFillColor(colour);
    c.setLineWidth(3);
    // The shackle is a half circle of radius r, and top is the upper edge of the body. At 44 by
    // 44, cx is 22, r is 7.04 and top is 19.36.
    const double cx = s.width / 2, r = s.width * 0.16, top = s.height * 0.44;
    c.beginPath();
    if (locked) {
        c.moveTo(cx - r, top);
        // With y growing downward, the sweep from M_PI to 0 passes over the top, from the left leg
        // to the right one. Both legs then reach down to the body, which closes the lock.
        c.addArc(cx, s.height * 0.34, r, M_PI, 0, false);
        c.addLineTo(cx + r, top);
    } else {
        // Here the left end starts at the arc itself, 0.34 of the height, and the right end turns
        // up to 0.3. Neither reaches the body at 0.44, so at 44 points a gap of 4.4 shows the lock
        // as open.
        c.moveTo(cx - r, s.height * 0.34);
        c.addArc(cx, s.height * 0.34, r, M_PI, 0, false);
        c.addLineTo(cx + r, s.height * 0.3);
    }
    c.strokePath();
    c.beginPath();
    c.addRoundedRect({s.width * 0.27, top, s.width * 0.46, s.height * 0.34}, 3);
    c.fillPath();
}

void speaker(GraphicsContext& c, Size s, const Color& colour, bool muted) {
    // The cone is filled and the cross or the waves are stroked, so both colours have to be set.
    c.setFillColor(colour);
    c.setStrokeColor(colour);
    c.beginPath();
    c.moveTo(s.width * 0.16, s.height * 0.4);
    c.addLineTo(s.width * 0.3, s.height * 0.4);
    c.addLineTo(s.width * 0.48, s.height * 0.24);
    c.addLineTo(s.width * 0.48, s.height * 0.76);
    c.addLineTo(s.width * 0.3, s.height * 0.6);
    c.addLineTo(s.width * 0.16, s.height * 0.6);
    c.closePath();
    c.fillPath();
    c.setLineWidth(2.5);
    c.setLineCap(platform::LineCap::Round);
    c.beginPath();
    if (muted) {
        // The second moveTo lifts the pen, which makes two separate strokes of the cross within
        // one path.
        c.moveTo(s.width * 0.6, s.height * 0.38);
        c.addLineTo(s.width * 0.82, s.height * 0.62);
        c.moveTo(s.width * 0.82, s.height * 0.38);
        c.addLineTo(s.width * 0.6, s.height * 0.62);
    } else {
        for (double r : {0.16, 0.28}) {
            // Moves to the point where the arc starts, at -0.8 radians. Without this, addArc would
            // join the previous arc's end to the new start with a line. At 44 by 44 the inner wave
            // has radius 7.04 and starts near (26.0, 16.9).
            c.moveTo(s.width * 0.48 + s.width * r * std::cos(-0.8),
                     s.height / 2 + s.width * r * std::sin(-0.8));
            c.addArc(s.width * 0.48, s.height / 2, s.width * r, -0.8, 0.8, false);
        }
    }
    c.strokePath();
}

// The four picture scale modes: fitted, full screen, original size, filled.
void scaleMode(GraphicsContext& c, Size s, const Color& colour, int mode) {
    c.setStrokeColor(colour);
    c.setFillColor(colour);
    c.setLineWidth(2);
    // The outline shared by all modes; only the filling inside it differs. At 44 by 44 it is 29.92
    // wide and 22.88 high.
    const Rect screen{s.width * 0.16, s.height * 0.24, s.width * 0.68, s.height * 0.52};
    c.strokeRect(screen);
    switch (mode) {
        case 0:
            // insetBy takes the amount off each side, so 64 percent of the width and 90 percent of
            // the height stay filled, leaving broad strips left and right.
            c.fillRect(screen.insetBy(screen.width() * 0.18, screen.height() * 0.05));
            break;
        case 1: {
            const double a = s.width * 0.12;
            for (int i = 0; i < 4; ++i) {
                // The remainder of i picks left or right and the quotient picks top or bottom, so
                // 0 to 3 are top left, top right, bottom left and bottom right. The 3 point offset
                // keeps the corners clear of the outline's stroke.
                const double x = i % 2 ? screen.maxX() - 3 : screen.minX() + 3;
                const double y = i / 2 ? screen.maxY() - 3 : screen.minY() + 3;
                // The signs turn both legs of each corner triangle toward the inside of the
                // screen.
                const double dx = i % 2 ? -a : a, dy = i / 2 ? -a : a;
                c.beginPath();
                c.moveTo(x, y);
                c.addLineTo(x + dx, y);
                c.addLineTo(x, y + dy);
                c.closePath();
                c.fillPath();
            }
            break;
        }
        case 2:
            // Leaves 36 percent of the width and 40 percent of the height, a small block in the
            // middle.
            c.fillRect(screen.insetBy(screen.width() * 0.32, screen.height() * 0.3));
            break;
        // Mode 3 ends up here, as would any other number.
        default:
            c.fillRect(screen);
            break;
    }
}

// The rim disc goes first and the smaller fill disc covers its middle, so a ring 1.5 points wide
// remains visible. In a 22 point picture the discs measure 21 and 18. In the opposite order the
// rim disc would lie over the fill.
void ball(GraphicsContext& c, Size s, const Color& fill, const Color& rim) {
    c.setFillColor(rim);
    c.fillEllipseInRect({0.5, 0.5, s.width - 1, s.height - 1});
    c.setFillColor(fill);
    c.fillEllipseInRect({2, 2, s.width - 4, s.height - 4});
}

void track(GraphicsContext& c, Size s, const Color& colour) {
    c.setFillColor(colour);
    c.beginPath();
    // A radius of half the height makes round ends. A 12 by 8 track has radius 4 at each end and 4
    // points of straight edge between them.
    c.addRoundedRect({0, 0, s.width, s.height}, s.height / 2);
    c.fillPath();
}

// Ignores the colour it is given. At 12 by 90 the corner radius of 5 leaves a column 2 points wide
// with straight top and bottom edges.
void background(GraphicsContext& c, Size s, const Color&) {
    c.setFillColor(Color(0, 0, 0, 0.6));
    c.beginPath();
    c.addRoundedRect({0, 0, s.width, s.height}, 5);
    c.fillPath();
}

void logo(GraphicsContext& c, Size s, const Color& colour) {
    c.setStrokeColor(colour);
    c.setFillColor(colour);
    c.setLineWidth(2);
    c.beginPath();
    c.addRoundedRect({2, 2, s.width - 4, s.height - 4}, 6);
    c.strokePath();
    triangle(c, s.width * 0.4, s.height * 0.28, s.width * 0.25, s.height * 0.44, true);
}

// A quarter disc (or ring, inner > 0) about the point (cx, cy), filled with the colour.
void quarter(GraphicsContext& c, double cx, double cy, double outer, double inner, const Color& colour) {
    c.setFillColor(colour);
    c.beginPath();
    // The sweep from M_PI to 1.5 * M_PI is the upper left quarter as y grows downward, so a centre
    // at the lower right corner spreads the shape over the picture.
    c.addArc(cx, cy, outer, M_PI, 1.5 * M_PI, false);
    // For a ring the inner arc runs back in the opposite direction, so the path follows the band's
    // outline and closePath joins its ends. For a disc a line to the centre closes the wedge.
    if (inner > 0)
        c.addArc(cx, cy, inner, 1.5 * M_PI, M_PI, true);
    else
        c.addLineTo(cx, cy);
    c.closePath();
    c.fillPath();
}

// The one-hand control: its quarter panel (460 points, so that the play ring's fixed touch band of 370 to
// 440 points lies on it), the ring tracks drawn where the rings place them, thumbs and round buttons that
// show the action a tap performs.
void singleHandArtworks(std::vector<Artwork>& out) {
    const Size button{64, 64};
    // The dark ground under each round button's glyph. The painters below capture it by value
    // because they are stored in the table and run after this function has returned.
    auto disc = [](GraphicsContext& c, Size s) {
        c.setFillColor(Color(0, 0, 0, 0.55));
        c.fillEllipseInRect({2, 2, s.width - 4, s.height - 4});
    };
    out.push_back({"singHandOper_background.png", {460, 460}, [](GraphicsContext& c, Size s, const Color&) {
                       quarter(c, s.width, s.height, s.width, 0, Color(0.08, 0.08, 0.08, 0.72));
                   }});
    out.push_back({"volume_slider_max_bg.png", {230, 230}, [](GraphicsContext& c, Size s, const Color&) {
                       quarter(c, s.width, s.height, s.width, 0, Color(0, 0, 0, 0.35));
                   }});
    // The play ring's track: the ring lies around (width − 18, height + 24) of the picture.
    out.push_back({"play_progress_track.png", {440, 440}, [](GraphicsContext& c, Size s, const Color&) {
                       // In this 440 point picture the centre is (422, 464), 24 points below the
                       // lower edge. Radii 404 and 432 make a band 28 thick, and what falls
                       // outside the bitmap is cut off.
                       quarter(c, s.width - 18, s.height + 24, 432, 404, kTrackBlue);
                   }});
    // The volume ring's track: around (width − 22, height − 2) of the picture.
    out.push_back({"volume_slider_max.png", {220, 220}, [](GraphicsContext& c, Size s, const Color&) {
                       // At 220 points the centre is (198, 218), and radii 186 and 208 make a band
                       // 22 thick.
                       quarter(c, s.width - 22, s.height - 2, 208, 186, kTrackBlue);
                   }});
    out.push_back({"play_progress_thumb.png", {30, 30}, [](GraphicsContext& c, Size s, const Color&) {
                       ball(c, s, Color(1, 1, 1, 1), Color(0, 0, 0, 0.35));
                   }});
    // The highlighted thumb differs only in its rim. It names its colours itself, so the table's
    // highlight flag stays false.
    out.push_back(
        {"play_progress_thumb_h.png", {30, 30}, [](GraphicsContext& c, Size s, const Color&) {
             ball(c, s, Color(1, 1, 1, 1), kGlyphHighlighted);
         }});
    out.push_back({"btn_volume_arrow.png", {26, 26}, [](GraphicsContext& c, Size s, const Color&) {
                       ball(c, s, Color(1, 1, 1, 1), Color(0, 0, 0, 0.35));
                   }});
    out.push_back(
        {"btn_volume_arrow_h.png", {26, 26}, [](GraphicsContext& c, Size s, const Color&) {
             ball(c, s, Color(1, 1, 1, 1), kGlyphHighlighted);
         }});
    // Shown while playing: a tap pauses.
    out.push_back({"btn_single_forward.png", button, [disc](GraphicsContext& c, Size s, const Color& k) {
                       disc(c, s);
                       pause(c, s, k);
                   }});
    // Shown while paused: a tap plays.
    out.push_back({"btn_single_pause.png", button, [disc](GraphicsContext& c, Size s, const Color& k) {
                       disc(c, s);
                       play(c, s, k);
                   }});
    // This file carries the double triangle pointing right; the single play triangle is in
    // btn_single_pause.png. Match these buttons by picture rather than by file name.
    out.push_back({"btn_single_play.png", button, [disc](GraphicsContext& c, Size s, const Color& k) {
                       disc(c, s);
                       skip(c, s, k, true);
                   }});
    out.push_back({"btn_single_backward.png", button, [disc](GraphicsContext& c, Size s, const Color& k) {
                       disc(c, s);
                       skip(c, s, k, false);
                   }});
    out.push_back({"btn_single_volume.png", button, [disc](GraphicsContext& c, Size s, const Color& k) {
                       disc(c, s);
                       speaker(c, s, k, false);
                   }});
    out.push_back({"btn_single_volume_mute.png", button, [disc](GraphicsContext& c, Size s, const Color& k) {
                       disc(c, s);
                       speaker(c, s, k, true);
                   }});
}

// A normal and a highlighted file from one glyph.
void pair(std::vector<Artwork>& out, const std::string& normal, const std::string& highlighted, Size size,
          const std::function<void(GraphicsContext&, Size, const Color&)>& glyph) {
    // Both entries hold the same painter and differ only in the flag, so the glyph must draw with
    // the colour it receives or the two files come out alike.
    out.push_back({normal, size, glyph, false});
    out.push_back({highlighted, size, glyph, true});
}

// Builds the whole table anew on each call; nothing is drawn until a painter runs. File names have
// to be distinct, since two entries with one name would be written to the same path.
std::vector<Artwork> artworks() {
    std::vector<Artwork> out;
    const Size transport{36, 36}, playSize{40, 40}, panel{44, 44};
    // play and pause have exactly the painter's parameters and are passed as they are. Glyphs with
    // an extra flag, such as skip and step, are wrapped in a lambda that fixes it.
    pair(out, "btn_play.png", "btn_play_h.png", playSize, play);
    pair(out, "btn_pause.png", "btn_pause_h.png", playSize, pause);
    pair(out, "btn_backforward.png", "btn_backforward_h.png", transport,
         [](GraphicsContext& c, Size s, const Color& k) { skip(c, s, k, false); });
    pair(out, "btn_forward.png", "btn_forward_h.png", transport,
         [](GraphicsContext& c, Size s, const Color& k) { skip(c, s, k, true); });
    pair(out, "btn_play_previous.png", "btn_play_previous_h.png", transport,
         [](GraphicsContext& c, Size s, const Color& k) { step(c, s, k, false); });
    pair(out, "btn_play_next.png", "btn_play_next_h.png", transport,
         [](GraphicsContext& c, Size s, const Color& k) { step(c, s, k, true); });
    pair(out, "buttom_N+_normal.png", "buttom_N+_press.png", {28, 28}, television);
    pair(out, "play_Lock.png", "play_Lock_highlighted.png", panel,
         [](GraphicsContext& c, Size s, const Color& k) { padlock(c, s, k, true); });
    pair(out, "play_Unlock.png", "play_Unlock_highlighted.png", panel,
         [](GraphicsContext& c, Size s, const Color& k) { padlock(c, s, k, false); });
    pair(out, "mute.png", "mute_highlighted.png", panel,
         [](GraphicsContext& c, Size s, const Color& k) { speaker(c, s, k, true); });
    pair(out, "nonemute.png", "nonemute_highlighted.png", panel,
         [](GraphicsContext& c, Size s, const Color& k) { speaker(c, s, k, false); });
    // The position in this list is the number passed to scaleMode, so the order must match its
    // cases: index 1 gives VXCM_FullScreen.png and VXCM_FullScreen_h.png with the four corners.
    const char* modes[] = {"VXCM_Normal", "VXCM_FullScreen", "VXCM_Origin", "VXCM_Fill"};
    for (int mode = 0; mode < 4; ++mode)
        pair(out, std::string(modes[mode]) + ".png", std::string(modes[mode]) + "_h.png", panel,
             [mode](GraphicsContext& c, Size s, const Color& k) { scaleMode(c, s, k, mode); });
    out.push_back({"playControlBackground.png", {12, 90}, background});
    out.push_back({"player_logo.png", {48, 30}, logo});
    // The slider balls are separate entries because highlighting changes the rim and disabling
    // changes the fill, which a single glyph colour could not express.
    out.push_back({"slider_ball.png", {22, 22}, [](GraphicsContext& c, Size s, const Color&) {
                       ball(c, s, Color(1, 1, 1, 1), Color(0, 0, 0, 0.35));
                   }});
    out.push_back({"slider_ball_highlighted.png", {22, 22}, [](GraphicsContext& c, Size s, const Color&) {
                       ball(c, s, Color(1, 1, 1, 1), kGlyphHighlighted);
                   }});
    out.push_back({"slider_ball_disabled.png", {22, 22}, [](GraphicsContext& c, Size s, const Color&) {
                       ball(c, s, Color(0.6, 0.6, 0.6, 1), Color(0, 0, 0, 0.35));
                   }});
    out.push_back({"slider_Volume_Thumbnail.png", {18, 18}, [](GraphicsContext& c, Size s, const Color&) {
                       ball(c, s, Color(1, 1, 1, 1), Color(0, 0, 0, 0.35));
                   }});
    out.push_back({"PlayerSliderMinTrack.png", {12, 8}, [](GraphicsContext& c, Size s, const Color&) {
                       track(c, s, kTrackBlue);
                   }});
    out.push_back({"PlayerSliderMaxTrack.png", {12, 8}, [](GraphicsContext& c, Size s, const Color&) {
                       track(c, s, Color(0.3, 0.3, 0.3, 0.9));
                   }});
    out.push_back({"SliderMinTrack.png", {10, 6}, [](GraphicsContext& c, Size s, const Color&) {
                       track(c, s, kTrackBlue);
                   }});
    out.push_back({"SliderMaxTrack.png", {10, 6}, [](GraphicsContext& c, Size s, const Color&) {
                       track(c, s, Color(0.75, 0.75, 0.75, 0.9));
                   }});
    singleHandArtworks(out);
    return out;
}

// Returns null when no bitmap context can be made. The context is current only while the painter
// runs; push and pop must stay balanced so that the previous one is current again afterwards.
std::shared_ptr<platform::Image> draw(const Artwork& artwork) {
    auto context = GraphicsContext::bitmap(artwork.size, 1.0);
    if (!context) return nullptr;
    GraphicsContext::push(context.get());
    artwork.paint(*context, artwork.size, artwork.highlighted ? kGlyphHighlighted : kGlyph);
    GraphicsContext::pop();
    return context->makeImage();
}

}  // namespace

std::vector<std::string> playerImageFiles() {
    std::vector<std::string> files;
    for (const Artwork& artwork : artworks()) files.push_back(artwork.file);
    return files;
}

// Stops at the first picture that fails and leaves the files already written in place. The error
// text is set only on failure, and the caller may pass null for it.
bool drawPlayerImages(const std::string& resourceFolder, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(resourceFolder) / VXImage::kNamedImageFolder;
    std::error_code ec;
    // An existing folder is no error. This overload reports trouble through ec instead of
    // throwing; ec is not read, and the writes below decide the result.
    std::filesystem::create_directories(folder, ec);
    for (const Artwork& artwork : artworks()) {
        const std::filesystem::path path = folder / artwork.file;
        auto image = draw(artwork);
        // The null test comes first so that pngData is not called on a missing image.
        if (!image || !platform::FileManager::writeToFile(image->pngData(), path.string(), true)) {
            if (error) *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace vexo::VXPlayerArtwork
