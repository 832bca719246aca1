#pragma once
// One rhythm source file: what it says, checked against the property catalogue.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rhythmpack {

struct SourceProperty {
    std::string name;
    std::optional<double> value, min, max;
};

struct RhythmSource {
    std::filesystem::path file;
    std::string key; // file stem, the rhythm's identifier
    std::string name;
    std::string category;
    std::string description; // with the expected rate and regularity appended
    double difficulty = 0.0;
    std::vector<SourceProperty> props;
};

class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks one file; SourceError naming the file and the problem.
RhythmSource readRhythmSource(const std::filesystem::path& file);

// The definition as the engine's records serialise it, gzip-compressed.
std::vector<std::uint8_t> packRhythm(const RhythmSource& source);

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data);

} // namespace rhythmpack
