#pragma once
// Writer of [MS-NRBF] streams in the shapes .NET's BinaryFormatter produces, for our tools
// (rhythm resources, the instructor stand-in) and tests.
//
//   nrbf::out::Graph g;
//   auto& wave = g.newClass("EKGCore.WaveDefinition", nrbf::out::kEKGCoreLibrary, /*valueType=*/true);
//   wave.add("<Name>k__BackingField", nrbf::out::Type::string(), nrbf::out::Value::string("Normal Sinus"));
//   std::vector<std::uint8_t> bytes = g.serialize(wave);
//
// Layout follows the formatter: the root first, every reference-type object (class or array)
// it points to later at top level in the order first met, value types inline where they are
// used (boxed, like reference types, where the declared type is `object`), each string once with
// references to it afterwards, the metadata of a class once with ClassWithId for later
// instances, and each library just before its first use. Ids count up from 1 in that order,
// with the formatter's gaps after references; inline value types take the negated next id.
// Nodes are owned by their Graph.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nrbf/Errors.h"
#include "nrbf/Model.h"

namespace nrbf::out {

inline constexpr std::string_view kMscorlib =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
inline constexpr std::string_view kEKGCoreLibrary = "EKGCore, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// Declared type of a member or of array elements.
struct Type {
    BinaryType binaryType = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::None; // Primitive, PrimitiveArray
    std::string className;                         // SystemClass, Class
    std::string library;                           // Class

    static Type prim(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
    static Type string() { return {BinaryType::String, PrimitiveType::None, {}, {}}; }
    static Type object() { return {BinaryType::Object, PrimitiveType::None, {}, {}}; }
    static Type systemClass(std::string name) {
        return {BinaryType::SystemClass, PrimitiveType::None, std::move(name), {}};
    }
    static Type userClass(std::string name, std::string library) {
        return {BinaryType::Class, PrimitiveType::None, std::move(name), std::move(library)};
    }
    static Type primitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }
    static Type stringArray() { return {BinaryType::StringArray, PrimitiveType::None, {}, {}}; }
    static Type objectArray() { return {BinaryType::ObjectArray, PrimitiveType::None, {}, {}}; }
    friend bool operator==(const Type&, const Type&) = default;
};

class Node;

// A value to write: null, a primitive, a string, or a class or array node.
class Value {
public:
    enum class Kind : std::uint8_t { Null, Primitive, String, Node };

    Value() = default; // null
    static Value null() { return {}; }
    static Value boolean(bool v) { return bits(PrimitiveType::Boolean, v ? 1 : 0); }
    static Value byte(std::uint8_t v) { return bits(PrimitiveType::Byte, v); }
    static Value sbyte(std::int8_t v) { return bits(PrimitiveType::SByte, static_cast<std::uint8_t>(v)); }
    static Value int16(std::int16_t v) { return bits(PrimitiveType::Int16, static_cast<std::uint16_t>(v)); }
    static Value uint16(std::uint16_t v) { return bits(PrimitiveType::UInt16, v); }
    static Value int32(std::int32_t v) { return bits(PrimitiveType::Int32, static_cast<std::uint32_t>(v)); }
    static Value uint32(std::uint32_t v) { return bits(PrimitiveType::UInt32, v); }
    static Value int64(std::int64_t v) { return bits(PrimitiveType::Int64, static_cast<std::uint64_t>(v)); }
    static Value uint64(std::uint64_t v) { return bits(PrimitiveType::UInt64, v); }
    static Value single(float v);
    static Value float64(double v);
    static Value character(char16_t v) { return bits(PrimitiveType::Char, v); }
    static Value timeSpan(TimeSpan v) { return bits(PrimitiveType::TimeSpan, static_cast<std::uint64_t>(v.ticks)); }
    static Value dateTime(DateTime v) {
        return bits(PrimitiveType::DateTime, (static_cast<std::uint64_t>(v.ticks) & 0x3FFFFFFFFFFFFFFFull) |
                                                 (static_cast<std::uint64_t>(v.kind & 3) << 62));
    }
    // Invariant-culture text such as "-12.50"; Error unless it has that form.
    static Value decimal(std::string text);
    static Value string(std::string text);
    static Value of(const Node& node);
    // A double that may be absent, as a nullable member holds it.
    static Value optional(std::optional<double> v) { return v ? float64(*v) : null(); }

