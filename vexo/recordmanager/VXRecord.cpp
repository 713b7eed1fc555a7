/*
 * Places the component's database, converts between stored values and C++ types, and implements
 * the file record's locked accessors and derived facts. Subclasses use the converters when they
 * declare properties, and the file record's own property list is the base that they extend. The
 * file kind and the sort key are not stored; they are worked out from the current texts on each
 * call.
 */
#include "vexo/recordmanager/VXRecord.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/StringFile.h"

namespace vexo {

std::string VXRecord::databasePath() {
    std::string name;
    // A process called "My Player" gives "myplayer.sqlite3", so renaming the executable leads to
    // another database. The casts to unsigned char are needed because the character functions are
    // undefined for negative values.
    for (const char c : std::string(program_invocation_short_name))
        if (!std::isspace(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return FileManagerCategory::systemDataPath() + "/" + name + ".sqlite3";
}

void VXRecord::useComponentDatabase() { platform::PersistentStore::setDefaultPath(databasePath()); }

// A path chosen earlier by the application wins; useComponentDatabase would replace it.
void VXRecord::ensureComponentDatabase() {
    if (platform::PersistentStore::defaultPath().empty()) useComponentDatabase();
}

// An absent text and an empty one are stored differently, so the difference survives a save.
platform::StoredValue VXRecord::textValue(const Text& text) {
    if (!text) return std::monostate{};
    return *text;
}

VXRecord::Text VXRecord::textFrom(const platform::StoredValue& value) { return platform::storedText(value); }

std::int64_t VXRecord::integerFrom(const platform::StoredValue& value) { return platform::storedInteger(value); }

double VXRecord::realFrom(const platform::StoredValue& value) { return platform::storedReal(value); }

// Every number other than zero counts as true.
bool VXRecord::flagFrom(const platform::StoredValue& value) { return integerFrom(value) != 0; }

std::shared_ptr<VXFileRecord> VXFileRecord::fileRecordWithFileName(const std::string& fileName,
                                                                   const std::string& filePath) {
    return make<VXFileRecord>(fileName, filePath);
}

// The property name comes from the accessor's own name, so renaming the accessor also renames what
// is stored.
#define VX_TEXT_PROPERTY(Class, prop, field)                                             \
    Property {                                                                           \
#prop, Kind::Text, [](const platform::PersistentObject& o) {                           \
            return textValue(static_cast<const Class&>(o).prop()); },                         \
            [](platform::PersistentObject& o, const platform::StoredValue& v) {                \
                static_cast<Class&>(o).field = textFrom(v);                                    \
            } \
    }

// VXMediaRecord starts from this list and appends its own properties.
std::vector<VXRecord::Property> VXFileRecord::storedProperties() const {
    return {VX_TEXT_PROPERTY(VXFileRecord, name, _name), VX_TEXT_PROPERTY(VXFileRecord, fileName, _fileName),
            VX_TEXT_PROPERTY(VXFileRecord, fullPath, _fullPath)};
}

#undef VX_TEXT_PROPERTY

VXRecord::Text VXFileRecord::name() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _name;
}
void VXFileRecord::setName(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _name = std::move(v);
}
VXRecord::Text VXFileRecord::fileName() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _fileName;
}
void VXFileRecord::setFileName(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _fileName = std::move(v);
}
VXRecord::Text VXFileRecord::fullPath() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _fullPath;
}
void VXFileRecord::setFullPath(Text v) {
    std::lock_guard<std::mutex> guard(_lock);
    _fullPath = std::move(v);
}

// The order of the tests decides mixed cases: an audio file name with a video path gives 1,
// because both texts are tested for video before either is tested for audio. Both are copied up
// front, and an absent one is tested as an empty text.
int VXFileRecord::fileType() const {
    const std::string file = fileName().value_or("");
    const std::string path = fullPath().value_or("");
    if (StringMovie::isVideoFile(file) || StringMovie::isVideoFile(path)) return 1;
    if (StringMovie::isAudioFile(file) || StringMovie::isAudioFile(path)) return 2;
    if (StringMovie::isImageFile(file) || StringMovie::isImageFile(path)) return 3;
    return 0;
}

// The model sorts by this key and asks for it again at each comparison, so a changed name counts
// at the next sort.
std::string VXFileRecord::firstPinYin() const { return StringPinyin::firstPinYin(name().value_or("")); }

}  // namespace vexo
