/*
 * Turns an object graph built in memory into the byte stream of .NET's BinaryFormatter. Callers
 * create nodes through a Graph and link them with values that hold plain node pointers;
 * serialize() then hands the root to a fresh Emitter. The Emitter writes the header and the root,
 * queues each newly referenced node, and drains that queue until the end record. One counter
 * numbers objects, strings, libraries and nested value types alike, so changing the order of
 * writes changes the ids. The functions after the Emitter compose type names and build the nodes
 * that make up a List or a Dictionary.
 */
#include "nrbf/Writer.h"

#include "Text.h"

#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace nrbf::out {

// Keeps the exact bit pattern, so negative zero and NaN payloads survive; 1.0f is held as
// 0x3F800000 and written as 00 00 80 3F.
Value Value::single(float v) {
    std::uint32_t raw;
    std::memcpy(&raw, &v, 4);
    return bits(PrimitiveType::Single, raw);
}

Value Value::float64(double v) {
    std::uint64_t raw;
    std::memcpy(&raw, &v, 8);
    return bits(PrimitiveType::Double, raw);
}

Value Value::decimal(std::string text) {
    // Rejects forms such as "+1", ".5" and "1." here, because primitive() later writes the text
    // unchecked. Trailing zeros are kept: "12.50" does not become "12.5".
    if (!detail::isDecimalText(text)) throw Error("not a decimal text: \"" + text + "\"");
    Value v = bits(PrimitiveType::Decimal, 0);
    v.text_ = std::move(text);
    return v;
}

Value Value::string(std::string text) {
    Value v;
    v.kind_ = Kind::String;
    v.text_ = std::move(text);
    return v;
}

// Stores only the address, so the node must stay alive until serialization is done. This is also
// what lets several values share one node and lets graphs contain cycles.
Value Value::of(const Node& node) {
    Value v;
    v.kind_ = Kind::Node;
    v.node_ = &node;
    return v;
}

// Members are written in the order they are added. Types and values are not compared here;
// object() and slot() do that while writing. Returns the node so that calls can be chained.
Node& Node::add(std::string name, Type type, Value value) {
    if (array_) throw Error("add() on an array node");
    members_.push_back(Member{std::move(name), std::move(type), std::move(value)});
    return *this;
}

// Elements are written in push order. Their number is checked against the declared lengths only in
// array(), so a node may be filled step by step.
Node& Node::push(Value value) {
    if (!array_) throw Error("push() on a class node");
    elements_.push_back(std::move(value));
    return *this;
}

// Each node has its own heap allocation, so the returned reference stays valid while nodes_ grows.
// The valueType flag decides whether record() nests the node in its holder or writes a reference
// to it.
Node& Graph::newClass(std::string name, std::string library, bool valueType) {
    auto n = std::make_unique<Node>();
    n->className_ = std::move(name);
    n->library_ = std::move(library);
    n->valueType_ = valueType;
    nodes_.push_back(std::move(n));
    return *nodes_.back();
}

// Creates the node on the first request for a name and returns the same one afterwards. Members
// added through the result therefore show up for everyone who asked for that name.
Node& Graph::sharedClass(const std::string& name) {
    auto it = shared_.find(name);
    if (it != shared_.end()) return *it->second;
    Node& n = newClass(name);
    shared_.emplace(name, &n);
    return n;
}

Node& Graph::newArray(Type elementType, std::vector<std::int32_t> lengths, std::vector<std::int32_t> lowerBounds) {
    // Empty lengths mean one dimension sized later from the elements, hence the minimum of one
    // bound. Empty lowerBounds mean that every dimension starts at zero.
    if (!lowerBounds.empty() && lowerBounds.size() != std::max<std::size_t>(lengths.size(), 1))
        throw Error("an array needs one lower bound per dimension");
    auto n = std::make_unique<Node>();
    n->array_ = true;
    n->elementType_ = std::move(elementType);
    n->lengths_ = std::move(lengths);
    n->lowerBounds_ = std::move(lowerBounds);
    nodes_.push_back(std::move(n));
    return *nodes_.back();
}

