/*
 * Turns values and Coding objects into tagged property-list nodes, wraps them in an envelope with
 * a mark and a version, and reads them back. When writing, objectNode gives an object a fresh
 * coder, and the object's encodeWithCoder fills it, calling objectNode again for nested objects;
 * all of them share one Context, whose first error makes the whole archive fail. When reading,
 * open checks the envelope, then plainValue rebuilds values or object makes instances through
 * factories. Classes must therefore be registered under their archive name before their objects
 * are read.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kVersionKey = "$version";
constexpr const char* kRootKey = "$root";
constexpr const char* kClassKey = "$class";
constexpr const char* kFieldsKey = "$fields";
// User dictionaries are wrapped under this key, so one that has its own "$class" entry cannot be
// taken for an object node.
constexpr const char* kDictKey = "$dict";
constexpr const char* kNullKey = "$null";
// Objects nested deeper than this are refused (it also stops a cycle of objects encoding each other).
constexpr std::size_t kMaxObjectDepth = 100;

struct ClassRegistry {
    std::mutex mutex;
    std::map<std::string, KeyedUnarchiver::Factory> factories;
};

// Created on first use, so static initialisers may register classes, and never deleted, so it
// stays usable while other statics are destroyed at exit.
ClassRegistry& classes() {
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

}  // namespace

// One per archiving call, shared by the coders of all nested objects.
struct KeyedArchiver::Context {
    std::string error;
    std::vector<const Coding*> stack;  // objects being encoded, outermost first
};

// The archive format's two directions, with access to the coders' private state.
class KeyedArchiverAccess {
public:
    // Recursively tags a value. For example {"a": [1, null]} becomes {"$dict": {"a": [1, {"$null":
    // true}]}}; arrays stay arrays, and other kinds go in unchanged.
    static Value valueNode(const Value& value) {
        switch (value.kind()) {
            case Value::Kind::Null:
                return Value::dictionary({{kNullKey, true}});
            case Value::Kind::Array: {
                Value::Array items;
                for (const Value& item : *value.arrayValue()) items.push_back(valueNode(item));
                return Value(std::move(items));
            }
            case Value::Kind::Dictionary: {
                Value::Dictionary entries;
                for (const auto& [key, item] : *value.dictionaryValue()) entries[key] = valueNode(item);
                return Value::dictionary({{kDictKey, Value(std::move(entries))}});
            }
            default:
                return value;
        }
    }

    static Value objectNode(const Coding& object, KeyedArchiver::Context& context) {
        // After the first error nothing more is encoded, so the message that reaches the caller is
        // the first one.
        if (!context.error.empty()) return Value();
        // Compares addresses, and only with the objects still being encoded. A holding B holding A
        // is refused, but the same object in two sibling fields is fine: it was popped in between,
        // and is written twice and read back as two separate objects.
        if (std::find(context.stack.begin(), context.stack.end(), &object) != context.stack.end()) {
            context.error = "an object contains itself";
            return Value();
        }
        // The stack is empty for the root, so 100 levels are accepted and the 101st is refused.
        // Reading has the same limit.
        if (context.stack.size() >= kMaxObjectDepth) {
            context.error = "objects nested too deeply";
            return Value();
        }
        context.stack.push_back(&object);
        // Each object gets its own coder and thus its own set of fields, so equal keys in a parent
        // and its child do not clash.
        KeyedArchiver coder(&context);
        object.encodeWithCoder(coder);
        context.stack.pop_back();
        return Value::dictionary(
            {{kClassKey, object.archiveClassName()}, {kFieldsKey, Value(std::move(coder._fields))}});
    }

    static std::optional<Data> archive(const Value& rootNode, const KeyedArchiver::Context& context,
                                       std::string* error) {
        // Checked before the root node is looked at, because objectNode returns a null Value on
        // failure, which would otherwise pass for a nil root.
        if (!context.error.empty()) {
            if (error) *error = context.error;
            return std::nullopt;
        }
        Value archive = Value::dictionary({{kArchiverKey, KeyedArchiver::kArchiverName},
                                           {kVersionKey, static_cast<long long>(KeyedArchiver::kVersion)}});
        // A nil root is stored by leaving out "$root"; open() then hands back a null Value.
        if (!rootNode.isNull()) archive.set(kRootKey, rootNode);
        return PropertyList::write(archive, PropertyList::Format::Binary, error);
    }

    // Checks the envelope and returns the root item (a null Value when the root was nil).
    static std::optional<Value> open(const Data& data, std::string* error) {
        std::string message;
        std::optional<Value> archive = PropertyList::read(data, &message);
        auto fail = [&](std::string text) -> std::optional<Value> {
            if (error) *error = std::move(text);
            return std::nullopt;
        };
        // When this fails, `message` holds the property-list reader's own reason.
        if (!archive) return fail("not an archive: " + message);
        if (!archive->isDictionary()) return fail("not an archive: the property list is not a dictionary");
        const Value& archiver = (*archive)[kArchiverKey];
        if (!archiver.isString() || *archiver.string() != KeyedArchiver::kArchiverName)
            return fail("not an archive: no \"$archiver\" mark");
        const Value& version = (*archive)[kVersionKey];
        // Versions from 1 up to the one written here are accepted; a newer archive is refused, not
        // half read.
        if (!version.isInteger() || version.integerValue() < 1 ||
            version.integerValue() > KeyedArchiver::kVersion)
            return fail("unsupported archive version");
        Value root = (*archive)[kRootKey];
        return root;
    }

    static bool isObjectNode(const Value& node) { return node.isDictionary() && node.contains(kClassKey); }

    // A plain value back from its item; nullopt when the item is malformed or holds an object.
    static std::optional<Value> plainValue(const Value& node, std::string& error) {
        // The reverse of valueNode. One malformed item anywhere inside makes the whole value fail.
        switch (node.kind()) {
            case Value::Kind::Array: {
                Value::Array items;
                for (const Value& item : *node.arrayValue()) {
                    std::optional<Value> decoded = plainValue(item, error);
                    if (!decoded) return std::nullopt;
                    items.push_back(std::move(*decoded));
                }
                return Value(std::move(items));
            }
            case Value::Kind::Dictionary: {
                if (node.size() == 1 && node[kNullKey].isBool()) return Value();
                const Value& entries = node[kDictKey];
                // A plain dictionary node has "$dict" as its single entry; extra keys, or none,
                // mean that it was not written by valueNode.
                if (node.size() != 1 || !entries.isDictionary()) {
                    error = isObjectNode(node) ? "the item is an object, not a value"
                                               : "malformed dictionary item";
                    return std::nullopt;
                }
                Value::Dictionary out;
                for (const auto& [key, item] : *entries.dictionaryValue()) {
                    std::optional<Value> decoded = plainValue(item, error);
                    if (!decoded) return std::nullopt;
                    out[key] = std::move(*decoded);
                }
                return Value(std::move(out));
            }
            default:
                return node;
        }
    }

    // Builds one object from its node; `depth` is the number of objects around it, 0 for the root.
    // Returns null and sets `error` on failure.
    static std::shared_ptr<Coding> object(const Value& node, int depth, std::string& error) {
        if (!isObjectNode(node)) {
            error = "the item is not an object";
            return nullptr;
        }
        const Value& name = node[kClassKey];
        const Value& fields = node[kFieldsKey];
        if (!name.isString() || !fields.isDictionary()) {
            error = "malformed object item";
            return nullptr;
        }
        if (depth >= static_cast<int>(kMaxObjectDepth)) {
            error = "objects nested too deeply";
            return nullptr;
        }
        // The factory is copied out under the lock and called after it is released. initWithCoder
        // may decode nested objects, which come back here and lock the same mutex; holding it
        // would deadlock.
        KeyedUnarchiver::Factory factory;
        {
            std::lock_guard lock(classes().mutex);
            auto found = classes().factories.find(*name.string());
            if (found != classes().factories.end()) factory = found->second;
        }
        if (!factory) {
            error = "unknown class \"" + *name.string() + "\"";
            return nullptr;
        }
        std::shared_ptr<Coding> made = factory();
        // The coder only points at the fields inside `node`, so it must not be used after the node
        // is gone. Its depth is one more, which is what nested objects are then checked against.
        KeyedUnarchiver coder(fields.dictionaryValue(), depth + 1);
        if (!made || !made->initWithCoder(coder)) {
            error = "\"" + *name.string() + "\" could not be read from the archive";
            return nullptr;
        }
        return made;
    }

    // All or nothing: one unreadable element fails the list, whereas decodeCodingObjectsForKey
    // skips such elements.
    static std::optional<std::vector<std::shared_ptr<Coding>>> objects(const Value& node, int depth,
                                                                       std::string& error) {
        if (!node.isArray()) {
            error = "the item is not a list";
            return std::nullopt;
        }
        std::vector<std::shared_ptr<Coding>> out;
        for (const Value& item : *node.arrayValue()) {
            std::shared_ptr<Coding> decoded = object(item, depth, error);
            if (!decoded) return std::nullopt;
            out.push_back(std::move(decoded));
        }
        return out;
    }

    // Returns a pointer into the archive's own fields, or null when the key is absent. The decode
    // methods use it to tell a missing key from a stored item.
    static const Value* field(const KeyedUnarchiver& coder, const std::string& key) {
        auto found = coder._fields->find(key);
        return found == coder._fields->end() ? nullptr : &found->second;
    }
    static int depth(const KeyedUnarchiver& coder) { return coder._depth; }
    static KeyedUnarchiver rootCoder(const Value::Dictionary* fields) { return KeyedUnarchiver(fields, 0); }
    static KeyedArchiver::Context& context(KeyedArchiver& coder) { return *coder._context; }
    static Value::Dictionary& fields(KeyedArchiver& coder) { return coder._fields; }
};

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& root, std::string* error) {
    // Stays without an error here, as plain values never touch it; it is only needed to share
    // archive() with the object overloads.
    Context context;
    return KeyedArchiverAccess::archive(root.isNull() ? Value() : KeyedArchiverAccess::valueNode(root),
                                        context, error);
}

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const std::shared_ptr<const Coding>& root,
                                                              std::string* error) {
    Context context;
    Value node = root ? KeyedArchiverAccess::objectNode(*root, context) : Value();
    return KeyedArchiverAccess::archive(node, context, error);
}

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(
    const std::vector<std::shared_ptr<const Coding>>& root, std::string* error) {
    Context context;
    Value::Array items;
    for (const auto& object : root)
        items.push_back(object ? KeyedArchiverAccess::objectNode(*object, context)
                               : KeyedArchiverAccess::valueNode(Value()));
    return KeyedArchiverAccess::archive(Value(std::move(items)), context, error);
}

bool KeyedArchiver::archiveRootObject(const Value& root, const std::string& path, std::string* error) {
    std::optional<Data> data = archivedDataWithRootObject(root, error);
    FileError fileError;
    if (data && FileManager::writeToFile(*data, path, true, &fileError)) return true;
    // `error` already has the reason when archiving failed, so the file's message is used only
    // when there was data to write.
    if (data && error) *error = fileError.message;
    return false;
}

bool KeyedArchiver::archiveRootObject(const std::shared_ptr<const Coding>& root, const std::string& path,
                                      std::string* error) {
    std::optional<Data> data = archivedDataWithRootObject(root, error);
    FileError fileError;
    if (data && FileManager::writeToFile(*data, path, true, &fileError)) return true;
    if (data && error) *error = fileError.message;
    return false;
}

void KeyedArchiver::encodeObject(const Value& value, const std::string& key) {
    // Null is stored as an absent key, which decodes to null again. It does not clear a value
    // encoded earlier under the same key.
    if (value.isNull()) return;
    _fields[key] = KeyedArchiverAccess::valueNode(value);
}

void KeyedArchiver::encodeObject(const std::shared_ptr<const Coding>& object, const std::string& key) {
    if (!object) return;
    Value node = KeyedArchiverAccess::objectNode(*object, *_context);
    // A null node means that the context now holds an error. The field is left out, and the
    // archive as a whole fails at the end.
    if (!node.isNull()) _fields[key] = std::move(node);
}

void KeyedArchiver::encodeObject(const std::vector<std::shared_ptr<const Coding>>& objects,
                                 const std::string& key) {
    Value::Array items;
    for (const auto& object : objects) {
        // Null elements are dropped and the list closes up: [a, null, b] is stored as two items.
        // An empty list is still stored, so its key exists.
        if (!object) continue;
        Value node = KeyedArchiverAccess::objectNode(*object, *_context);
        // An error ends the call without storing a partial list.
        if (node.isNull()) return;
        items.push_back(std::move(node));
    }
    _fields[key] = Value(std::move(items));
}

// Registering a name again replaces its factory. The name has to equal what the class returns from
// archiveClassName(), as that is what the archive holds.
void KeyedUnarchiver::registerClass(const std::string& name, Factory factory) {
    std::lock_guard lock(classes().mutex);
    classes().factories[name] = std::move(factory);
}

// A nil root gives an engaged optional with a null Value; nullopt means failure. open() fills
// `error` itself, so only plainValue's message is passed on here.
std::optional<Value> KeyedUnarchiver::unarchiveValueWithData(const Data& data, std::string* error) {
    std::optional<Value> root = KeyedArchiverAccess::open(data, error);
    if (!root) return std::nullopt;
    std::string message;
    std::optional<Value> value = KeyedArchiverAccess::plainValue(*root, message);
    if (!value && error) *error = message;
    return value;
}

std::optional<Value> KeyedUnarchiver::unarchiveValueWithFile(const std::string& path, std::string* error) {
    FileError fileError;
    std::optional<Data> data = FileManager::contentsAtPath(path, &fileError);
    if (!data) {
        if (error) *error = fileError.message;
        return std::nullopt;
    }
    return unarchiveValueWithData(*data, error);
}

std::shared_ptr<Coding> KeyedUnarchiver::unarchiveObjectWithData(const Data& data, std::string* error) {
    std::optional<Value> root = KeyedArchiverAccess::open(data, error);
    if (!root) return nullptr;
    // Unlike for plain values, a nil root is a failure here, with its own message to tell it from
    // a malformed node.
    if (root->isNull()) {
        if (error) *error = "the archive's root is nil";
        return nullptr;
    }
    std::string message;
    std::shared_ptr<Coding> object = KeyedArchiverAccess::object(*root, 0, message);
    if (!object && error) *error = message;
    return object;
}

std::shared_ptr<Coding> KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path,
                                                                 std::string* error) {
    FileError fileError;
    std::optional<Data> data = FileManager::contentsAtPath(path, &fileError);
    if (!data) {
        if (error) *error = fileError.message;
        return nullptr;
    }
    return unarchiveObjectWithData(*data, error);
}

std::optional<std::vector<std::shared_ptr<Coding>>> KeyedUnarchiver::unarchiveObjectsWithData(
    const Data& data, std::string* error) {
    std::optional<Value> root = KeyedArchiverAccess::open(data, error);
    if (!root) return std::nullopt;
    std::string message;
    // Each element is read as a root, at depth 0. A nil root fails too, since it is not a list.
    auto objects = KeyedArchiverAccess::objects(*root, 0, message);
    if (!objects && error) *error = message;
    return objects;
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
    return KeyedArchiverAccess::field(*this, key) != nullptr;
}

Value KeyedUnarchiver::decodeObjectForKey(const std::string& key) const {
    const Value* node = KeyedArchiverAccess::field(*this, key);
    if (!node) return Value();
    std::string ignored;
    // A malformed item or an object gives null, just like a missing key; containsValueForKey tells
    // whether the key exists.
    return KeyedArchiverAccess::plainValue(*node, ignored).value_or(Value());
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeCodingObjectForKey(const std::string& key) const {
    const Value* node = KeyedArchiverAccess::field(*this, key);
    if (!node) return nullptr;
    std::string ignored;
    // Passing on _depth keeps the nesting limit counting across initWithCoder calls. The reason
    // for a failure is dropped, so an object that needs this field must check for null and return
    // false from its own initWithCoder.
    return KeyedArchiverAccess::object(*node, _depth, ignored);
}

std::vector<std::shared_ptr<Coding>> KeyedUnarchiver::decodeCodingObjectsForKey(
    const std::string& key) const {
    std::vector<std::shared_ptr<Coding>> out;
    const Value* node = KeyedArchiverAccess::field(*this, key);
    if (!node || !node->isArray()) return out;
    // Unreadable elements are skipped, so the result can be shorter than the stored list and
    // positions may shift.
    for (const Value& item : *node->arrayValue()) {
        std::string ignored;
        if (auto object = KeyedArchiverAccess::object(item, _depth, ignored))
            out.push_back(std::move(object));
    }
    return out;
}

// A missing key and an item that is not a number both give 0, so callers that must tell these from
// a stored 0 need containsValueForKey first. The other typed decoders below fall back in the same
// way, to false, 0.0 or an empty result.
std::int64_t KeyedUnarchiver::decodeInt64ForKey(const std::string& key) const {
    const Value* node = KeyedArchiverAccess::field(*this, key);
    return node && node->isNumber() ? node->integerValue() : 0;
}

bool KeyedUnarchiver::decodeBoolForKey(const std::string& key) const {
    const Value* node = KeyedArchiverAccess::field(*this, key);
    return node && node->isNumber() && node->boolValue();
}

double KeyedUnarchiver::decodeDoubleForKey(const std::string& key) const {
    const Value* node = KeyedArchiverAccess::field(*this, key);
    return node && node->isNumber() ? node->doubleValue() : 0.0;
}

std::string KeyedUnarchiver::decodeStringForKey(const std::string& key) const {
    const Value* node = KeyedArchiverAccess::field(*this, key);
    return node && node->isString() ? *node->string() : std::string();
}

Data KeyedUnarchiver::decodeDataForKey(const std::string& key) const {
    const Value* node = KeyedArchiverAccess::field(*this, key);
    return node && node->isData() ? *node->data() : Data();
}

}  // namespace platform
