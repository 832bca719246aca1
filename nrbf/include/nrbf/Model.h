#pragma once
// Neutral object model of an [MS-NRBF] stream: what nrbf::read() returns.
//
// A Document owns every object of the stream. Objects refer to each other through
// plain pointers into the same Document, so shared nodes and cycles are represented
// as they are in the stream; nothing here is ever instantiated by a type name.
// Values and objects are valid as long as their Document lives (a Document may be
// moved; its objects do not move).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nrbf/Errors.h"

namespace nrbf {

enum class RecordType : std::uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryType : std::uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : std::uint8_t {
    None = 0, // not a primitive (used where a type slot is empty)
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class BinaryArrayType : std::uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

// "Boolean", "Int32", ...; "Unknown" for values outside the enumeration.
const char* toString(PrimitiveType type) noexcept;
const char* toString(BinaryType type) noexcept;
const char* toString(RecordType type) noexcept;

// .NET DateTime as stored: 62 bits of 100 ns ticks since 0001-01-01, 2 bits of kind.
struct DateTime {
    std::int64_t ticks = 0;
    std::uint8_t kind = 0; // 0 unspecified, 1 UTC, 2 local, 3 local (ambiguous DST)
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// .NET TimeSpan: signed 100 ns ticks.
struct TimeSpan {
    std::int64_t ticks = 0;
    friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

struct Library {
    std::int32_t id = 0;
    std::string name; // e.g. "EKGCore, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"
};

// Declared type of one member (or of the elements of a BinaryArray).
struct TypeInfo {
    BinaryType binaryType = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::None; // Primitive and PrimitiveArray
    std::string className;                         // SystemClass and Class
    std::int32_t libraryId = 0;                    // Class
    friend bool operator==(const TypeInfo&, const TypeInfo&) = default;
};

// Metadata shared by every object of one class in a stream (ClassWithId reuses it).
struct ClassInfo {
    std::int32_t metadataId = 0; // object id of the record that defined it
    std::string name;            // full name, e.g. "EKGCore.WaveDefinition"
    std::vector<std::string> memberNames;
    bool hasTypes = false; // false for ClassWithMembers / SystemClassWithMembers
    // One per member. Without type information in the stream: what the reader took each
    // member for (Primitive where known out of band, Object otherwise).
    std::vector<TypeInfo> memberTypes;
    const Library* library = nullptr; // null for system classes
};

class Object;

// One value: a member of a class, an element of an array.
// Null, a primitive (incl. Decimal, DateTime, TimeSpan, Char) or an object
// (class instance, string or array). 16 bytes, trivially copyable.
class Value {
public:
    enum class Kind : std::uint8_t { Null, Primitive, Object };

    Value() = default; // null

    Kind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == Kind::Null; }
    bool isPrimitive() const noexcept { return kind_ == Kind::Primitive; }
    bool isObject() const noexcept { return kind_ == Kind::Object; }
    bool isString() const noexcept;
    // PrimitiveType::None unless a primitive.
    PrimitiveType primitiveType() const noexcept { return kind_ == Kind::Primitive ? ptype_ : PrimitiveType::None; }

    // Strict accessors: ShapeError unless the value has exactly that type.
    bool asBool() const;
    std::uint8_t asByte() const;
    std::int8_t asSByte() const;
    std::int16_t asInt16() const;
    std::uint16_t asUInt16() const;
    std::int32_t asInt32() const;
    std::uint32_t asUInt32() const;
    std::int64_t asInt64() const;
    std::uint64_t asUInt64() const;
    float asSingle() const;
    double asDouble() const;
    char16_t asChar() const;
    DateTime asDateTime() const;
    TimeSpan asTimeSpan() const;
    const std::string& asDecimalText() const; // as in the stream, e.g. "-12.50"
    const std::string& asString() const;      // a string object
    const Object& asObject() const;           // any object (class, string, array)

    // Any numeric primitive widened to double (integers, Single, Double, Decimal).
    double toDouble() const;
    // Any integral primitive; ShapeError when it does not fit in int64.
    std::int64_t toInt64() const;

    // The object, or null when this is not an object.
    const Object* object() const noexcept { return kind_ == Kind::Object ? u_.obj : nullptr; }

