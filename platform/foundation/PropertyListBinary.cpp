// Binary property lists ("bplist00"): header, objects, offset table, 32-byte trailer. Every offset, count
// and reference is checked against the bytes present before it is used.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListFormats.h"

namespace platform::propertylist {

namespace {

// Converts binary property-list bytes to a Value tree and back. Reading begins at the trailer,
// which locates the offset table and the top object; object() then follows references recursively,
// with the table's start as the upper bound for object bytes. Writing takes two passes: flatten()
// numbers the objects and gathers scalar encodings and references, then write() lays them out,
// since the reference width depends on the final object count. Reader and writer hold state for a
// single run, so readBinary and writeBinary build a new one per call. The first failure ends the
// run.
constexpr std::size_t kHeaderSize = 8;
// The trailer is found by counting back from the end. Bytes 6 and 7 hold the offset and reference
// widths; the object count, top index and table offset follow as 8-byte numbers, so 6 + 1 + 1 + 3
// * 8 = 32.
constexpr std::size_t kTrailerSize = 32;

// Shifts bytes in, most significant first, so the host's byte order does not matter: 01 2C gives 1
// * 256 + 44 = 300. Callers keep size at 8 or less, as more bytes would push the first ones out of
// the result.
std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
    return value;
}

class BinaryReader {
public:
    std::string error;

    BinaryReader(const std::uint8_t* bytes, std::size_t length)
        : _bytes(bytes), _length(length), _budget(std::max<std::uint64_t>(kMinimumBudget, length * 64ULL)) {}

    std::optional<Value> read() {
        // 41 bytes hold the header, the trailer and one byte between them. This test must come
        // first, or the trailer pointer below could land before the buffer.
        if (_length < kHeaderSize + kTrailerSize + 1) return fail("binary property list too short");
        const std::uint8_t* trailer = _bytes + _length - kTrailerSize;
        _offsetSize = trailer[6];
        _refSize = trailer[7];
        std::uint64_t count = readBigEndian(trailer + 8, 8);
        std::uint64_t top = readBigEndian(trailer + 16, 8);
        std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
        // Both widths serve as divisors and read sizes later: zero would divide by zero, and more
        // than 8 bytes overflow a 64-bit value.
        if (_offsetSize < 1 || _offsetSize > 8) return fail("bad offset size in trailer");
        if (_refSize < 1 || _refSize > 8) return fail("bad object reference size in trailer");
        const std::uint64_t objectsEnd = _length - kTrailerSize;
        if (count == 0) return fail("no objects");
        if (top >= count) return fail("top object out of range");
        if (tableOffset < kHeaderSize || tableOffset > objectsEnd) return fail("offset table out of range");
        // Dividing avoids a product that could wrap for a huge count. With 100 bytes left and
        // 4-byte offsets, 25 objects pass and 26 fail. It also bounds the flag vector allocated
        // below.
        if (count > (objectsEnd - tableOffset) / _offsetSize) return fail("offset table runs past the end");
        _count = count;
        _tableOffset = tableOffset;
        _inProgress.assign(count, false);
        return object(top, 0);
    }

private:
    // A floor of 64 MiB for small inputs. At 64 bytes per input byte, the length-based budget
    // overtakes it once the input exceeds 1 MiB.
    static constexpr std::uint64_t kMinimumBudget = 64ULL << 20;

    const std::uint8_t* _bytes;
    std::size_t _length;
    std::size_t _offsetSize = 0;
    std::size_t _refSize = 0;
    std::uint64_t _count = 0;
    std::uint64_t _tableOffset = 0;
    std::vector<bool> _inProgress;
    // Shared objects are expanded into a tree; this bounds the memory that expansion may take.
    std::uint64_t _budget;

    // Keeps the first message, so callers further up the recursion cannot replace the precise
    // cause with a vaguer one.
    std::nullopt_t fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return std::nullopt;
    }

    // Compares before subtracting because the unsigned budget would wrap. Nothing is given back,
    // so an object referenced ten times is charged ten times.
    bool spend(std::uint64_t amount) {
        if (amount > _budget) {
            fail("objects expand beyond the size limit");
            return false;
        }
        _budget -= amount;
        return true;
    }

