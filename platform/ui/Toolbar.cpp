/*
 * Turns a list of bar button items into views and places them in a row, centred vertically. A new
 * list or a change reported by an item leads to rebuild(), which makes the views afresh and lays
 * them out. layoutSubviews() pairs items and views by index, so the two lists must stay equally
 * long. Style, tint, translucency and background image go through applyAppearance() and leave the
 * items alone.
 */
#include "platform/ui/Toolbar.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"

namespace platform {

namespace {
constexpr double kEdge = 12;
constexpr double kGap = 10;
}  // namespace

void Toolbar::initWithFrame(const Rect& frame) {
    // The base class creates the layer that applyAppearance() writes to, so it runs first.
    View::initWithFrame(frame);
    applyAppearance();
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    items_ = std::move(items);
    rebuild();
}

void Toolbar::setBarStyle(BarStyle s) {
    barStyle_ = s;
    applyAppearance();
}
void Toolbar::setTintColor(std::optional<Color> c) {
    tint_ = std::move(c);
    applyAppearance();
}
void Toolbar::setTranslucent(bool t) {
    translucent_ = t;
    applyAppearance();
}
void Toolbar::setBackgroundImage(std::shared_ptr<Image> image, BarMetrics) {
    background_ = std::move(image);
    applyAppearance();
}

void Toolbar::applyAppearance() {
    setBackgroundColor(barBackgroundColor(barStyle_, tint_, translucent_));
    layer().setContents(background_);
    layer().setContentsGravity(ContentsGravity::Resize);
}

void Toolbar::rebuild() {
    for (auto& v : views_)
        if (v) v->removeFromSuperview();
    views_.clear();
    // The items store the handler and the toolbar stores the items, so a strong pointer here would
    // form a cycle that keeps the toolbar alive. An item that outlives the bar finds the weak
    // pointer empty.
    std::weak_ptr<View> weak = sharedView();
    for (auto& item : items_) {
        auto v = BarButtonItem::makeBarView(item, height);
        if (item)
            item->setChangeHandler([weak] {
                if (auto t = weak.lock()) static_cast<Toolbar*>(t.get())->rebuild();
            });
        if (v) addSubview(v);
        // Null views are stored too, which keeps the indexes of views_ in line with items_.
        views_.push_back(v);
    }
    layoutSubviews();
}

void Toolbar::layoutSubviews() {
    Rect b = bounds();
    double widths = 0;
    int flexible = 0;
    // Counted from the whole list, so spaces and null items have gaps beside them as well.
    const double gaps = items_.empty() ? 0 : static_cast<double>(items_.size() - 1);
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i]) continue;
        if (items_[i]->isFlexibleSpace())
            ++flexible;
        else if (items_[i]->isFixedSpace())
            widths += items_[i]->width();
        else if (views_[i])
            widths += views_[i]->frame().width();
    }
    // Items that do not fit at the usual spacing come closer, the gaps first and then the edges, rather than
    // pushing the last ones off the bar.
    double gap = kGap;
    double edge = kEdge;
    const double room = b.width() - widths;
    if (room < 2 * kEdge + gaps * kGap) {
        // With 2 gaps the usual spacing needs 24 + 20 = 44. Room of 34 gives gaps of 5 and full
        // edges of 12; room of 20 gives gaps of 0 and edges of 10.
        gap = gaps > 0 ? std::max(0.0, (room - 2 * kEdge) / gaps) : kGap;
        edge = std::clamp((room - gaps * gap) / 2, 0.0, kEdge);
    }
    // What remains goes to the flexible spaces in equal shares; without them it stays empty at the
    // right.
    double spare = std::max(0.0, b.width() - 2 * edge - widths - gaps * gap);
    double share = flexible ? spare / flexible : 0;
    double x = edge;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) x += gap;
        if (!items_[i]) continue;
        if (items_[i]->isFlexibleSpace()) {
            x += share;
        } else if (items_[i]->isFixedSpace()) {
            x += items_[i]->width();
        } else if (auto& v = views_[i]) {
            Rect f = v->frame();
            v->setFrame(Rect(x, (b.height() - f.height()) / 2, f.width(), f.height()));
            x += f.width();
        }
    }
}

}  // namespace platform
