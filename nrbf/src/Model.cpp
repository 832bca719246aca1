/*
 * Implements the read side of the object model: names for the format's enums, checked access to
 * tagged values, and member, element and id lookup. A Value carries a kind, and for primitives a
 * type tag, that says which union field may be read, so the accessors test the tags first and
 * throw ShapeError on a mismatch. An Object likewise guards its class, string and array parts by
 * its own kind. The describe methods supply the wording of those errors, and so must work for
 * whatever kind they meet.
 */
#include "nrbf/Model.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace nrbf {

const char* toString(PrimitiveType type) noexcept {
    switch (type) {
    case PrimitiveType::None:
        return "None";
    case PrimitiveType::Boolean:
        return "Boolean";
    case PrimitiveType::Byte:
        return "Byte";
    case PrimitiveType::Char:
        return "Char";
    case PrimitiveType::Decimal:
        return "Decimal";
    case PrimitiveType::Double:
        return "Double";
    case PrimitiveType::Int16:
        return "Int16";
    case PrimitiveType::Int32:
        return "Int32";
    case PrimitiveType::Int64:
        return "Int64";
    case PrimitiveType::SByte:
        return "SByte";
    case PrimitiveType::Single:
        return "Single";
    case PrimitiveType::TimeSpan:
        return "TimeSpan";
    case PrimitiveType::DateTime:
        return "DateTime";
    case PrimitiveType::UInt16:
        return "UInt16";
    case PrimitiveType::UInt32:
        return "UInt32";
    case PrimitiveType::UInt64:
        return "UInt64";
    case PrimitiveType::Null:
        return "Null";
    case PrimitiveType::String:
        return "String";
    }
    // Reached when a number outside the enum was cast to it. There is no default label above, so a
    // compiler can warn when a new enumerator lacks a name.
    return "Unknown";
}

const char* toString(BinaryType type) noexcept {
    switch (type) {
    case BinaryType::Primitive:
        return "Primitive";
    case BinaryType::String:
        return "String";
    case BinaryType::Object:
        return "Object";
    case BinaryType::SystemClass:
        return "SystemClass";
    case BinaryType::Class:
        return "Class";
    case BinaryType::ObjectArray:
        return "ObjectArray";
    case BinaryType::StringArray:
        return "StringArray";
    case BinaryType::PrimitiveArray:
        return "PrimitiveArray";
    }
    return "Unknown";
}

const char* toString(RecordType type) noexcept {
    switch (type) {
    case RecordType::SerializedStreamHeader:
        return "SerializedStreamHeader";
    case RecordType::ClassWithId:
        return "ClassWithId";
    case RecordType::SystemClassWithMembers:
        return "SystemClassWithMembers";
    case RecordType::ClassWithMembers:
        return "ClassWithMembers";
    case RecordType::SystemClassWithMembersAndTypes:
        return "SystemClassWithMembersAndTypes";
    case RecordType::ClassWithMembersAndTypes:
        return "ClassWithMembersAndTypes";
    case RecordType::BinaryObjectString:
        return "BinaryObjectString";
    case RecordType::BinaryArray:
        return "BinaryArray";
    case RecordType::MemberPrimitiveTyped:
        return "MemberPrimitiveTyped";
    case RecordType::MemberReference:
        return "MemberReference";
    case RecordType::ObjectNull:
        return "ObjectNull";
    case RecordType::MessageEnd:
        return "MessageEnd";
    case RecordType::BinaryLibrary:
        return "BinaryLibrary";
    case RecordType::ObjectNullMultiple256:
        return "ObjectNullMultiple256";
    case RecordType::ObjectNullMultiple:
        return "ObjectNullMultiple";
    case RecordType::ArraySinglePrimitive:
        return "ArraySinglePrimitive";
    case RecordType::ArraySingleObject:
        return "ArraySingleObject";
    case RecordType::ArraySingleString:
        return "ArraySingleString";
    case RecordType::MethodCall:
        return "MethodCall";
    case RecordType::MethodReturn:
        return "MethodReturn";
    }
    // The parser's recordName compares against this exact text to recognise a byte that is no
    // record type, so the two must change together.
    return "Unknown";
}