// Holds the state of a single stream. Ids, known strings, libraries and classes refer to records
// already in out_, so an instance cannot be used for a second stream.
class Emitter {
public:
    // Compared with inline_.size(), which equals the current nesting depth because each node is
    // removed once it is written. The error text in record() repeats the number, so change both
    // together.
    static constexpr std::size_t kMaxInlineDepth = 1000;

    std::vector<std::uint8_t> run(const Node& root) {
        if (root.array_) {
            // An array root is fine for the format; our callers never need a value-type root.
        }
        u8(0);
        // Can be a constant because next_ starts at 1 and the root is the first key passed to
        // id().
        i32(1);  // root id
        i32(-1); // header id
        i32(1);
        i32(0);
        // Must come before top(), which looks the id up with at() and would throw for an
        // unregistered node.
        id(&root);
        top(root);
        // Writing a node may append more nodes, so the loop runs until nothing new turns up.
        // Cycles end because record() queues a node only the first time it gets an id.
        while (!queue_.empty()) {
            const Node* n = queue_.front();
            queue_.pop_front();
            top(*n);
        }
        u8(static_cast<std::uint8_t>(RecordType::MessageEnd));
        return std::move(out_);
    }

private:
    std::vector<std::uint8_t> out_;
    // Next number to hand out. Nested value types take theirs from here too, but negated.
    std::int32_t next_ = 1;
    std::unordered_map<const void*, std::int32_t> ids_; // nodes and the texts in strings_
    std::deque<const Node*> queue_;
    // Elements of an unordered_set keep their address when it rehashes, which is why that address
    // can serve as the key in ids_.
    std::unordered_set<std::string> strings_; // one string object per text
    std::unordered_map<std::string, std::int32_t> libraries_;
    struct Meta {
        std::int32_t id;
        const Node* first;
    };
    // Maps library and class name to the first instance written: its id, which later instances
    // cite in place of the metadata, and its node, against which their members are compared.
    std::map<std::pair<std::string, std::string>, Meta> classes_;
    std::unordered_set<const Node*> inline_; // value types being written, to refuse self-containment
    const void* previous_ = nullptr;         // the object or string whose id was asked for last

    // The formatter's id counter advances on every lookup of an object or string, found or
    // new, except when the same one is asked for twice in a row; ids therefore have gaps
    // after references, which we reproduce so that our streams match its streams byte for byte.
    std::int32_t id(const void* key) {
        // With object A numbered 1 and next_ at 3, a later request for A returns 1 but uses up 3,
        // so the next new object becomes 4. Asking for A twice in a row uses up nothing the second
        // time.
        if (key == previous_) return ids_.at(key);
        previous_ = key;
        const std::int32_t next = next_++;
        // emplace leaves an existing entry alone, so a known key gets its old id back and the
        // number just drawn is dropped.
        return ids_.emplace(key, next).first->second;
    }

