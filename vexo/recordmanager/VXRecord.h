#pragma once
// The root of the component's stored records and the file record: a name, a file name and a full path,
// with the file's kind and the name's sort key derived from them.
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/PersistentObject.h"

namespace vexo {

class VXRecord : public platform::PersistentObject {
public:
    std::string className() const override { return "VXRecord"; }
    // "<process name, lower case, no blanks>.sqlite3" in the component's data folder.
    static std::string databasePath();
    // Makes that file the default store of every record class.
    static void useComponentDatabase();
    // The same, unless a store path is set already.
    static void ensureComponentDatabase();

protected:
    // Builders for the declared properties of subclasses.
    using Property = platform::PersistentObject::Property;
    using Kind = platform::PersistentObject::Kind;
    using Text = std::optional<std::string>;
    static platform::StoredValue textValue(const Text& text);
    static Text textFrom(const platform::StoredValue& value);
    static std::int64_t integerFrom(const platform::StoredValue& value);
    static double realFrom(const platform::StoredValue& value);
    // Flags are written "0"/"1"; older rows may hold numbers.
    static bool flagFrom(const platform::StoredValue& value);

    template <class C, class T>
    static Property integerProperty(const char* name, T (C::*get)() const, void (C::*set)(T)) {
        return {name, Kind::Integer,
                [get](const platform::PersistentObject& o) -> platform::StoredValue {
                    return static_cast<std::int64_t>((static_cast<const C&>(o).*get)());
                },
                [set](platform::PersistentObject& o, const platform::StoredValue& v) {
                    (static_cast<C&>(o).*set)(static_cast<T>(integerFrom(v)));
                }};
    }
    template <class C>
    static Property flagProperty(const char* name, bool (C::*get)() const, void (C::*set)(bool)) {
        return {name, Kind::Flag,
                [get](const platform::PersistentObject& o) -> platform::StoredValue {
                    return std::string((static_cast<const C&>(o).*get)() ? "1" : "0");
                },
                [set](platform::PersistentObject& o, const platform::StoredValue& v) {
                    (static_cast<C&>(o).*set)(flagFrom(v));
                }};
    }
    template <class C>
    static Property realProperty(const char* name, float (C::*get)() const, void (C::*set)(float)) {
        return {name, Kind::Real,
                [get](const platform::PersistentObject& o) -> platform::StoredValue {
                    return static_cast<double>((static_cast<const C&>(o).*get)());
                },
                [set](platform::PersistentObject& o, const platform::StoredValue& v) {
                    (static_cast<C&>(o).*set)(static_cast<float>(realFrom(v)));
                }};
    }
    template <class C>
    static Property textProperty(const char* name, Text (C::*get)() const, void (C::*set)(Text)) {
        return {name, Kind::Text,
                [get](const platform::PersistentObject& o) {
                    return textValue((static_cast<const C&>(o).*get)());
                },
                [set](platform::PersistentObject& o, const platform::StoredValue& v) {
                    (static_cast<C&>(o).*set)(textFrom(v));
                }};
    }
    mutable std::mutex _lock;  // guards the string and object properties
};

class VXFileRecord : public VXRecord {
public:
    static std::shared_ptr<VXFileRecord> fileRecordWithFileName(const std::string& fileName,
                                                                const std::string& filePath);
    std::string className() const override { return "VXFileRecord"; }
    std::vector<Property> storedProperties() const override;

    Text name() const;
    void setName(Text v);
    Text fileName() const;
    void setFileName(Text v);
    Text fullPath() const;
    void setFullPath(Text v);

    // 1 video, 2 audio, 3 image, 0 other; each kind is tested on the file name, then on the path.
    int fileType() const;
    std::string firstPinYin() const;

protected:
    template <class R>
    static std::shared_ptr<R> make(const std::string& fileName, const std::string& filePath) {
        auto record = std::make_shared<R>();
        record->setName(fileName);
        record->setFileName(fileName);
        record->setFullPath(filePath);
        return record;
    }

private:
    Text _name, _fileName, _fullPath;
};

}  // namespace vexo
