/*
 * Keeps a tab's state and its strip view in step: most setters store a value and pass it on to the
 * LMTab. initWithWebID builds both halves and makes the item the strip view's delegate, so taps
 * arrive here and go on to the item's own, weakly held delegate. serialize and deSerialize carry
 * address, title, selection and privacy to and from a dictionary.
 */
#include "browser/tabs/LMTabItem.h"

#include "browser/shell/utilities/LMNSURL.h"
#include "platform/base/Format.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

int& tabCounter() {
    static int counter = 1000000;
    return counter;
}

}  // namespace

void LMTabItem::resetTabCounter() { tabCounter() = 1000000; }

std::shared_ptr<LMTabItem> LMTabItem::initWithWebID(const std::optional<std::string>& webID) {
    // The static initialiser runs once per process, so the reset hook is added with the first item
    // and not again for later ones.
    static const bool registered = [] {
        platform::Singletons::addResetHook([] { resetTabCounter(); });
        return true;
    }();
    (void)registered;
    auto item = std::make_shared<LMTabItem>(Token{});
    // The first item gets "1000000", the next "1000001". A number is used up even when setWebID
    // replaces it a few lines later.
    item->_ID = platform::stringWithFormat("%d", tabCounter()++);
    // The strip view has to exist before the setters below, which reach through _tab without a
    // null check.
    item->_tab = LMTab::create(platform::Rect(0, 0, LMTab::kWidth, LMTab::kHeight));
    item->_tab->setDelegate(item);
    item->setWebID(webID);
    item->setSelected(false);
    item->setIncognito(false);
    return item;
}

void LMTabItem::setWebID(const std::optional<std::string>& webID) {
    _webID = webID;
    // Clearing the page id leaves _ID as it was; no new number is drawn from the counter.
    if (webID) _ID = *webID;
}

void LMTabItem::setTitle(const std::string& title) {
    _title = title;
    _tab->titleLabel()->setText(title);
}

void LMTabItem::setSelected(bool selected) {
    _selected = selected;
    _tab->setSelected(selected);
}

void LMTabItem::setIncognito(bool incognito) {
    _state.tabIncognito = incognito ? 1 : 0;
    // This overwrites any style set before, so a caller that wants another style must call
    // setStyle afterwards.
    setStyle(incognito ? 2 : 0);
}

int LMTabItem::style() const { return _tab->style(); }

void LMTabItem::setStyle(int style) { _tab->setStyle(style); }

void LMTabItem::setBadge(unsigned badge) {
    _badge = badge;
    if (badge)
        _tab->showBadge(badge);
    else
        _tab->hideBadge();
}

void LMTabItem::setLogo(std::shared_ptr<platform::Image> logo) {
    // Compares pointers, not pixels: setting the same image object again costs no new layout.
    if (logo == _logo) return;
    _logo = std::move(logo);
    _tab->logoView()->setImage(_logo);
    _tab->setNeedsLayout();
}

void LMTabItem::setCanBeClosed(bool canBeClosed) {
    _canBeClosed = canBeClosed;
    _tab->setShowCloseButton(canBeClosed);
}

void LMTabItem::startLoading() { _tab->startLoadingAnimation(); }

void LMTabItem::stopLoading() { _tab->stopLoadingAnimation(); }

std::optional<platform::Value::Dictionary> LMTabItem::serialize() const {
    if (!_url) return std::nullopt;
    return platform::Value::Dictionary{{"url", platform::Value(_url->absoluteString())},
                                       {"title", platform::Value(_title)},
                                       {"selected", platform::Value(_selected)},
                                       {"incognito", platform::Value(incognito())}};
}

void LMTabItem::deSerialize(const platform::Value& entry) {
    // An address that does not parse clears the old one, while title, selection and privacy are
    // still taken from the entry.
    if (auto url = LMNSURL::URLWithString(entry["url"].stringValue())) {
        url->setSource(5);
        _url = *url;
    } else {
        _url.reset();
    }
    setTitle(entry["title"].stringValue());
    setSelected(entry["selected"].boolValue());
    setIncognito(entry["incognito"].boolValue());
}

std::string LMTabItem::description() const {
    return platform::stringWithFormat("\n{\n\tid:%@\n\turl:%@\n\ttitle:%@\n\tselected:%d\n\tincognito:%d\n}\n",
                                      _webID.value_or("(null)"), _url ? _url->absoluteString() : "(null)", _title,
                                      _selected ? 1 : 0, incognito() ? 1 : 0);
}

void LMTabItem::tabTappedWithTapCount(LMTab&, int count) {
    auto d = delegate();
    // Once a tap has closed the tab, _valid stays false here and later taps are ignored.
    if (!d || !_valid) return;
    if (count == 1) {
        d->LMTabItemShowTab(shared_from_this());
    } else if (count >= 2) {
        // Two or more taps close. The delegate still sees valid() as true during this call, since
        // the flag drops afterwards.
        d->LMTabItemCloseTab(shared_from_this());
        _valid = false;
    }
}

}  // namespace browser
