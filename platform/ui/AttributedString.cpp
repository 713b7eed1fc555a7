/*
 * Stores UTF-8 text with a sorted list of runs, each holding the UTF-16 index where its attributes
 * begin; a run lasts until the next one starts or the cached length is reached. Attribute setters
 * go through modify, which cuts runs at the edges of the range, edits those between and tidies up
 * with coalesce. Text edits end in the replaceCharacters overload that takes an attributed string,
 * which rebuilds the runs and updates text and length together. Ranges are clamped first, so
 * out-of-range input shrinks instead of failing.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

namespace platform {

// Delegates compare by pointer: placeholders with equal metrics but separate objects stay in
// separate runs.
bool TextAttributes::operator==(const TextAttributes& o) const {
    return font == o.font && foregroundColor == o.foregroundColor && underlineStyle == o.underlineStyle &&
           underlineColor == o.underlineColor && kern == o.kern && paragraphStyle == o.paragraphStyle &&
           runDelegate == o.runDelegate && link == o.link && custom == o.custom;
}

// Each test asks whether a value is present, not what it is, so a kern of 0 or
// UnderlineStyle::None still overwrites. Absent attributes leave the current ones alone, so
// nothing can be cleared this way.
void TextAttributes::merge(const TextAttributes& o) {
    if (o.font) font = o.font;
    if (o.foregroundColor) foregroundColor = o.foregroundColor;
    if (o.underlineStyle) underlineStyle = o.underlineStyle;
    if (o.underlineColor) underlineColor = o.underlineColor;
    if (o.kern) kern = o.kern;
    if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
    if (o.runDelegate) runDelegate = o.runDelegate;
    if (o.link) link = o.link;
    for (const auto& [k, v] : o.custom) custom[k] = v;
}

// The length is measured on the sanitized text, which relies on text_ being declared before
// length_. Empty text still gets one run.
AttributedString::AttributedString(const std::string& text, const TextAttributes& attributes)
    : text_(sanitizeUtf8(text)), length_(utf16Length(text_)) {
    runs_.push_back({0, attributes});
}

Utf16Range AttributedString::clamp(Utf16Range r) const {
    size_t loc = std::min(r.location, length_);
    // Comparing with the room left avoids adding location and length, which could wrap around.
    // With a length of 10, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
    size_t len = std::min(r.length, length_ - loc);
    return {loc, len};
}

Utf16Range AttributedString::rangeOfRun(size_t i) const {
    size_t end = i + 1 < runs_.size() ? runs_[i + 1].start : length_;
    return {runs_[i].start, end - runs_[i].start};
}

const TextAttributes& AttributedString::attributesAtIndex(size_t index, Utf16Range* effective) const {
    static const TextAttributes none;
    if (runs_.empty()) {
        if (effective) *effective = {0, length_};
        return none;
    }
    // Finds the first run starting after index, then steps back one: with runs at 0, 3 and 7,
    // index 3 gives the run at 3. The result refers into runs_, so an edit can invalidate it.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](size_t i, const Run& r) { return i < r.start; });
    size_t k = it == runs_.begin() ? 0 : static_cast<size_t>(it - runs_.begin()) - 1;
    if (effective) *effective = rangeOfRun(k);
    return runs_[k].attributes;
}

size_t AttributedString::split(size_t index) {
    if (runs_.empty()) runs_.push_back({0, {}});
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](size_t i, const Run& r) { return i < r.start; });
    size_t k = static_cast<size_t>(it - runs_.begin()) - 1;
    if (runs_[k].start == index) return k;
    runs_.insert(runs_.begin() + static_cast<long>(k) + 1, Run{index, runs_[k].attributes});
    return k + 1;
}

// Needs runs sorted by start and length_ already up to date. The later of two runs with the same
// start wins, and runs at or past the end are dropped unless they would be the only one.
void AttributedString::coalesce() {
    std::vector<Run> out;
    for (auto& r : runs_) {
        if (!out.empty() && (out.back().attributes == r.attributes || r.start == out.back().start)) {
            if (r.start == out.back().start) out.back() = r;
            continue;
        }
        if (r.start >= length_ && !out.empty()) continue;
        out.push_back(std::move(r));
    }
    if (out.empty()) out.push_back({0, {}});
    out.front().start = 0;
    runs_ = std::move(out);
}

template <class F>
void AttributedString::modify(Utf16Range range, F&& change) {
    range = clamp(range);
    if (range.length == 0) return;
    // The start is cut first because cutting the end inserts further on and leaves first valid.
    // For {3, 4} in a single run of length 10, the runs become 0, 3 and 7, first is 1 and last is
    // 2.
    size_t first = split(range.location);
    size_t last = range.end() < length_ ? split(range.end()) : runs_.size();
    for (size_t k = first; k < last; ++k) change(runs_[k].attributes);
    coalesce();
}

void AttributedString::setAttributes(const TextAttributes& a, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t = a; });
}
void AttributedString::addAttributes(const TextAttributes& a, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.merge(a); });
}
void AttributedString::removeAttribute(TextAttribute attr, Utf16Range r) {
    modify(r, [&](TextAttributes& t) {
        switch (attr) {
            case TextAttribute::Font:
                t.font.reset();
                break;
            case TextAttribute::ForegroundColor:
                t.foregroundColor.reset();
                break;
            case TextAttribute::UnderlineStyle:
                t.underlineStyle.reset();
                break;
            case TextAttribute::UnderlineColor:
                t.underlineColor.reset();
                break;
            case TextAttribute::Kern:
                t.kern.reset();
                break;
            case TextAttribute::ParagraphStyle:
                t.paragraphStyle.reset();
                break;
            case TextAttribute::RunDelegate:
                t.runDelegate.reset();
                break;
            case TextAttribute::Link:
                t.link.reset();
                break;
        }
    });
}
void AttributedString::setCustomAttribute(const std::string& name, const Value& v, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.custom[name] = v; });
}
void AttributedString::removeCustomAttribute(const std::string& name, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.custom.erase(name); });
}
void AttributedString::setFont(const Font& f, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.font = f; });
}
void AttributedString::setForegroundColor(const Color& c, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.foregroundColor = c; });
}
void AttributedString::setUnderlineStyle(UnderlineStyle s, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.underlineStyle = s; });
}
void AttributedString::setKern(double k, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.kern = k; });
}
void AttributedString::setParagraphStyle(const ParagraphStyle& s, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.paragraphStyle = s; });
}
void AttributedString::setRunDelegate(std::shared_ptr<RunDelegate> d, Utf16Range r) {
    // A null delegate clears the attribute, which addAttributes cannot do.
    modify(r, [&](TextAttributes& t) { t.runDelegate = d; });
}
void AttributedString::setLink(const std::string& url, Utf16Range r) {
    modify(r, [&](TextAttributes& t) { t.link = url; });
}

void AttributedString::replaceCharacters(Utf16Range range, const AttributedString& insert) {
    range = clamp(range);
    // Both byte offsets must be taken while text_ still holds the old characters.
    size_t b0 = utf8OffsetForUtf16Index(text_, range.location);
    size_t b1 = utf8OffsetForUtf16Index(text_, range.end());
    // Remove the runs of the replaced range, shift the rest, and splice the inserted runs in.
    std::vector<Run> out;
    size_t delta = insert.length_;
    // A run that begins before the range keeps its start even if it reaches into the range; the
    // next run pushed marks its new end.
    for (size_t k = 0; k < runs_.size(); ++k) {
        Utf16Range rr = rangeOfRun(k);
        if (rr.end() <= range.location && rr.length > 0)
            out.push_back(runs_[k]);
        else if (rr.location < range.location)
            out.push_back(runs_[k]);
    }
    for (const Run& r : insert.runs_) out.push_back({range.location + r.start, r.attributes});
    // Copied because runs_ is replaced below. Replacing {2, 3} by one character, with runs at 0, 3
    // and 7 in a length of 10, gives starts 0, 2, 3 and 5: the old run at 3 resumes at 3 and the
    // one at 7 moves to 7 - 3 + 1.
    TextAttributes afterAttrs = attributesAtIndex(range.end());
    bool needAfter = range.end() < length_;
    std::vector<Run> tail;
    for (size_t k = 0; k < runs_.size(); ++k) {
        if (runs_[k].start > range.end())
            tail.push_back({runs_[k].start - range.length + delta, runs_[k].attributes});
    }
    if (needAfter) out.push_back({range.location + delta, afterAttrs});
    out.insert(out.end(), tail.begin(), tail.end());
    text_.replace(b0, b1 - b0, insert.text_);
    length_ = length_ - range.length + delta;
    // Stability matters: a run from an empty insert shares its start with the run after it, and
    // coalesce keeps the later one.
    std::stable_sort(out.begin(), out.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
    runs_ = std::move(out);
    coalesce();
}

void AttributedString::replaceCharacters(Utf16Range range, const std::string& text) {
    range = clamp(range);
    TextAttributes attrs;
    // Also covers inserting at 0, where no character comes before and the first one lends its
    // attributes. In an empty string the new text gets none.
    if (range.length > 0 || range.location < length_) attrs = attributesAtIndex(range.location);
    if (range.length == 0 && range.location > 0) attrs = attributesAtIndex(range.location - 1);
    replaceCharacters(range, AttributedString(text, attrs));
}

void AttributedString::appendString(const std::string& text) { replaceCharacters({length_, 0}, text); }
void AttributedString::append(const AttributedString& other) { replaceCharacters({length_, 0}, other); }
void AttributedString::insert(const AttributedString& other, size_t index) {
    replaceCharacters({index, 0}, other);
}
void AttributedString::deleteCharacters(Utf16Range range) { replaceCharacters(range, AttributedString()); }

AttributedString AttributedString::attributedSubstring(Utf16Range range) const {
    range = clamp(range);
    AttributedString out;
    out.text_ = utf16Substring(text_, range);
    out.length_ = range.length;
    for (size_t k = 0; k < runs_.size(); ++k) {
        Utf16Range rr = rangeOfRun(k);
        // Keeps the overlap, rebased to the substring: runs at 0, 3 and 7 cut by {2, 3} give
        // starts 0 and 1. An empty range overlaps nothing, so the second condition supplies its
        // one run.
        size_t s = std::max(rr.location, range.location), e = std::min(rr.end(), range.end());
        if (s < e || (range.length == 0 && out.runs_.empty() && rr.location <= range.location))
            out.runs_.push_back({s - range.location, runs_[k].attributes});
    }
    out.coalesce();
    return out;
}

}  // namespace platform
