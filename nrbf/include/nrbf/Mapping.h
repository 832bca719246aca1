#pragma once
// Small helpers for mapping a Document onto our own records. They know the standard
// serialised forms of the .NET collections and of nullable values, and nothing else:
// each caller's mapper names the members it takes. All of them throw ShapeError when the
// object does not have the expected shape.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nrbf/Model.h"

namespace nrbf {

// The class name without generic arguments or namespace: "List`1" for
// "System.Collections.Generic.List`1[[System.String, mscorlib, ...]]", "WaveDefinition"
// for "EKGCore.WaveDefinition", "CharacterToLoad" for "CharacterToLoad".
std::string_view shortClassName(std::string_view fullName);

// ShapeError unless obj is a class instance whose name without namespace is `name`
// (library names are not checked).
const Object& expectClass(const Value& value, std::string_view name);
const Object& expectClass(const Object& obj, std::string_view name);

// A List`1 as its valid items: the first _size elements of _items. A null _items is
// accepted for an empty list.
std::span<const Value> listItems(const Object& list);
std::span<const Value> listItems(const Value& list); // null list: ShapeError

// A Dictionary`2 as its KeyValuePairs in stream order (the comparer is ignored). An empty
// dictionary may carry no KeyValuePairs member at all.
std::vector<std::pair<const Value*, const Value*>> dictionaryEntries(const Object& dict);

// A nullable number: null, a boxed number, or a Nullable`1 instance (hasValue/value).
std::optional<double> optionalDouble(const Value& value);
double number(const Value& value);

// A string member that may be null.
std::optional<std::string> optionalString(const Value& value);
// A string member where null reads as "" (for texts the sender may leave unset).
std::string stringOrEmpty(const Value& value);

// Elements of an array member; a null array reads as empty.
std::span<const Value> arrayElements(const Value& value);

} // namespace nrbf
