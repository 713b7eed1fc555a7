/*
 * Keeps the quick links in memory and treats the plist as their saved copy. Methods that use the
 * list read the file on first need, through ensureRead or getNavData. Each change edits the list
 * and calls saveToPlist, which queues a write and then tells the delegate on the main thread.
 * Addresses are compared through normalizedUrl, both for duplicates and for matching links to the
 * catalogue.
 */
#include "browser/startpage/QuickLinkData.h"

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/NavDataManager.h"
#include "browser/startpage/QuickLinkCategoryCollection.h"
#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelData.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace browser {

namespace {

const std::string kCategoryName = "QuickLink";

std::string stringOf(const platform::Value& value, const char* key) { return value[key].stringValue(); }

// The search resumes at the place just erased, so back-to-back occurrences go too. The part must
// not be empty, or the loop would never end.
void removeAll(std::string& text, const std::string& part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

platform::Value fileContent(const platform::Value& links) {
    return platform::Value::dictionary({{"category", kCategoryName}, {"content", links}});
}

}  // namespace

// One operation at a time keeps the saves in the order they were queued, so the newest list is the
// last one written.
QuickLinkData::QuickLinkData() : _operationQueue(platform::OperationQueue::create("QuickLinkSave", 1)) {}

QuickLinkData::~QuickLinkData() {
    // Queued saves hold their own copy of the list; let them reach the disk.
    _operationQueue->waitUntilAllOperationsAreFinished();
}

std::string QuickLinkData::seedPath() {
    return platform::Bundle::mainBundle()->resourcePath() + "/StartViewResources.bundle/Misc/" + kFileName +
           ".plist";
}

std::string QuickLinkData::plistPath(bool seed) {
    // Without a cache folder the list has no file of its own; it is not put anywhere else instead.
    std::string cache = LMPluginStartView::cachePath();
    std::string path = cache.empty() ? std::string() : cache + "/" + kFileName + ".plist";
    // A save asks for the path without the seed: it is about to write the file, so copying the
    // package's version first would be pointless. Reading asks with the seed and gets a path even
    // when there is no cache folder.
    if (!seed) return path;
    if (path.empty()) return seedPath();
    auto fm = platform::FileManager::defaultManager();
    if (fm->fileExistsAtPath(path) || fm->copyItemAtPath(seedPath(), path)) return path;
    return seedPath();
}

void QuickLinkData::readFromPlist() {
    // Set before the file is opened, so a missing or unreadable file leaves an empty list and
    // ensureRead does not try again.
    _read = true;
    _linkItems = platform::Value::array();
    auto file = platform::PropertyList::readDictionaryFile(plistPath(true));
    if (!file) return;
    if (const auto* content = (*file)["content"].arrayValue())
        for (const auto& link : *content)
            if (link.isDictionary()) _linkItems.append(link);
}

void QuickLinkData::waitUntilSaved() { _operationQueue->waitUntilAllOperationsAreFinished(); }

void QuickLinkData::ensureRead() {
    if (!_read) readFromPlist();
}

platform::Value QuickLinkData::getNavData() {
    // Unlike ensureRead, this goes back to the file whenever the list is empty, even if it was
    // read before.
    if (!_read || _linkItems.size() == 0) readFromPlist();
    return fileContent(_linkItems);
}

std::string QuickLinkData::normalizedUrl(const std::string& url) {
    std::string text = url;
    if (text.starts_with("http://")) removeAll(text, "http://");
    if (text.starts_with("www.")) removeAll(text, "www.");
    if (text.ends_with("/")) text.pop_back();
    return text;
}

// Only the address counts here: the same site under another title is still a duplicate.
bool QuickLinkData::navDataExists(const platform::Value& link) {
    if (!link.isDictionary()) return false;
    ensureRead();
    std::string wanted = normalizedUrl(stringOf(link, "url"));
    for (std::size_t i = 0; i < _linkItems.size(); ++i)
        if (normalizedUrl(stringOf(_linkItems.at(i), "url")) == wanted) return true;
    return false;
}

int QuickLinkData::addNavData(const platform::Value& link) {
    // Duplicates are checked before the limit, so a link already in a full list is answered with
    // kAlreadyPresent, not kListFull. With 13 links one more is accepted; with 14 it is refused.
    if (navDataExists(link)) return kAlreadyPresent;
    ensureRead();
    if (_linkItems.size() >= kMaxLinks) return kListFull;
    _linkItems.append(platform::Value::dictionary({{"title", stringOf(link, "title")},
                                                   {"url", stringOf(link, "url")},
                                                   {"img", stringOf(link, "img")}}));
    saveToPlist();
    return kAdded;
}

void QuickLinkData::deleteNavData(const platform::Value& link) {
    if (!link.isDictionary()) return;
    ensureRead();
    std::string title = stringOf(link, "title");
    std::string url = stringOf(link, "url");
    // Never null, since _linkItems is an array from construction on and readFromPlist replaces it
    // with another array.
    auto* items = _linkItems.arrayValue();
    for (auto it = items->begin(); it != items->end(); ++it) {
        if (stringOf(*it, "title") != title) continue;
        // Links may share a title; the address tells them apart when the caller gives one.
        if (!url.empty() && normalizedUrl(stringOf(*it, "url")) != normalizedUrl(url)) continue;
        // Erasing invalidates the iterator, so the loop must end here; a second matching link
        // would stay.
        items->erase(it);
        saveToPlist();
        return;
    }
}

// The target index is the link's final position, counted after it has been taken out. Moving 0 to
// 2 in A B C D leaves B C D, then gives B C A D. The largest allowed target, count - 1, equals the
// shortened list's size and so inserts at the end.
void QuickLinkData::moveNavDataFromIndex(int from, int to) {
    ensureRead();
    auto* items = _linkItems.arrayValue();
    int count = static_cast<int>(items->size());
    if (from < 0 || to < 0 || from >= count || to >= count) return;
    platform::Value moved = std::move((*items)[static_cast<std::size_t>(from)]);
    items->erase(items->begin() + from);
    items->insert(items->begin() + to, std::move(moved));
    saveToPlist();
}

std::shared_ptr<platform::Image> QuickLinkData::getImage(const std::string& name) {
    if (name.empty()) return nullptr;
    return platform::Image::imageNamed("StartViewResources.bundle/Images/QuickLinkIcons/" + name);
}

platform::Value QuickLinkData::lastData() {
    ensureRead();
    if (_linkItems.size() == 0) return {};
    return _linkItems.at(_linkItems.size() - 1);
}

void QuickLinkData::saveToPlist() {
    // The save writes the list as it is now; the main thread may change its own list meanwhile.
    platform::Value content = fileContent(_linkItems);
    std::string path = plistPath(false);
    // A strong pointer held by the block could make the destructor run on the queue, where it
    // would wait for the very operation it is in. With the weak one, a notice that arrives after
    // the object is gone is dropped.
    std::weak_ptr<QuickLinkData> weak = weak_from_this();
    _operationQueue->addOperationWithBlock([content = std::move(content), path, weak] {
        if (!path.empty()) platform::PropertyList::writeFile(content, path);
        platform::performOnMainThread(
            [weak] {
                auto self = weak.lock();
                if (!self) return;
                if (auto delegate = self->doneDelegate()) delegate->operationDone(*self, 0);
            },
            false);
    });
}

std::shared_ptr<CategoryCollection> QuickLinkData::categoryCollection() {
    auto collection = std::make_shared<QuickLinkCategoryCollection>();
    std::string holder = NavDataManager::getNavHolderPlistFilePath();
    // Without a catalogue file the collection is returned with no channels, and the matching below
    // finds nothing to select.
    auto file = holder.empty() ? std::nullopt : platform::PropertyList::readDictionaryFile(holder);
    if (file) {
        collection->setVersion((*file)["version"].stringValue());
        if (const auto* categories = (*file)["category"].arrayValue()) {
            for (const auto& category : *categories) {
                std::string name = category["name"].stringValue();
                collection->addCategory(name);
                const auto* entries = category["entry"].arrayValue();
                // A category without an entry list still appears, just with no sites in it.
                if (!entries) continue;
                for (const auto& entry : *entries)
                    collection->addChannel(entry["channel"].stringValue(), entry["type"].intValue(),
                                           entry["title"].stringValue(), entry["desc"].stringValue(),
                                           entry["image"].stringValue(), name, false,
                                           entry["pinyin"].stringValue(), entry["url"].stringValue(), 0);
            }
        }
    }
    ensureRead();
    auto channels = collection->allChannels();
    for (std::size_t i = 0; i < _linkItems.size(); ++i) {
        const auto& link = _linkItems.at(i);
        for (const auto& channel : channels) {
            // A site counts as chosen only when a stored link has both its name and its address.
            if (channel->title == stringOf(link, "title") &&
                normalizedUrl(channel->url) == normalizedUrl(stringOf(link, "url"))) {
                // Selects on the collection directly. Going through channelDataOnSelected would
                // try to add the stored link again and post a notice. The first matching channel
                // is taken and the rest are skipped.
                collection->selectChannel(channel->key);
                break;
            }
        }
    }
    return collection;
}

}  // namespace browser