    void u8(std::uint8_t b) { out_.push_back(b); }
    void i32(std::int32_t v) { raw(static_cast<std::uint32_t>(v), 4); }
    // Writes the low n bytes, least significant first, whatever the byte order of the host:
    // raw(0x0102, 2) gives 02 01. Negative numbers come out in two's complement.
    void raw(std::uint64_t bits, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    void lps(const std::string& s) {
        if (s.size() > 0x7FFFFFFF) throw Error("string too long to write");
        std::uint32_t len = static_cast<std::uint32_t>(s.size());
        // The byte count goes out in groups of seven bits, lowest first, with the high bit set
        // while more follow: 200 becomes C8 01. The loop body runs at least once, so an empty
        // string still writes a zero byte.
        do {
            std::uint8_t b = len & 0x7F;
            len >>= 7;
            if (len) b |= 0x80;
            u8(b);
        } while (len);
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void utf8(std::uint32_t cp) { detail::appendUtf8(out_, cp); }
    // A lone surrogate cannot be encoded; like .NET's encoder we write U+FFFD for it.
    void character(char16_t c) { utf8(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c); }

    // Writes the bare value with no type tag; the reader must know the type from the class
    // metadata, the array header or the tag that record() puts in front.
    void primitive(const Value& v) {
        switch (v.ptype_) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte:
            raw(v.raw_, 1);
            break;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            raw(v.raw_, 2);
            break;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            raw(v.raw_, 4);
            break;
        case PrimitiveType::Char:
            // Takes one to three bytes of UTF-8, unlike the fixed widths around it.
            character(static_cast<char16_t>(v.raw_));
            break;
        case PrimitiveType::Decimal:
            lps(v.text_);
            break;
        default:
            // The eight-byte types end up here: Double, the 64-bit integers, TimeSpan and
            // DateTime.
            raw(v.raw_, 8);
            break;
        }
    }

    // Returns the id of a library and writes its record on first use. Because it may emit a whole
    // record, call it before starting the record that mentions the library, not in the middle of
    // one.
    std::int32_t library(const std::string& name) {
        auto it = libraries_.find(name);
        if (it != libraries_.end()) return it->second;
        const std::int32_t lid = next_++;
        // Taking a library id breaks the "same one twice in a row" rule, so the next id() call
        // draws a number even for the object asked for just before.
        previous_ = nullptr;
        libraries_[name] = lid;
        u8(static_cast<std::uint8_t>(RecordType::BinaryLibrary));
        i32(lid);
        lps(name);
        return lid;
    }

    // Writes the extra data that follows a type code. String, Object and the string and object
    // array types need none, as the code says it all.
    void typeInfo(const Type& t) {
        switch (t.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            u8(static_cast<std::uint8_t>(t.primitive));
            break;
        case BinaryType::SystemClass:
            lps(t.className);
            break;
        case BinaryType::Class:
            lps(t.className);
            // The library record must already be out; at() throws if the caller skipped library().
            i32(libraries_.at(t.library));
            break;
        default:
            break;
        }
    }

    // Runs before the record that would carry the type is begun. Strings are refused as primitives
    // because they are written as records with ids of their own.
    static void checkType(const Type& t) {
        if ((t.binaryType == BinaryType::Primitive || t.binaryType == BinaryType::PrimitiveArray) &&
            (t.primitive == PrimitiveType::None || t.primitive == PrimitiveType::Null ||
             t.primitive == PrimitiveType::String))
            throw Error("a primitive type slot needs a primitive type");
        if (t.binaryType == BinaryType::Class && t.library.empty())
            throw Error("class type " + t.className + " needs a library");
    }

    // Reads the id with at() rather than id(), since an extra id() call could advance the counter
    // and shift every later number.
    void top(const Node& n) {
        if (n.array_)
            array(n, ids_.at(&n));
        else
            object(n, ids_.at(&n));
    }

    // Writes one class instance, at top level or nested. Library records come first, then either
    // full metadata or a pointer to earlier metadata, then the member values. Nested value types
    // pass a negative id.
    void object(const Node& n, std::int32_t id) {
        for (const auto& m : n.members_) {
            checkType(m.type);
            if (m.type.binaryType == BinaryType::Class) library(m.type.library);
        }
        const std::int32_t lib = n.library_.empty() ? 0 : library(n.library_);
        const auto key = std::make_pair(n.library_, n.className_);
        auto it = classes_.find(key);
        if (it != classes_.end()) {
            // ClassWithId carries no member list, so a reader would apply the first instance's
            // layout. Names, types and order must therefore match exactly.
            const auto& a = it->second.first->members_;
            bool same = a.size() == n.members_.size();
            for (std::size_t i = 0; same && i < a.size(); ++i)
                same = a[i].name == n.members_[i].name && a[i].type == n.members_[i].type;
            if (!same) throw Error("two instances of " + n.className_ + " with different members");
            u8(static_cast<std::uint8_t>(RecordType::ClassWithId));
            i32(id);
            i32(it->second.id);
        } else {
            // Registered before the members are written, so that a nested value of the same class
            // already finds this metadata.
            classes_.emplace(key, Meta{id, &n});
            u8(static_cast<std::uint8_t>(n.library_.empty() ? RecordType::SystemClassWithMembersAndTypes
                                                            : RecordType::ClassWithMembersAndTypes));
            i32(id);
            lps(n.className_);
            i32(static_cast<std::int32_t>(n.members_.size()));
            // The metadata is laid out by column: all names, then all type codes, then the extra
            // data of the types that have any.
            for (const auto& m : n.members_) lps(m.name);
            for (const auto& m : n.members_) u8(static_cast<std::uint8_t>(m.type.binaryType));
            for (const auto& m : n.members_) typeInfo(m.type);
            if (!n.library_.empty()) i32(lib);
        }
        for (const auto& m : n.members_) slot(m.type, m.value, n.className_ + "." + m.name);
    }

    // One member whose declared type is `t`.
    void slot(const Type& t, const Value& v, const std::string& where) {
        // A primitive member has no tag of its own, so a value of another type, or a null, would
        // shift every byte after it; slotCheck() refuses it first.
        if (t.binaryType == BinaryType::Primitive) {
            slotCheck(t, v, where);
            primitive(v);
            return;
        }
        record(v, t.binaryType == BinaryType::Object);
    }

    static void slotCheck(const Type& t, const Value& v, const std::string& where) {
        if (v.kind_ != Value::Kind::Primitive || v.ptype_ != t.primitive)
            throw Error(where + " is declared " + toString(t.primitive) + " but holds another value");
    }

    // A value written as a record. In a place declared `object` a value type is boxed: an
    // object of its own, written later at top level like any reference type.
    void record(const Value& v, bool boxed) {
        switch (v.kind_) {
        case Value::Kind::Null:
            u8(static_cast<std::uint8_t>(RecordType::ObjectNull));
            return;
        case Value::Kind::Primitive:
            u8(static_cast<std::uint8_t>(RecordType::MemberPrimitiveTyped));
            u8(static_cast<std::uint8_t>(v.ptype_));
            primitive(v);
            return;
        case Value::Kind::String: {
            // Equal texts share one string object: the first use writes the text, later ones a
            // reference.
            const auto [text, added] = strings_.insert(v.text_);
            // Called before the check for a repeat on purpose, since a repeated string also
            // advances the counter.
            const std::int32_t sid = id(&*text);
            if (!added) return reference(sid);
            u8(static_cast<std::uint8_t>(RecordType::BinaryObjectString));
            i32(sid);
            lps(v.text_);
            return;
        }
        case Value::Kind::Node:
            break;
        }
        const Node& n = *v.node_;
        if (!n.array_ && n.valueType_ && !boxed) {
            // Value types are written depth first; bound the recursion like the reader bounds nesting.
            if (inline_.size() >= kMaxInlineDepth) throw Error("value types nested deeper than 1000 levels");
            // Fails only if the node is on the path now being written. The same node may appear
            // twice side by side, as it is erased in between, and is then written out in full both
            // times.
            if (!inline_.insert(&n).second) throw Error("value type " + n.className_ + " contains itself");
            // Draws the number directly and leaves ids_ alone: with next_ at 8 the instance gets
            // -8. If the same node is boxed elsewhere, it gets a separate positive id there.
            object(n, -(next_++));
            inline_.erase(&n);
            return;
        }
        // Has to be read before id(), which registers the node. Only the first reference queues
        // it; the reference itself is written now and may precede the object in the stream.
        const bool added = !ids_.count(&n);
        const std::int32_t nid = id(&n);
        if (added) queue_.push_back(&n);
        reference(nid);
    }

    void reference(std::int32_t id) {
        u8(static_cast<std::uint8_t>(RecordType::MemberReference));
        i32(id);
    }

    // Expects n to be at least 1. Counts from 2 to 255 fit the one-byte form; 300 nulls take a
    // single five-byte record instead of 300 bytes.
    void nullRun(std::size_t n) {
        if (n == 1) {
            u8(static_cast<std::uint8_t>(RecordType::ObjectNull));
        } else if (n < 256) {
            u8(static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256));
            u8(static_cast<std::uint8_t>(n));
        } else {
            u8(static_cast<std::uint8_t>(RecordType::ObjectNullMultiple));
            i32(static_cast<std::int32_t>(n));
        }
    }