    // Bytes [at, at + size) lie within the object area.
    bool have(std::uint64_t at, std::uint64_t size) const {
        // Testing the start first keeps the subtraction from wrapping, and no sum is formed that
        // could overflow.
        return at <= _tableOffset && size <= _tableOffset - at;
    }

    // The count of a collection, data or string: in the marker's low nibble, or an integer object after it.
    bool length(std::uint64_t& at, std::uint8_t marker, std::uint64_t& out) {
        // 0x53 means length 3 and leaves the position alone. 5F 11 01 2C means 300: the integer
        // marker's low nibble 1 gives 2 bytes, and the position moves on by 3 to the first content
        // byte.
        out = marker & 0x0F;
        if (out != 0x0F) return true;
        if (!have(at, 1)) return fail("truncated object"), false;
        std::uint8_t intMarker = _bytes[at];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return fail("bad length marker"), false;
        std::uint64_t size = 1ULL << (intMarker & 0x0F);
        if (!have(at + 1, size)) return fail("truncated length"), false;
        out = readBigEndian(_bytes + at + 1, size);
        at += 1 + size;
        return true;
    }

    // Callers have already passed the whole reference block through have(), so only the value is
    // tested. object() relies on that test, because it indexes _inProgress and the offset table
    // directly.
    bool reference(std::uint64_t at, std::uint64_t& out) {
        out = readBigEndian(_bytes + at, _refSize);
        if (out >= _count) return fail("object reference out of range"), false;
        return true;
    }

