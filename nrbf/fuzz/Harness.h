#pragma once
// One fuzz input: read it, and when it reads, walk everything a consumer could ask of the
// result. Only nrbf::Error may escape; anything else (or a crash) is a finding. Shared by the
// libFuzzer target and the test that replays the corpus.

#include <cstddef>
#include <cstdint>
#include <span>

#include "nrbf/Json.h"
#include "nrbf/Mapping.h"
#include "nrbf/Reader.h"

namespace nrbf::fuzz {

inline Limits fuzzLimits() {
    Limits l;
    l.maxStreamBytes = 1u << 20;
    l.maxValues = 1u << 20;
    return l;
}

inline void walk(const Document& doc) {
    (void)toJson(doc);
    for (const Object* o : doc.objects()) {
        try {
            if (o->isClass()) {
                for (std::size_t i = 0; i < o->memberCount(); ++i) {
                    const Value& v = o->memberAt(i);
                    (void)v.describe();
                    try {
                        (void)optionalDouble(v);
                    } catch (const ShapeError&) {
                    }
                }
                const std::string_view name = shortClassName(o->className());
                if (name == "List`1") (void)listItems(*o);
                if (name == "Dictionary`2") (void)dictionaryEntries(*o);
                (void)o->findMember("Name");
            } else if (o->isArray()) {
                for (const Value& v : o->elements()) (void)v.describe();
            }
        } catch (const ShapeError&) {
        }
    }
}

inline void fuzzOne(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        walk(read(bytes, fuzzLimits()));
    } catch (const Error&) {
    }
    // The same bytes read as classes without member types whose members are all Int32:
    // exercises the paths taken for bare primitive members.
    try {
        walk(read(bytes, fuzzLimits(), [](std::string_view, std::string_view m) -> std::optional<PrimitiveType> {
            if (m.empty()) return std::nullopt;
            return static_cast<PrimitiveType>(1 + static_cast<unsigned char>(m[0]) % 16);
        }));
    } catch (const Error&) {
    }
}

} // namespace nrbf::fuzz