    // Checks the shape, picks the most compact header that can express it, then writes the
    // elements. Plain one-dimensional arrays of primitives, strings or objects have short records;
    // everything else uses BinaryArray.
    void array(const Node& n, std::int32_t id) {
        const Type& t = n.elementType_;
        checkType(t);
        std::vector<std::int32_t> lengths = n.lengths_;
        if (lengths.empty()) lengths.push_back(static_cast<std::int32_t>(n.elements_.size()));
        std::uint64_t total = 1;
        for (auto l : lengths) {
            if (l < 0) throw Error("negative array length");
            total *= static_cast<std::uint64_t>(l);
        }
        // Lengths {2, 3} need exactly six elements, and a zero in any dimension needs none.
        if (total != n.elements_.size())
            throw Error("array holds " + std::to_string(n.elements_.size()) + " elements for " + std::to_string(total) +
                        " places");
        bool offset = false;
        // Bounds that are all zero count as no bounds, so such an array can still take a short
        // record.
        for (auto b : n.lowerBounds_) offset |= b != 0;
        const bool simple = lengths.size() == 1 && !offset;
        if (simple && t.binaryType == BinaryType::Primitive) {
            u8(static_cast<std::uint8_t>(RecordType::ArraySinglePrimitive));
            i32(id);
            i32(lengths[0]);
            u8(static_cast<std::uint8_t>(t.primitive));
        } else if (simple && (t.binaryType == BinaryType::String || t.binaryType == BinaryType::Object)) {
            u8(static_cast<std::uint8_t>(t.binaryType == BinaryType::String ? RecordType::ArraySingleString
                                                                            : RecordType::ArraySingleObject));
            i32(id);
            i32(lengths[0]);
        } else {
            if (t.binaryType == BinaryType::Class) library(t.library);
            const bool jagged = t.binaryType == BinaryType::ObjectArray || t.binaryType == BinaryType::StringArray ||
                                t.binaryType == BinaryType::PrimitiveArray;
            // More than one dimension takes precedence over an array element type.
            BinaryArrayType kind = lengths.size() > 1 ? BinaryArrayType::Rectangular
                                   : jagged           ? BinaryArrayType::Jagged
                                                      : BinaryArrayType::Single;
            // The kinds with lower bounds follow the plain ones in the same order, three places
            // on: Rectangular, 2, becomes 5.
            if (offset) kind = static_cast<BinaryArrayType>(static_cast<int>(kind) + 3);
            u8(static_cast<std::uint8_t>(RecordType::BinaryArray));
            i32(id);
            u8(static_cast<std::uint8_t>(kind));
            i32(static_cast<std::int32_t>(lengths.size()));
            for (auto l : lengths) i32(l);
            if (offset)
                for (auto b : n.lowerBounds_) i32(b);
            u8(static_cast<std::uint8_t>(t.binaryType));
            typeInfo(t);
        }
        if (t.binaryType == BinaryType::Primitive) {
            const auto& e = n.elements_;
            for (std::size_t i = 0; i < e.size(); ++i) {
                slotCheck(t, e[i], "an element of a " + std::string(toString(t.primitive)) + " array");
                // A char array is encoded as one text, so a surrogate pair becomes one sequence.
                if (t.primitive == PrimitiveType::Char && i + 1 < e.size() && e[i].raw_ >= 0xD800 &&
                    e[i].raw_ <= 0xDBFF && e[i + 1].raw_ >= 0xDC00 && e[i + 1].raw_ <= 0xDFFF &&
                    e[i + 1].ptype_ == PrimitiveType::Char) {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
                    // The length in the header still counts two chars.
                    utf8(0x10000 + ((static_cast<std::uint32_t>(e[i].raw_) - 0xD800) << 10) +
                         (static_cast<std::uint32_t>(e[i + 1].raw_) - 0xDC00));
                    // Skips the low half, which slotCheck() has not seen; that is why the
                    // condition above tests its type as well.
                    ++i;
                    continue;
                }
                primitive(e[i]);
            }
            return;
        }
        // Nulls are only counted until another value or the end of the array comes. The sequence
        // null, null, x, null writes a run of two, x, and a single null.
        std::size_t nulls = 0;
        for (const auto& e : n.elements_) {
            if (e.kind_ == Value::Kind::Null) {
                ++nulls;
                continue;
            }
            if (nulls) nullRun(nulls), nulls = 0;
            record(e, t.binaryType == BinaryType::Object);
        }
        // Flushes nulls at the end, such as the spare slots of a list of references.
        if (nulls) nullRun(nulls);
    }
};