    std::optional<Value> object(std::uint64_t index, int depth) {
        if (depth > PropertyList::kMaxDepth) return fail("nesting deeper than the limit");
        // The flag is set only while a collection's own children are being read, so meeting it
        // means the object contains itself. Array 0 listing reference 0 stops here on the second
        // call; two siblings naming the same array do not.
        if (_inProgress[index]) return fail("object graph has a cycle");
        std::uint64_t offset = readBigEndian(_bytes + _tableOffset + index * _offsetSize, _offsetSize);
        if (offset < kHeaderSize || offset >= _tableOffset) return fail("object offset out of range");
        if (!spend(sizeof(Value))) return std::nullopt;
        std::uint8_t marker = _bytes[offset];
        std::uint64_t at = offset + 1;
        switch (marker >> 4) {
            case 0x0:
                if (marker == 0x00) return Value();
                if (marker == 0x08) return Value(false);
                if (marker == 0x09) return Value(true);
                return fail("unknown object marker");
            case 0x1: {
                unsigned power = marker & 0x0F;
                if (power > 4) return fail("bad integer size");
                std::uint64_t size = 1ULL << power;
                if (!have(at, size)) return fail("truncated integer");
                // 16-byte integers hold 64-bit values in their low half.
                std::uint64_t bits =
                    size == 16 ? readBigEndian(_bytes + at + 8, 8) : readBigEndian(_bytes + at, size);
                // Widths under 8 bytes are zero-extended, so 10 FF is 255, while eight FF bytes
                // fill the word and give -1. This is why appendInteger() stores negative numbers
                // at full width.
                return Value(static_cast<long long>(bits));
            }
            case 0x2: {
                unsigned power = marker & 0x0F;
                if (power != 2 && power != 3) return fail("bad real size");
                std::uint64_t size = 1ULL << power;
                if (!have(at, size)) return fail("truncated real");
                std::uint64_t bits = readBigEndian(_bytes + at, size);
                // A 4-byte real must be rebuilt as a float and then widened, since its bits mean a
                // different number when read as a double.
                if (size == 4) {
                    auto narrow = static_cast<std::uint32_t>(bits);
                    float f;
                    std::memcpy(&f, &narrow, 4);
                    return Value(static_cast<double>(f));
                }
                double d;
                std::memcpy(&d, &bits, 8);
                return Value(d);
            }
            case 0x3: {
                if (marker != 0x33) return fail("bad date marker");
                if (!have(at, 8)) return fail("truncated date");
                std::uint64_t bits = readBigEndian(_bytes + at, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                // A stored 0.0 becomes 978307200 seconds since 1970. encodeScalar() subtracts the
                // same constant.
                return Value(Date(d + kSecondsFrom1970To2001));
            }
            case 0x4: {
                std::uint64_t size;
                if (!length(at, marker, size)) return std::nullopt;
                if (!have(at, size)) return fail("data runs past the end");
                // Charged before the copy, so the budget prevents the allocation itself.
                if (!spend(size)) return std::nullopt;
                return Value(Data(_bytes + at, size));
            }
            case 0x5: {
                std::uint64_t size;
                if (!length(at, marker, size)) return std::nullopt;
                if (!have(at, size)) return fail("string runs past the end");
                if (!spend(size)) return std::nullopt;
                std::string text(reinterpret_cast<const char*>(_bytes + at), size);
                for (unsigned char c : text)
                    if (c >= 0x80) return fail("ASCII string holds a non-ASCII byte");
                return Value(std::move(text));
            }
            case 0x6: {
                std::uint64_t units;
                if (!length(at, marker, units)) return std::nullopt;
                // The length counts 16-bit units. The division test runs first so that doubling a
                // huge count cannot wrap to a small size that have() would accept.
                if (units > _tableOffset / 2 || !have(at, units * 2)) return fail("string runs past the end");
                // One unit needs at most 3 UTF-8 bytes. A surrogate pair becomes 4 bytes from two
                // units, within the 6 charged.
                if (!spend(units * 3)) return std::nullopt;
                std::u16string wide(units, u'\0');
                for (std::uint64_t i = 0; i < units; ++i)
                    wide[i] = static_cast<char16_t>(readBigEndian(_bytes + at + 2 * i, 2));
                std::string text;
                if (!utf16ToUtf8(wide, text)) return fail("malformed UTF-16 string");
                return Value(std::move(text));
            }
            case 0xA:
            case 0xC: {  // arrays, and sets read as arrays
                std::uint64_t count;
                if (!length(at, marker, count)) return std::nullopt;
                if (count > _tableOffset / _refSize || !have(at, count * _refSize))
                    return fail("array runs past the end");
                if (!spend(count * sizeof(Value))) return std::nullopt;
                _inProgress[index] = true;
                Value::Array items;
                items.reserve(count);
                for (std::uint64_t i = 0; i < count; ++i) {
                    std::uint64_t ref;
                    if (!reference(at + i * _refSize, ref)) return std::nullopt;
                    std::optional<Value> item = object(ref, depth + 1);
                    if (!item) return std::nullopt;
                    items.push_back(std::move(*item));
                }
                _inProgress[index] = false;
                return Value(std::move(items));
            }
            case 0xD: {
                std::uint64_t count;
                if (!length(at, marker, count)) return std::nullopt;
                if (count > _tableOffset / (2 * _refSize) || !have(at, count * 2 * _refSize))
                    return fail("dictionary runs past the end");
                if (!spend(count * sizeof(Value))) return std::nullopt;
                _inProgress[index] = true;
                Value::Dictionary entries;
                for (std::uint64_t i = 0; i < count; ++i) {
                    std::uint64_t keyRef, valueRef;
                    // All key references come first, then all value references. With two entries
                    // and 1-byte references the block is k0 k1 v0 v1, so entry 0 uses bytes 0 and
                    // 2, and entry 1 uses bytes 1 and 3.
                    if (!reference(at + i * _refSize, keyRef) ||
                        !reference(at + (count + i) * _refSize, valueRef))
                        return std::nullopt;
                    std::optional<Value> key = object(keyRef, depth + 1);
                    if (!key) return std::nullopt;
                    if (!key->isString()) return fail("dictionary key is not a string");
                    std::optional<Value> item = object(valueRef, depth + 1);
                    if (!item) return std::nullopt;
                    // A repeated key overwrites the earlier entry, so the last one stands.
                    entries[*key->string()] = std::move(*item);
                }
                _inProgress[index] = false;
                return Value(std::move(entries));
            }
            default:
                return fail("unknown object marker");
        }
    }
};

// Flattens a tree into numbered objects (the root is 0), sharing equal strings and scalars.
class BinaryWriter {
public:
    std::string& error;

    explicit BinaryWriter(std::string& e) : error(e) {}