    // Short description for messages and the dump: "Int32 5", "null", "object #3".
    std::string describe() const;

private:
    friend class Parser;
    Kind kind_ = Kind::Null;
    PrimitiveType ptype_ = PrimitiveType::None;
    bool unresolved_ = false; // reader-internal: u_.ref holds an object id
    union U {
        bool b;
        std::uint8_t u8;
        std::int8_t i8;
        std::int16_t i16;
        std::uint16_t u16;
        std::int32_t i32;
        std::uint32_t u32;
        std::int64_t i64;
        std::uint64_t u64;
        float f;
        double d;
        char16_t c;
        const std::string* text;
        const Object* obj;
        std::int32_t ref;
    } u_{.u64 = 0};
};
static_assert(sizeof(Value) == 16);

struct ArrayInfo {
    RecordType record = RecordType::BinaryArray; // which record type carried it
    BinaryArrayType arrayType = BinaryArrayType::Single;
    std::vector<std::int32_t> lengths;     // one per dimension
    std::vector<std::int32_t> lowerBounds; // one per dimension (zeros unless an offset array)
    TypeInfo elementType;
};

class Object {
public:
    enum class Kind : std::uint8_t { Class, String, Array };

    std::int32_t id() const noexcept { return id_; }
    Kind kind() const noexcept { return kind_; }
    RecordType record() const noexcept { return record_; }
    std::size_t offset() const noexcept { return offset_; } // byte offset of its record
    bool isClass() const noexcept { return kind_ == Kind::Class; }
    bool isString() const noexcept { return kind_ == Kind::String; }
    bool isArray() const noexcept { return kind_ == Kind::Array; }

    // Classes (ShapeError on other kinds).
    const ClassInfo& classInfo() const;
    const std::string& className() const { return classInfo().name; }
    const Library* library() const { return classInfo().library; }
    std::size_t memberCount() const;
    const std::string& memberName(std::size_t index) const;
    const Value& memberAt(std::size_t index) const; // ShapeError when out of range
    // By name: the exact member name first, then an auto-property's backing field
    // ("Name" finds "<Name>k__BackingField"). Null when absent.
    const Value* findMember(std::string_view name) const;
    const Value& member(std::string_view name) const; // ShapeError when absent

    // Strings.
    const std::string& text() const;

    // Arrays: elements in stream order (row-major for rectangular arrays).
    const ArrayInfo& arrayInfo() const;
    std::span<const Value> elements() const;

    // "class EKGCore.WaveDefinition #1", "string #3", "array #6" for messages.
    std::string describe() const;

private:
    friend class Parser;
    std::int32_t id_ = 0;
    Kind kind_ = Kind::Class;
    RecordType record_ = RecordType::ClassWithMembersAndTypes;
    std::size_t offset_ = 0;
    std::shared_ptr<const ClassInfo> class_;
    std::unique_ptr<ArrayInfo> array_;
    std::string text_;
    std::vector<Value> values_; // members or elements
};

struct Header {
    std::int32_t rootId = 0;
    std::int32_t headerId = 0;
    std::int32_t majorVersion = 0;
    std::int32_t minorVersion = 0;
};

class Document {
public:
    Document() = default;
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    const Header& header() const noexcept { return header_; }
    // Objects live in their Document: asking a temporary one for them would dangle.
    const Object& root() const& { return *root_; }
    const Object& root() const&& = delete;
    const Object* findObject(std::int32_t id) const&;
    const Object* findObject(std::int32_t id) const&& = delete;
    // All objects (inline value-type objects included), in stream order.
    std::span<const Object* const> objects() const& noexcept { return order_; }
    std::span<const Object* const> objects() const&& = delete;
    std::span<const std::unique_ptr<Library>> libraries() const noexcept { return libraries_; }
    std::size_t bytesRead() const noexcept { return bytesRead_; } // up to and including MessageEnd

private:
    friend class Parser;
    Header header_;
    const Object* root_ = nullptr;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<const Object*> order_;
    std::unordered_map<std::int32_t, const Object*> byId_;
    std::vector<std::unique_ptr<Library>> libraries_;
    std::vector<std::unique_ptr<std::string>> decimals_;
    std::size_t bytesRead_ = 0;
};

} // namespace nrbf
