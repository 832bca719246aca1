#pragma once
// Reader of [MS-NRBF] streams as .NET's and Mono's BinaryFormatter write them.
//
//   nrbf::Document doc = nrbf::read(bytes);          // throws nrbf::ParseError
//   const nrbf::Object& wave = doc.root();
//   std::string name = wave.member("Name").asString(); // "<Name>k__BackingField"
//
// Streams are untrusted: every limit below is enforced before memory is committed,
// parsing is iterative (nesting is bounded by maxDepth, not by the C++ stack), and
// every malformed stream ends in a ParseError naming the problem and its byte offset.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "nrbf/Model.h"

namespace nrbf {

// The defaults suit the records we exchange (a few kilobytes each) with room to spare, and
// keep the memory one hostile stream can claim to some tens of megabytes.
struct Limits {
    std::size_t maxStreamBytes = 8u << 20; // whole stream
    std::size_t maxObjects = 100000;       // records that create an object or library
    std::size_t maxValues = 1u << 20;      // members plus array elements, all objects together
    std::size_t maxDepth = 100;            // objects nested inline in one another
    std::size_t maxStringBytes = 1u << 20; // one string (also names)
    std::size_t maxArrayRank = 32;
};

// Classes written without member types (ClassWithMembers, SystemClassWithMembers) still
// store primitive members as bare values, and only the writer's knowledge of the types tells
// them apart from records. The reader knows the members of the system collections and of
// Nullable`1 and KeyValuePair`2 of primitives; for other classes a caller that knows its records
// names the primitive members here (nullopt: the member holds a record).
using MemberTypeHint =
    std::function<std::optional<PrimitiveType>(std::string_view className, std::string_view memberName)>;

// Parses a whole stream: the header, records up to MessageEnd, references resolved.
// Bytes after MessageEnd are not read (Document::bytesRead tells where it ended).
Document read(std::span<const std::uint8_t> bytes, const Limits& limits = {}, const MemberTypeHint& hint = {});

// The type a member of a class written without member types is read as, from the reader's
// own knowledge of system classes: List`1 _size/_version, Dictionary`2 Version/HashSize,
// Nullable`1 hasValue/value, KeyValuePair`2 key/value of primitive type arguments and the
// members of the string comparers (ordinal, culture-aware) that a dictionary can carry.
std::optional<PrimitiveType> systemMemberType(std::string_view className, std::string_view memberName);

// "System.Int32" -> Int32 and so on for the primitive types; nullopt for any other name.
std::optional<PrimitiveType> primitiveTypeByName(std::string_view typeName);

} // namespace nrbf