namespace {

[[noreturn]] void wrongType(const Value& v, const char* wanted) {
    throw ShapeError(std::string("expected ") + wanted + ", found " + v.describe());
}

} // namespace

bool Value::isString() const noexcept {
    // The pointer test covers a reference that has not been resolved yet, which has kind Object
    // but a null target.
    return kind_ == Kind::Object && u_.obj && u_.obj->isString();
}

// Generates one strict getter per primitive type. The tag must match exactly and no widening takes
// place: asInt64 on an Int32 throws, where toInt64 would convert it.
#define NRBF_ACCESSOR(Type, Name, Prim, field)                                                                         \
    Type Value::Name() const {                                                                                         \
        if (kind_ != Kind::Primitive || ptype_ != PrimitiveType::Prim) wrongType(*this, #Prim);                        \
        return u_.field;                                                                                               \
    }
NRBF_ACCESSOR(bool, asBool, Boolean, b)
NRBF_ACCESSOR(std::uint8_t, asByte, Byte, u8)
NRBF_ACCESSOR(std::int8_t, asSByte, SByte, i8)
NRBF_ACCESSOR(std::int16_t, asInt16, Int16, i16)
NRBF_ACCESSOR(std::uint16_t, asUInt16, UInt16, u16)
NRBF_ACCESSOR(std::int32_t, asInt32, Int32, i32)
NRBF_ACCESSOR(std::uint32_t, asUInt32, UInt32, u32)
NRBF_ACCESSOR(std::int64_t, asInt64, Int64, i64)
NRBF_ACCESSOR(std::uint64_t, asUInt64, UInt64, u64)
NRBF_ACCESSOR(float, asSingle, Single, f)
NRBF_ACCESSOR(double, asDouble, Double, d)
NRBF_ACCESSOR(char16_t, asChar, Char, c)
#undef NRBF_ACCESSOR

DateTime Value::asDateTime() const {
    if (kind_ != Kind::Primitive || ptype_ != PrimitiveType::DateTime) wrongType(*this, "DateTime");
    const auto raw = u_.u64;
    // The low 62 bits hold the ticks and the top two the kind. For example 0x4000000000000005
    // splits into ticks 5 and kind 1.
    return DateTime{static_cast<std::int64_t>(raw & 0x3FFFFFFFFFFFFFFFull), static_cast<std::uint8_t>(raw >> 62)};
}

TimeSpan Value::asTimeSpan() const {
    if (kind_ != Kind::Primitive || ptype_ != PrimitiveType::TimeSpan) wrongType(*this, "TimeSpan");
    return TimeSpan{u_.i64};
}

const std::string& Value::asDecimalText() const {
    if (kind_ != Kind::Primitive || ptype_ != PrimitiveType::Decimal) wrongType(*this, "Decimal");
    // The text lives outside the Value, in storage owned by the document, so the returned
    // reference must not outlive that document.
    return *u_.text;
}

const std::string& Value::asString() const {
    if (!isString()) wrongType(*this, "a string");
    return u_.obj->text();
}

const Object& Value::asObject() const {
    // Null is a kind of its own and throws here, so callers that accept null test isNull first.
    if (kind_ != Kind::Object) wrongType(*this, "an object");
    return *u_.obj;
}

// Converts across the numeric types. Boolean, Char, DateTime and TimeSpan are refused although
// they are primitives too, because they are not plain numbers.
double Value::toDouble() const {
    if (kind_ == Kind::Primitive) {
        switch (ptype_) {
        case PrimitiveType::Byte:
            return u_.u8;
        case PrimitiveType::SByte:
            return u_.i8;
        case PrimitiveType::Int16:
            return u_.i16;
        case PrimitiveType::UInt16:
            return u_.u16;
        case PrimitiveType::Int32:
            return u_.i32;
        case PrimitiveType::UInt32:
            return u_.u32;
        case PrimitiveType::Int64:
            // A double has 53 bits of precision, so larger integers may be rounded:
            // 9007199254740993 becomes 9007199254740992.
            return static_cast<double>(u_.i64);
        case PrimitiveType::UInt64:
            return static_cast<double>(u_.u64);
        case PrimitiveType::Single:
            return u_.f;
        case PrimitiveType::Double:
            return u_.d;
        case PrimitiveType::Decimal: {
            // The reader only admits plain "-123.45" texts, which from_chars parses in full.
            double out = 0;
            const std::string& t = *u_.text;
            // from_chars ignores the locale, so the point stays the decimal separator whatever the
            // host program has set.
            std::from_chars(t.data(), t.data() + t.size(), out);
            return out;
        }
        default:
            break;
        }
    }
    // wrongType does not return, which is why no value is needed after it.
    wrongType(*this, "a number");
}

std::int64_t Value::toInt64() const {
    if (kind_ == Kind::Primitive) {
        switch (ptype_) {
        case PrimitiveType::Byte:
            return u_.u8;
        case PrimitiveType::SByte:
            return u_.i8;
        case PrimitiveType::Int16:
            return u_.i16;
        case PrimitiveType::UInt16:
            return u_.u16;
        case PrimitiveType::Int32:
            return u_.i32;
        case PrimitiveType::UInt32:
            return u_.u32;
        case PrimitiveType::Int64:
            return u_.i64;
        case PrimitiveType::UInt64:
            // The comparison is done in the unsigned type, before the cast. 9223372036854775807
            // passes, while 9223372036854775808 throws instead of turning negative.
            if (u_.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw ShapeError("UInt64 " + std::to_string(u_.u64) + " does not fit in Int64");
            return static_cast<std::int64_t>(u_.u64);
        default:
            break;
        }
    }
    wrongType(*this, "an integer");
}

std::string Value::describe() const {
    switch (kind_) {
    case Kind::Null:
        return "null";
    case Kind::Object:
        // The parser may describe values before references are resolved, so a null target must
        // yield text here.
        return u_.obj ? u_.obj->describe() : "unresolved reference";
    case Kind::Primitive:
        break;
    }
    // Primitives read as type name, space, value, as in "Int32 42", so that an error shows both
    // what was found and how it was typed.
    std::string out = toString(ptype_);
    out += ' ';
    switch (ptype_) {
    case PrimitiveType::Boolean:
        out += u_.b ? "true" : "false";
        break;
    case PrimitiveType::Byte:
        out += std::to_string(u_.u8);
        break;
    case PrimitiveType::SByte:
        out += std::to_string(u_.i8);
        break;
    case PrimitiveType::Int16:
        out += std::to_string(u_.i16);
        break;
    case PrimitiveType::UInt16:
        out += std::to_string(u_.u16);
        break;
    case PrimitiveType::Int32:
        out += std::to_string(u_.i32);
        break;
    case PrimitiveType::UInt32:
        out += std::to_string(u_.u32);
        break;
    case PrimitiveType::Int64:
        out += std::to_string(u_.i64);
        break;
    case PrimitiveType::UInt64:
        out += std::to_string(u_.u64);
        break;
    case PrimitiveType::Single:
    case PrimitiveType::Double:
    case PrimitiveType::Char: {
        // Enough digits to tell any two values apart.
        char buf[32];
        if (ptype_ == PrimitiveType::Char)
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u_.c));
        else
            std::snprintf(buf, sizeof buf, "%.*g", ptype_ == PrimitiveType::Single ? 9 : 17, toDouble());
        out += buf;
        break;
    }
    case PrimitiveType::Decimal:
        out += *u_.text;
        break;
    case PrimitiveType::TimeSpan:
        out += std::to_string(u_.i64);
        break;
    case PrimitiveType::DateTime:
        // The kind bits are masked off as in asDateTime, leaving the raw ticks rather than a
        // calendar date.
        out += std::to_string(u_.u64 & 0x3FFFFFFFFFFFFFFFull);
        break;
    default:
        break;
    }
    return out;
}