    Kind kind() const noexcept { return kind_; }
    PrimitiveType primitiveType() const noexcept { return ptype_; }

private:
    friend class Emitter;
    static Value bits(PrimitiveType t, std::uint64_t raw) {
        Value v;
        v.kind_ = Kind::Primitive;
        v.ptype_ = t;
        v.raw_ = raw;
        return v;
    }
    Kind kind_ = Kind::Null;
    PrimitiveType ptype_ = PrimitiveType::None;
    std::uint64_t raw_ = 0; // little-endian bits of the primitive
    std::string text_;      // String and Decimal
    const Node* node_ = nullptr;
};

class Node {
public:
    struct Member {
        std::string name;
        Type type;
        Value value;
    };

    bool isArray() const noexcept { return array_; }

    // Classes: appends a member (declaration order is stream order).
    Node& add(std::string name, Type type, Value value);
    // Arrays: appends an element.
    Node& push(Value value);

    const std::string& className() const noexcept { return className_; }
    const std::vector<Member>& members() const noexcept { return members_; }
    const std::vector<Value>& elements() const noexcept { return elements_; }

private:
    friend class Graph;
    friend class Emitter;
    bool array_ = false;
    // class
    std::string className_;
    std::string library_; // empty for system classes
    bool valueType_ = false;
    std::vector<Member> members_;
    // array
    Type elementType_;
    std::vector<std::int32_t> lengths_; // empty: one dimension of elements().size()
    std::vector<std::int32_t> lowerBounds_;
    std::vector<Value> elements_;
};

class Graph {
public:
    // A class instance; library empty for a system class (mscorlib). Value types are written
    // inline wherever they are used, reference types once with references elsewhere.
    Node& newClass(std::string name, std::string library = {}, bool valueType = false);
    // The one system class instance of that name in this graph, made on first use (the
    // framework's default comparers are such singletons).
    Node& sharedClass(const std::string& name);
    // An array. Without lengths it has one dimension holding its pushed elements; with them
    // the elements are pushed in row-major order and must fill them exactly.
    Node& newArray(Type elementType, std::vector<std::int32_t> lengths = {},
                   std::vector<std::int32_t> lowerBounds = {});

    // The stream with `root` as its root object. Error on an inconsistent graph.
    std::vector<std::uint8_t> serialize(const Node& root) const;

private:
    std::deque<std::unique_ptr<Node>> nodes_;
    std::unordered_map<std::string, Node*> shared_;
};

// --- the standard serialised forms of the .NET types our records use ----------------------

// "System.Double, mscorlib, ..." for a primitive; "Name, Library" for a class.
std::string assemblyQualifiedName(PrimitiveType p);
std::string assemblyQualifiedName(std::string_view typeName, std::string_view library);

// Declared type of a `double?` (or other nullable primitive) member; its value is float64 or null.
Type nullableType(PrimitiveType p);

// Declared type of a T[] member, given T's declared type.
Type arrayTypeOf(const Type& elementType);

// System.Collections.Generic.List<T>: _items (capacity grown as by Add), _size, _version.
// elementName is T's assembly-qualified name. Unused capacity holds default(T): zero for
// primitives, `unused` otherwise (null for reference types; a default instance for structs).
Node& newList(Graph& g, const Type& elementType, const std::string& elementName, const std::vector<Value>& items,
              const Value& unused = Value{});

// System.Collections.Generic.Dictionary<K,V>: Version, Comparer (the graph's one default
// equality comparer for K unless one is given), HashSize (the bucket count of a dictionary
// filled by Add) and (unless empty) KeyValuePairs, the pairs in the given order.
Node& newDictionary(Graph& g, const Type& keyType, const std::string& keyName, const Type& valueType,
                    const std::string& valueName, const std::vector<std::pair<Value, Value>>& entries,
                    const Node* comparer = nullptr);

} // namespace nrbf::out
