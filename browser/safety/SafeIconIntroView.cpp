/*
 * Builds a fixed panel that explains one safety state, taking its texts, icon and title colour
 * from the shared explanations. create stores the index and then runs build once, so the panel
 * does not follow later changes of state.
 */
#include "browser/safety/SafeIconIntroView.h"

#include "browser/safety/SafeStateMeanings.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {

// The view's own index order.
constexpr SafeStateMeaning kOrder[] = {SafeStateMeaning::Unchecked, SafeStateMeaning::Unknown, SafeStateMeaning::Safe,
                                       SafeStateMeaning::Risk};

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// The clear background lets the panel image show through. It also matters where the title, ending
// at y 63, overlaps the detail line, which starts at y 60.
std::shared_ptr<platform::Label> label(const platform::Rect& frame, double boldSize) {
    auto l = platform::Label::create(frame);
    l->setFont(platform::Font::boldSystemFontOfSize(boldSize));
    l->setBackgroundColor(platform::Color::clearColor());
    return l;
}

}  // namespace

std::shared_ptr<SafeIconIntroView> SafeIconIntroView::create(const platform::Rect& frame, int safeState) {
    auto view = make<SafeIconIntroView>(frame);
    view->_safeState = safeState;
    view->build();
    return view;
}

void SafeIconIntroView::build() {
    _background = platform::ImageView::create(bounds());
    _background->setImage(platform::Image::imageNamed("iconIntroBg.png"));
    _background->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // Added first so that the heading, icon and texts lie above it.
    addSubview(_background);

    _heading = label({60, 7, 200, 30}, 12);
    _heading->setTextColor(platform::Color::whiteColor());
    _heading->setText(localized("KLSafeChecker_view_Title"));
    addSubview(_heading);

    // The range is tested before the index reaches kOrder. Index 1 gives Unknown and index 2 gives
    // Safe, the reverse of the enum's own numbering, while 7 falls back to entry 0; safeState()
    // still returns 7.
    const bool known = _safeState >= 0 && _safeState <= 3;
    const SafeStateExplanation& meaning = explanationOf(kOrder[known ? _safeState : 0]);
    _iconView = platform::ImageView::create({23, 45, 28, 32.9});
    _iconView->setImage(platform::Image::imageNamed(meaning.image));
    addSubview(_iconView);
    _labelTitle = label({60, 43, 230, 20}, 13);
    _labelTitle->setTextColor(meaning.titleColor);
    _labelTitle->setText(localized(meaning.titleKey));
    addSubview(_labelTitle);
    _labelDetail = label({60, 60, 230, 20}, 10);
    _labelDetail->setTextColor(safeStateDetailColor());
    _labelDetail->setText(localized(meaning.detailKey));
    addSubview(_labelDetail);
}

}  // namespace browser