// The common gate for member access: the methods below go through it, so asking a string or an
// array for members throws before values_ is indexed by member.
const ClassInfo& Object::classInfo() const {
    // describe reads class_ only for kind Class, so building this message for another kind does
    // not touch an empty pointer.
    if (kind_ != Kind::Class) throw ShapeError("expected a class instance, found " + describe());
    return *class_;
}

std::size_t Object::memberCount() const {
    return classInfo().memberNames.size();
}

const std::string& Object::memberName(std::size_t index) const {
    const ClassInfo& info = classInfo();
    if (index >= info.memberNames.size())
        throw ShapeError(describe() + " has no member at position " + std::to_string(index));
    return info.memberNames[index];
}

const Value& Object::memberAt(std::size_t index) const {
    if (index >= memberCount()) throw ShapeError(describe() + " has no member at position " + std::to_string(index));
    // values_ runs parallel to memberNames: the parser sizes it from that list, so an index
    // checked against the names is valid here too.
    return values_[index];
}

const Value* Object::findMember(std::string_view name) const {
    const ClassInfo& info = classInfo();
    // Exact names get a full pass of their own, so a field called "Age" wins over a backing field
    // for Age wherever the two stand. Among equal names the first is returned.
    for (std::size_t i = 0; i < info.memberNames.size(); ++i)
        if (info.memberNames[i] == name) return &values_[i];
    // Auto-properties store their value in a compiler-named field "<Name>k__BackingField".
    for (std::size_t i = 0; i < info.memberNames.size(); ++i) {
        std::string_view m = info.memberNames[i];
        constexpr std::string_view suffix = ">k__BackingField";
        // The size test must stay first: it rules out an empty name before front() and keeps both
        // substr calls in range. For "Age" it asks for 3 + 1 + 16 = 20 characters, the length of
        // "<Age>k__BackingField".
        if (m.size() == name.size() + 1 + suffix.size() && m.front() == '<' && m.substr(1, name.size()) == name &&
            m.substr(1 + name.size()) == suffix)
            return &values_[i];
    }
    return nullptr;
}