    bool write(const Value& root, std::vector<std::uint8_t>& out) {
        // Tests that an index came back, not its value: the root's index is 0 and still means
        // success. On failure the output has not been touched.
        if (!flatten(root, 0)) return false;
        const std::uint64_t count = _objects.size();
        // The largest reference is the last index, so 256 objects need 1 byte and 257 need 2. The
        // root is present by now, so the subtraction cannot wrap.
        const std::size_t refSize = bytesFor(count - 1);
        out.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        std::vector<std::uint64_t> offsets;
        offsets.reserve(count);
        for (const Object& object : _objects) {
            offsets.push_back(out.size());
            // An empty array or dictionary has no references either; its collection flag sends it
            // on to be written as the bare marker 0xA0 or 0xD0.
            if (object.refs.empty() && !object.collection) {
                out.insert(out.end(), object.bytes.begin(), object.bytes.end());
                continue;
            }
            std::uint64_t n = object.dictionary ? object.refs.size() / 2 : object.refs.size();
            appendLength(out, object.dictionary ? 0xD0 : 0xA0, n);
            for (std::uint64_t ref : object.refs) appendBigEndian(out, ref, refSize);
        }
        const std::uint64_t tableOffset = out.size();
        // Each object starts before the table, so a width that holds the table's offset holds
        // theirs too: a table at 300 needs 2 bytes.
        const std::size_t offsetSize = bytesFor(tableOffset);
        for (std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
        out.insert(out.end(), 6, 0);  // five unused bytes and the sort version
        out.push_back(static_cast<std::uint8_t>(offsetSize));
        out.push_back(static_cast<std::uint8_t>(refSize));
        appendBigEndian(out, count, 8);
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, tableOffset, 8);
        return true;
    }

private:
    struct Object {
        bool collection = false;
        bool dictionary = false;
        std::string bytes;                // a scalar's whole encoding
        std::vector<std::uint64_t> refs;  // a collection's references (a dictionary: keys, then values)
    };
    std::vector<Object> _objects;
    // Maps a scalar's whole encoding to its object index. The marker is part of the key, so the
    // integer 1 (10 01), true (09) and the string "1" (51 31) stay separate.
    std::unordered_map<std::string, std::uint64_t> _scalars;
    // Reused encoding buffer. Its contents must be consumed before the next flatten() call, which
    // clears it.
    std::vector<std::uint8_t> _scratch;

    // Zero still takes 1 byte. The limit of 8 also prevents a shift by 64 bits, which is
    // undefined.
    static std::size_t bytesFor(std::uint64_t value) {
        std::size_t size = 1;
        while (size < 8 && (value >> (8 * size)) != 0) ++size;
        return size;
    }

    static void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
        for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    // Picks the smallest width that reads back unchanged: 200 is 10 C8 and 300 is 11 01 2C. A -1
    // stored in one byte would return as 255, hence 8 bytes for negatives.
    static void appendInteger(std::vector<std::uint8_t>& out, std::int64_t value) {
        if (value < 0 || value > 0xFFFFFFFFLL) {
            out.push_back(0x13);
            appendBigEndian(out, static_cast<std::uint64_t>(value), 8);
        } else if (value > 0xFFFF) {
            out.push_back(0x12);
            appendBigEndian(out, static_cast<std::uint64_t>(value), 4);
        } else if (value > 0xFF) {
            out.push_back(0x11);
            appendBigEndian(out, static_cast<std::uint64_t>(value), 2);
        } else {
            out.push_back(0x10);
            out.push_back(static_cast<std::uint8_t>(value));
        }
    }

    // The inverse of length(). 14 fits in the marker, but 15 does not because 0x0F announces an
    // integer, so a 15-byte ASCII string begins 5F 10 0F.
    static void appendLength(std::vector<std::uint8_t>& out, std::uint8_t marker, std::uint64_t count) {
        if (count < 15) {
            out.push_back(static_cast<std::uint8_t>(marker | count));
        } else {
            out.push_back(static_cast<std::uint8_t>(marker | 0x0F));
            appendInteger(out, static_cast<std::int64_t>(count));
        }
    }

    static void appendDouble(std::vector<std::uint8_t>& out, std::uint8_t marker, double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        out.push_back(marker);
        appendBigEndian(out, bits, 8);
    }

