/*
 * Loads one text table when the shared instance is built and looks texts up in it by key, with
 * _mutex guarding the table against a concurrent setLanguageDict.
 */
#include "vexo/foundation/VXText.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "vexo/foundation/VXBundle.h"

namespace vexo {

VXText::VXText() {
    // The language is fixed: no other table is read.
    std::optional<platform::Value> table =
        platform::PropertyList::readDictionaryFile(VXBundle::filePathWithLanguage("zh-Hans"));
    // Without a table the member stays null, and lookups fall back to the key.
    if (table) _languageDict = std::move(*table);
}

std::shared_ptr<VXText> VXText::sharedVXText() { return platform::Singletons::get<VXText>(); }

platform::Value VXText::languageDict() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _languageDict;
}

void VXText::setLanguageDict(platform::Value table) {
    std::lock_guard<std::mutex> lock(_mutex);
    _languageDict = std::move(table);
}

std::string VXText::localString(const std::string& key) {
    // Declared before the lock, so the mutex is released before this reference to its owner goes.
    std::shared_ptr<VXText> shared = sharedVXText();
    std::lock_guard<std::mutex> lock(shared->_mutex);
    if (const platform::Value* text = shared->_languageDict.find(key)) {
        if (const std::string* value = text->string()) return *value;
    }
    return key;
}

std::string VXLocalizedString(const std::string& key) { return VXText::localString(key); }

}  // namespace vexo
