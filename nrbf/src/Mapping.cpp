/*
 * Turns parsed objects into the shapes a caller wants: class checks, list and dictionary contents,
 * and optional numbers or strings. The list and dictionary helpers check the class through
 * expectClass before they touch members, so a mismatch ends in a ShapeError. Spans and entry
 * pointers refer to values inside the parsed objects and own nothing.
 */
#include "nrbf/Mapping.h"

namespace nrbf {

namespace {

// "class X #3 (record at byte 411)": shape errors point into the stream too.
std::string where(const Object& obj) {
    return obj.describe() + " (record at byte " + std::to_string(obj.offset()) + ")";
}

} // namespace

// The bracket is cut off first because generic arguments contain dots themselves:
// "System.Collections.Generic.List`1[[System.Int32, mscorlib]]" becomes "List`1", not a piece of
// the argument.
std::string_view shortClassName(std::string_view full) {
    full = full.substr(0, full.find('['));
    const auto dot = full.rfind('.');
    return dot == std::string_view::npos ? full : full.substr(dot + 1);
}

const Object& expectClass(const Object& obj, std::string_view name) {
    if (!obj.isClass() || shortClassName(obj.className()) != name)
        throw ShapeError("expected class " + std::string(name) + ", found " + where(obj));
    return obj;
}

const Object& expectClass(const Value& value, std::string_view name) {
    if (!value.isObject()) throw ShapeError("expected class " + std::string(name) + ", found " + value.describe());
    return expectClass(value.asObject(), name);
}

std::span<const Value> listItems(const Object& list) {
    expectClass(list, "List`1");
    const Value& items = list.member("_items");
    const std::int64_t size = list.member("_size").toInt64();
    if (items.isNull()) {
        if (size != 0) throw ShapeError(where(list) + " has _size " + std::to_string(size) + " but no _items");
        return {};
    }
    const std::span<const Value> all = items.asObject().elements();
    // The backing array may be longer than the list, as spare capacity: _size 3 over 4 _items
    // yields the first 3. The negative test comes first because the cast would turn -1 into a huge
    // count.
    if (size < 0 || static_cast<std::uint64_t>(size) > all.size())
        throw ShapeError(where(list) + " has _size " + std::to_string(size) + " but " + std::to_string(all.size()) +
                         " _items");
    return all.first(static_cast<std::size_t>(size));
}

std::span<const Value> listItems(const Value& list) {
    return listItems(expectClass(list, "List`1"));
}

std::vector<std::pair<const Value*, const Value*>> dictionaryEntries(const Object& dict) {
    expectClass(dict, "Dictionary`2");
    std::vector<std::pair<const Value*, const Value*>> out;
    const Value* pairs = dict.findMember("KeyValuePairs");
    // A missing or null pair array means an empty dictionary, not an error.
    if (!pairs || pairs->isNull()) return out;
    for (const Value& e : pairs->asObject().elements()) {
        const Object& kv = expectClass(e, "KeyValuePair`2");
        out.emplace_back(&kv.member("key"), &kv.member("value"));
    }
    return out;
}

std::optional<double> optionalDouble(const Value& value) {
    if (value.isNull()) return std::nullopt;
    // A nullable can arrive as a plain null, a bare number or a boxed Nullable`1 whose hasValue
    // must be read before value.
    if (value.isObject() && value.asObject().isClass() &&
        shortClassName(value.asObject().className()) == "Nullable`1") {
        const Object& n = value.asObject();
        if (!n.member("hasValue").asBool()) return std::nullopt;
        return n.member("value").toDouble();
    }
    return value.toDouble();
}

double number(const Value& value) {
    if (auto v = optionalDouble(value)) return *v;
    throw ShapeError("expected a number, found null");
}

std::optional<std::string> optionalString(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return value.asString();
}

std::string stringOrEmpty(const Value& value) {
    return value.isNull() ? std::string() : value.asString();
}

std::span<const Value> arrayElements(const Value& value) {
    if (value.isNull()) return {};
    return value.asObject().elements();
}

} // namespace nrbf