// A new Emitter for each call means that ids start at 1 again and the same graph can be written
// repeatedly.
std::vector<std::uint8_t> Graph::serialize(const Node& root) const {
    return Emitter().run(root);
}

std::string assemblyQualifiedName(PrimitiveType p) {
    return std::string("System.") + toString(p) + ", " + std::string(kMscorlib);
}

std::string assemblyQualifiedName(std::string_view typeName, std::string_view library) {
    return std::string(typeName) + ", " + std::string(library);
}

// The inner brackets enclose one type argument with its assembly name, which itself contains
// commas; the outer pair encloses the argument list.
Type nullableType(PrimitiveType p) {
    return Type::systemClass("System.Nullable`1[[" + assemblyQualifiedName(p) + "]]");
}

// Gives the declared type of a slot that holds an array of e. Only arrays of primitives, strings
// and objects have type codes of their own; the others are named as classes, so an Int32 array as
// element yields "System.Int32[][]".
Type arrayTypeOf(const Type& e) {
    switch (e.binaryType) {
    case BinaryType::Primitive:
        return Type::primitiveArray(e.primitive);
    case BinaryType::String:
        return Type::stringArray();
    case BinaryType::Object:
        return Type::objectArray();
    case BinaryType::SystemClass:
        return Type::systemClass(e.className + "[]");
    case BinaryType::Class:
        return Type::userClass(e.className + "[]", e.library);
    case BinaryType::PrimitiveArray:
        return Type::systemClass(std::string("System.") + toString(e.primitive) + "[][]");
    case BinaryType::StringArray:
        return Type::systemClass("System.String[][]");
    case BinaryType::ObjectArray:
        return Type::systemClass("System.Object[][]");
    }
    return Type::object();
}