    bool encodeScalar(const Value& v, std::vector<std::uint8_t>& bytes) {
        switch (v.kind()) {
            case Value::Kind::Null:
                error = "a property list cannot hold a null value";
                return false;
            case Value::Kind::Bool:
                bytes.push_back(v.boolValue() ? 0x09 : 0x08);
                return true;
            case Value::Kind::Integer:
                appendInteger(bytes, v.integerValue());
                return true;
            case Value::Kind::Real:
                appendDouble(bytes, 0x23, v.doubleValue());
                return true;
            case Value::Kind::Date:
                appendDouble(bytes, 0x33, v.date()->timeIntervalSince1970() - kSecondsFrom1970To2001);
                return true;
            case Value::Kind::Data: {
                const Data& data = *v.data();
                appendLength(bytes, 0x40, data.length());
                bytes.insert(bytes.end(), data.bytes(), data.bytes() + data.length());
                return true;
            }
            case Value::Kind::String:
                return encodeString(*v.string(), bytes);
            // Arrays and dictionaries, which flatten() handles itself before calling here.
            default:
                return false;
        }
    }

    bool encodeString(const std::string& text, std::vector<std::uint8_t>& bytes) {
        bool ascii = true;
        for (unsigned char c : text) ascii = ascii && c < 0x80;
        if (ascii) {
            appendLength(bytes, 0x50, text.size());
            bytes.insert(bytes.end(), text.begin(), text.end());
            return true;
        }
        std::u16string wide;
        if (!utf8ToUtf16(text, wide)) {
            error = "a string is not valid UTF-8";
            return false;
        }
        // Counts UTF-16 units, not UTF-8 bytes: U+00E9 becomes 61 00 E9, and a character above
        // U+FFFF counts as 2.
        appendLength(bytes, 0x60, wide.size());
        for (char16_t unit : wide) appendBigEndian(bytes, unit, 2);
        return true;
    }

    // The index offered to the map is the slot that push_back fills next; if the encoding is
    // already known, its earlier index is returned. A dictionary key can therefore share an object
    // with an equal string value. The result is always present.
    std::optional<std::uint64_t> scalar(const std::vector<std::uint8_t>& bytes) {
        std::string key(bytes.begin(), bytes.end());
        auto [found, added] = _scalars.try_emplace(std::move(key), _objects.size());
        if (added) _objects.push_back(Object{false, false, found->first, {}});
        return found->second;
    }

    std::optional<std::uint64_t> flatten(const Value& v, int depth) {
        if (depth > PropertyList::kMaxDepth) {
            error = "nesting deeper than the limit";
            return std::nullopt;
        }
        if (v.isArray() || v.isDictionary()) {
            // The slot is taken before the children are visited, which gives the root index 0.
            // Keep the index rather than a reference: the recursive calls grow _objects and may
            // move its elements.
            std::uint64_t index = _objects.size();
            _objects.push_back(Object{true, v.isDictionary(), {}, {}});
            std::vector<std::uint64_t> refs;
            if (v.isArray()) {
                for (const Value& item : *v.arrayValue()) {
                    std::optional<std::uint64_t> ref = flatten(item, depth + 1);
                    if (!ref) return std::nullopt;
                    refs.push_back(*ref);
                }
            } else {
                const Value::Dictionary& entries = *v.dictionaryValue();
                // Keys and values are gathered in two passes over the same unchanged dictionary,
                // so both come in the same order and value i belongs to key i.
                for (const auto& entry : entries) {
                    _scratch.clear();
                    if (!encodeString(entry.first, _scratch)) return std::nullopt;
                    refs.push_back(*scalar(_scratch));
                }
                for (const auto& entry : entries) {
                    std::optional<std::uint64_t> ref = flatten(entry.second, depth + 1);
                    if (!ref) return std::nullopt;
                    refs.push_back(*ref);
                }
            }
            _objects[index].refs = std::move(refs);
            return index;
        }
        _scratch.clear();
        if (!encodeScalar(v, _scratch)) return std::nullopt;
        return scalar(_scratch);
    }
};

}  // namespace

std::optional<Value> readBinary(const std::uint8_t* bytes, std::size_t length, std::string& error) {
    BinaryReader reader(bytes, length);
    std::optional<Value> result = reader.read();
    if (!result) error = "binary property list: " + reader.error;
    return result;
}

bool writeBinary(const Value& value, std::vector<std::uint8_t>& out, std::string& error) {
    BinaryWriter writer(error);
    return writer.write(value, out);
}

}  // namespace platform::propertylist
