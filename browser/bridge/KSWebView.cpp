/*
 * Fills page windows with bridge objects chosen by a configuration. doInitWithConfig loads the map
 * of names to classes; after that, each cleared window and each finished load gives the names
 * without a bridge object a new instance. The page title is remembered and passed to the delegate.
 */
#include "browser/bridge/KSWebView.h"

#include "browser/bridge/Bridge4iOS.h"
#include "browser/bridge/BridgeClassRegistry.h"
#include "platform/base/Log.h"
#include "platform/foundation/PropertyList.h"

namespace browser {

void KSWebView::doInitWithConfig(const std::string& path) {
    // Cleared first, so an unreadable file leaves no handlers instead of the old ones.
    _handlerDictionary.clear();
    if (path.empty()) return;
    std::optional<platform::Value> config = platform::PropertyList::readDictionaryFile(path);
    if (!config || !config->isDictionary()) {
        platform::log::warn("KSWebView: the bridge configuration {} is unreadable", path);
        return;
    }
    for (const auto& [name, className] : *config->dictionaryValue())
        if (className.isString()) _handlerDictionary[name] = className.stringValue();
}

std::shared_ptr<KSWebViewDelegate> KSWebView::ksDelegate() const {
    return std::dynamic_pointer_cast<KSWebViewDelegate>(delegate());
}

void KSWebView::reloadPage() {
    if (auto d = ksDelegate()) d->ksWebViewDidChangeWebViewTitle(*this, _pageTitle);
    reload();
}

void KSWebView::bridgeWebViewDidClearWindowObj() {
    auto self = std::static_pointer_cast<UIBridgedWebView>(sharedView());
    for (const auto& [name, className] : _handlerDictionary) {
        // Makes the second pass after loading harmless: an object already in place stays, with its
        // state.
        if (getWindowJSObj(name)) continue;
        std::shared_ptr<Bridge4iOS> object = BridgeClassRegistry::make(className);
        if (!object) continue;
        object->setName(name);
        // Comes after naming and before placing, so the delegate can set the object up before page
        // scripts can call it.
        ksWebViewWillActivateJSObject(name, object);
        object->injectTo(self);
    }
}

void KSWebView::bridgeWebViewDidFinishLoad() { bridgeWebViewDidClearWindowObj(); }

void KSWebView::bridgeWebViewDidRecvTitle(const std::string& title) {
    _pageTitle = title;
    if (auto d = ksDelegate()) d->ksWebViewDidChangeWebViewTitle(*this, title);
}

void KSWebView::ksWebViewWillActivateJSObject(const std::string& name, const std::shared_ptr<Bridge4iOS>& plugin) {
    if (auto d = ksDelegate()) d->ksWebViewWillActivateJSObject(*this, name, plugin);
}

}  // namespace browser