namespace {

// The result must carry the same primitive type as the array it pads, or slotCheck() would reject
// it; hence a case for each type, with Int32 as the default.
Value zeroOf(PrimitiveType p) {
    switch (p) {
    case PrimitiveType::Boolean:
        return Value::boolean(false);
    case PrimitiveType::Byte:
        return Value::byte(0);
    case PrimitiveType::SByte:
        return Value::sbyte(0);
    case PrimitiveType::Char:
        return Value::character(0);
    case PrimitiveType::Decimal:
        return Value::decimal("0");
    case PrimitiveType::Double:
        return Value::float64(0);
    case PrimitiveType::Single:
        return Value::single(0);
    case PrimitiveType::Int16:
        return Value::int16(0);
    case PrimitiveType::UInt16:
        return Value::uint16(0);
    case PrimitiveType::UInt32:
        return Value::uint32(0);
    case PrimitiveType::Int64:
        return Value::int64(0);
    case PrimitiveType::UInt64:
        return Value::uint64(0);
    case PrimitiveType::TimeSpan:
        return Value::timeSpan({});
    case PrimitiveType::DateTime:
        return Value::dateTime({});
    default:
        return Value::int32(0);
    }
}

// The buckets of a dictionary filled by Add: none until the first entry, then three, then
// the framework's next prime once every bucket holds an entry.
std::size_t bucketCount(std::size_t entries) {
    // Must stay in ascending order, because the first size that fits is returned: 3 entries give
    // 3, 4 give 7 and 8 give 17.
    static constexpr std::size_t sizes[] = {3,      7,      17,     37,      89,      197,    431,
                                            919,    1931,   4049,   8419,    17519,   36353,  75431,
                                            156437, 324449, 672827, 1395263, 2893249, 5999471};
    if (entries == 0) return 0;
    for (std::size_t n : sizes)
        if (n >= entries) return n;
    throw Error("dictionary of " + std::to_string(entries) + " entries is too large to write");
}

} // namespace

