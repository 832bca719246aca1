/*
 * Builds rhythm resources in memory for tests and reads existing ones from disk. waveStream lays
 * out one wave object with its array of property objects and serialises the graph, gzip compresses
 * any byte vector, and gzWave runs the one into the other. Faulty resources come from the
 * arguments: a null name or category, a property with some numbers left out, or another class
 * name. No state is kept between calls, and a zlib failure or a file that cannot be opened throws
 * std::runtime_error.
 */
#pragma once
// Test helpers: rhythm resources built the way the packer builds them (our
// [MS-NRBF] writer, then real gzip), with room for the faults a resource can have.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "nrbf/Writer.h"

namespace rhythmtest {

inline std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data) {
    z_stream zs{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own wrapper.
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    // The output is compressed in one call, so the buffer must hold the worst case from the start.
    // With too little room deflate would not return Z_STREAM_END and the check below would throw.
    std::vector<std::uint8_t> out(deflateBound(&zs, data.size()) + 32);
    // zlib declares its input pointer without const but does not write through it.
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib");
    // The buffer was sized for the worst case, so it is cut to the bytes really written; spare
    // zeros would otherwise follow the gzip trailer.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// An empty number is written as a null, so a property can carry a minimum without a maximum or no
// value at all. The name comes last in aggregate initialisation.
struct Prop {
    std::optional<double> value, min, max;
    std::string name;
};

// A serialised WaveDefinition; a null name or category is written as a null string.
inline std::vector<std::uint8_t> waveStream(const std::optional<std::string>& name,
                                            const std::optional<std::string>& category,
                                            const std::vector<Prop>& props = {},
                                            const std::string& className = "EKGCore.WaveDefinition") {
    using namespace nrbf::out;
    const std::string lib(kEKGCoreLibrary);
    Graph g;
    // This reference, like arr below, is held while more objects are added to the graph, so Graph
    // has to keep its objects at fixed addresses.
    auto& wave = g.newClass(className, lib, true);
    const Type propType = Type::userClass("EKGCore.WavePropertyDefinition", lib);
    auto& arr = g.newArray(propType);
    for (const auto& p : props) {
        auto& n = g.newClass("EKGCore.WavePropertyDefinition", lib, true);
        // The .NET binary format stores fields and not properties, so the member names are those
        // the C# compiler gives the fields behind automatic properties.
        n.add("<Value>k__BackingField", nullableType(nrbf::PrimitiveType::Double), Value::optional(p.value));
        n.add("<Min>k__BackingField", nullableType(nrbf::PrimitiveType::Double), Value::optional(p.min));
        n.add("<Max>k__BackingField", nullableType(nrbf::PrimitiveType::Double), Value::optional(p.max));
        n.add("<Name>k__BackingField", Type::string(), Value::string(p.name));
        arr.push(Value::of(n));
    }
    // An absent text and an empty one stay different: no value gives a null, while "" gives a
    // string of length zero.
    auto text = [](const std::optional<std::string>& s) { return s ? Value::string(*s) : Value::null(); };
    wave.add("<Name>k__BackingField", Type::string(), text(name));
    wave.add("<Description>k__BackingField", Type::string(), Value::string("test rhythm"));
    wave.add("<Category>k__BackingField", Type::string(), text(category));
    wave.add("<Difficulty>k__BackingField", Type::prim(nrbf::PrimitiveType::Double), Value::float64(2.5));
    wave.add("<Props>k__BackingField", arrayTypeOf(propType), Value::of(arr));
    return g.serialize(wave);
}

inline std::vector<std::uint8_t> gzWave(const std::optional<std::string>& name,
                                        const std::optional<std::string>& category,
                                        const std::vector<Prop>& props = {}) {
    return gzip(waveStream(name, category, props));
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    // Binary mode keeps the bytes as they are on platforms that translate line endings.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace rhythmtest