const Value& Object::member(std::string_view name) const {
    // For members that must exist. A member that is present but null is returned as a null Value;
    // only absence throws.
    if (const Value* v = findMember(name)) return *v;
    throw ShapeError(describe() + " has no member \"" + std::string(name) + "\"");
}

const std::string& Object::text() const {
    if (kind_ != Kind::String) throw ShapeError("expected a string, found " + describe());
    return text_;
}

const ArrayInfo& Object::arrayInfo() const {
    if (kind_ != Kind::Array) throw ShapeError("expected an array, found " + describe());
    return *array_;
}

std::span<const Value> Object::elements() const {
    if (kind_ != Kind::Array) throw ShapeError("expected an array, found " + describe());
    // Multidimensional arrays come back as one flat run too; their lengths and lower bounds are in
    // arrayInfo.
    return values_;
}

std::string Object::describe() const {
    switch (kind_) {
    case Kind::Class:
        // The number is the object's id in the stream, so messages read like "class Point #3".
        return "class " + class_->name + " #" + std::to_string(id_);
    case Kind::String:
        return "string #" + std::to_string(id_);
    case Kind::Array:
        return "array #" + std::to_string(id_);
    }
    return "object";
}

const Object* Document::findObject(std::int32_t id) const& {
    auto it = byId_.find(id);
    // An unknown id gives null rather than an exception. The parser relies on this to report a
    // dangling reference with its stream offset.
    return it == byId_.end() ? nullptr : it->second;
}

} // namespace nrbf
