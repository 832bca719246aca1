#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "ekgcore/WaveDefinition.h"

namespace EKGCore {

// Rhythm name -> definition.
using RhythmMap = std::map<std::string, WaveDefinition>;
// Category name -> (rhythm name -> definition).
using RhythmCategoryMap = std::map<std::string, RhythmMap>;

// One embedded rhythm resource: any key, and a gzip stream holding one serialised
// WaveDefinition.
struct RhythmResource {
    std::string_view Key;
    std::span<const std::uint8_t> Data;
};

// A set of rhythm definitions looked up by name and by category. Rhythms holds the
// library's built-in one; tools and tests build their own from any resources.
class RhythmCatalogue {
public:
    RhythmCatalogue() = default;
    // Loads every resource in order; the first failure propagates.
    explicit RhythmCatalogue(std::span<const RhythmResource> resources);

    // Decodes one resource and files it under its name and category.
    //  - bytes that are not gzip, or a stream that does not hold a WaveDefinition:
    //    InvalidOperationException "Wave data could not be loaded from assembly",
    //    with the underlying error nested;
    //  - a name already present (in Waves or in its category):
    //    std::invalid_argument naming the key;
    //  - a definition whose Name or Category is null: std::invalid_argument.
    // A failure leaves the catalogue as it was before the call.
    void attemptLoadFromByteArray(std::span<const std::uint8_t> data);

    // gunzip, read the [MS-NRBF] stream, map its root onto a WaveDefinition.
    // Throws the underlying error (zlib, nrbf or shape) unchanged.
    static WaveDefinition loadWaveFromBinary(std::span<const std::uint8_t> wave);

    const RhythmMap& Waves() const noexcept { return waves_; }
    const RhythmCategoryMap& Categories() const noexcept { return categories_; }
    // A copy of the definition named "Normal Sinus"; KeyNotFoundException when absent.
    WaveDefinition NormalSinus() const;

private:
    RhythmMap waves_;
    RhythmCategoryMap categories_;
};

// A catalogue built on first use, once. The outcome is kept either way: later
// calls return the same catalogue, or rethrow the very error the first load
// raised, so a broken catalogue never turns into an empty one.
class LazyRhythmCatalogue {
public:
    explicit LazyRhythmCatalogue(std::function<RhythmCatalogue()> load) : load_(std::move(load)) {}

    const RhythmCatalogue& Get() {
        std::call_once(once_, [this] {
            try {
                catalogue_ = load_();
            } catch (...) {
                error_ = std::current_exception();
            }
        });
        if (error_) std::rethrow_exception(error_);
        return catalogue_;
    }

private:
    std::function<RhythmCatalogue()> load_;
    std::once_flag once_;
    RhythmCatalogue catalogue_;
    std::exception_ptr error_;
};

} // namespace EKGCore
