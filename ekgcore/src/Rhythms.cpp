/*
 * Turns gzipped rhythm resources into wave definitions and keeps them in two maps, one by name and
 * one by category and then name. Each resource is inflated in memory, parsed as an NRBF document
 * and mapped to a definition, which is added only after its keys have been checked. The built-in
 * catalogue sits in one static lazy holder that the accessors at the end share. A single bad
 * resource stops the building of the whole catalogue.
 */
#include "ekgcore/Rhythms.h"

#include <zlib.h>

#include <exception>
#include <stdexcept>
#include <vector>

#include "RhythmsResources.h"
#include "ekgcore/Exceptions.h"
#include "ekgcore/WaveDefinitionMapper.h"
#include "nrbf/Reader.h"

namespace EKGCore {

namespace {

// A rhythm is a few kilobytes; anything that inflates past the reader's own
// stream limit is not one of ours.
constexpr std::size_t kMaxInflatedBytes = nrbf::Limits{}.maxStreamBytes;

// Inflates one gzip member in chunks of 16384 bytes and throws on damaged, truncated or oversized
// data. Bytes after the end of that member are ignored.
std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> data) {
    if (data.size() > kMaxInflatedBytes)
        throw std::runtime_error("the gzip stream is larger than " + std::to_string(kMaxInflatedBytes) + " bytes");
    z_stream zs{};
    // 15 is the largest window, 32 KB; adding 16 makes zlib accept only a gzip wrapper.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) throw std::runtime_error("zlib could not be initialised");
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[16384];
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // The output chunk is free again on every pass, so Z_BUF_ERROR means the input has run
            // out; empty input ends here too.
            const std::string msg = rc == Z_BUF_ERROR ? "the gzip stream is truncated"
                                                      : std::string("not a valid gzip stream: ") +
                                                            (zs.msg ? zs.msg : "zlib error " + std::to_string(rc));
            inflateEnd(&zs);
            throw std::runtime_error(msg);
        }
        out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
        if (out.size() > kMaxInflatedBytes) {
            inflateEnd(&zs);
            throw std::runtime_error("the gzip stream inflates beyond " + std::to_string(kMaxInflatedBytes) + " bytes");
        }
    }
    inflateEnd(&zs);
    return out;
}

WaveDefinition decode(std::span<const std::uint8_t> data, WaveDefinitionMapper::NullKeys* nullKeys) {
    const auto bytes = gunzip(data);
    const nrbf::Document doc = nrbf::read(bytes);
    return WaveDefinitionMapper::FromDocument(doc, nullKeys);
}

} // namespace

RhythmCatalogue::RhythmCatalogue(std::span<const RhythmResource> resources) {
    for (const auto& r : resources) attemptLoadFromByteArray(r.Data);
}

// Decodes a wave without cataloguing it, so null and duplicate keys are not checked here, and
// decoding errors arrive unwrapped.
WaveDefinition RhythmCatalogue::loadWaveFromBinary(std::span<const std::uint8_t> wave) {
    return decode(wave, nullptr);
}

// Makes its checks before touching either map, so a refused rhythm leaves both as they were.
// Decoding errors are nested inside an InvalidOperationException, while a null or duplicate key
// gives invalid_argument.
void RhythmCatalogue::attemptLoadFromByteArray(std::span<const std::uint8_t> data) {
    WaveDefinition def;
    WaveDefinitionMapper::NullKeys nulls;
    try {
        def = decode(data, &nulls);
    } catch (const std::exception&) {
        std::throw_with_nested(InvalidOperationException("Wave data could not be loaded from assembly"));
    }
    if (nulls.Name || nulls.Category)
        throw std::invalid_argument(std::string("A rhythm definition without a ") + (nulls.Name ? "Name" : "Category") +
                                    " cannot be catalogued");
    if (waves_.count(def.Name))
        throw std::invalid_argument("A rhythm named \"" + def.Name + "\" is already catalogued");
    auto category = categories_.find(def.Category);
    if (category != categories_.end() && category->second.count(def.Name))
        throw std::invalid_argument("A rhythm named \"" + def.Name + "\" is already in category \"" + def.Category +
                                    "\"");
    // The name map takes a copy because def is moved into the category map afterwards.
    waves_.emplace(def.Name, def);
    if (category == categories_.end()) category = categories_.emplace(def.Category, RhythmMap{}).first;
    category->second.emplace(def.Name, std::move(def));
}

// Returns a copy, which the caller can change without altering the catalogue.
WaveDefinition RhythmCatalogue::NormalSinus() const {
    auto it = waves_.find("Normal Sinus");
    if (it == waves_.end()) throw KeyNotFoundException("Normal Sinus");
    return it->second;
}

namespace {

const RhythmCatalogue& builtIn() {
    static LazyRhythmCatalogue catalogue([] { return RhythmCatalogue(Properties::Resources::Entries()); });
    return catalogue.Get();
}

} // namespace

const RhythmCategoryMap& Rhythms::Categories() {
    return builtIn().Categories();
}
const RhythmMap& Rhythms::Waves() {
    return builtIn().Waves();
}
WaveDefinition Rhythms::NormalSinus() {
    return builtIn().NormalSinus();
}

} // namespace EKGCore