// Builds the backing array and the list object that points to it. Five items give a capacity of 8
// with three filler slots, while _size stays 5. For elements that are not primitives the caller
// chooses the filler through `unused`.
Node& newList(Graph& g, const Type& elementType, const std::string& elementName, const std::vector<Value>& items,
              const Value& unused) {
    // Capacity as List<T>.Add grows it: none, then 4, doubling.
    std::size_t capacity = items.empty() ? 0 : 4;
    while (capacity < items.size()) capacity *= 2;
    Node& array = g.newArray(elementType);
    for (const auto& v : items) array.push(v);
    // Unused slots hold default(T): zero bits for primitives, null for the rest.
    for (std::size_t i = items.size(); i < capacity; ++i)
        array.push(elementType.binaryType == BinaryType::Primitive ? zeroOf(elementType.primitive) : unused);
    Node& list = g.newClass("System.Collections.Generic.List`1[[" + elementName + "]]");
    list.add("_items", arrayTypeOf(elementType), Value::of(array));
    list.add("_size", Type::prim(PrimitiveType::Int32), Value::int32(static_cast<std::int32_t>(items.size())));
    // One step for each item, as if the list had been filled by Add alone.
    list.add("_version", Type::prim(PrimitiveType::Int32), Value::int32(static_cast<std::int32_t>(items.size())));
    return list;
}

// Builds the dictionary, its comparer and an array of pairs, keeping the entries in the given
// order. A customComparer is referenced, not copied, so it must outlive serialization.
Node& newDictionary(Graph& g, const Type& keyType, const std::string& keyName, const Type& valueType,
                    const std::string& valueName, const std::vector<std::pair<Value, Value>>& entries,
                    const Node* customComparer) {
    const std::string args = "[[" + keyName + "],[" + valueName + "]]";
    Node& dict = g.newClass("System.Collections.Generic.Dictionary`2" + args);
    // The default comparer is one object for each key type, shared by every dictionary.
    const Node& comparer =
        customComparer ? *customComparer
                       : g.sharedClass("System.Collections.Generic.GenericEqualityComparer`1[[" + keyName + "]]");
    const std::size_t hashSize = bucketCount(entries.size());
    dict.add("Version", Type::prim(PrimitiveType::Int32), Value::int32(static_cast<std::int32_t>(entries.size())));
    dict.add("Comparer", Type::systemClass(comparer.className()), Value::of(comparer));
    dict.add("HashSize", Type::prim(PrimitiveType::Int32), Value::int32(static_cast<std::int32_t>(hashSize)));
    // An empty dictionary has no KeyValuePairs member at all, in line with its HashSize of 0.
    if (!entries.empty()) {
        const std::string pairName = "System.Collections.Generic.KeyValuePair`2" + args;
        Node& pairs = g.newArray(Type::systemClass(pairName));
        for (const auto& [k, v] : entries) {
            // Marked as a value type, so record() writes each pair in full inside the array. The
            // first pair carries the class metadata and the later ones refer to it.
            Node& kv = g.newClass(pairName, {}, true);
            kv.add("key", keyType, k);
            kv.add("value", valueType, v);
            pairs.push(Value::of(kv));
        }
        dict.add("KeyValuePairs", Type::systemClass(pairName + "[]"), Value::of(pairs));
    }
    return dict;
}

} // namespace nrbf::out
