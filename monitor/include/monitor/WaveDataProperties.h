#pragma once
// Playback record of one recorded waveform. The waveform library owns one per id and
// every display shares it, so a change of heightScale is seen by all of them.

#include "monitor/WaveformId.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WaveDataProperties {
public:
    std::int32_t sampleRangeFrom = 0;
    std::int32_t sampleRangeTo = 200;
    // The CSV file; a relative path is taken from the read-only data folder.
    std::optional<std::filesystem::path> dataFile;
    std::optional<std::string> dataColumnLabel;
    bool invert = false;
    bool beepOn = true;
    float beepThreshold = 10.0f;
    std::int32_t loopStart = 0;
    bool isLooped = false;
    // Shared with the displays that play the record; null until loaded.
    std::shared_ptr<std::vector<float>> data;
    std::shared_ptr<std::vector<float>> timeStamp;
    float widthScale = 0.8f;
    float heightScale = 10.0f;
    bool useComputedBPM = false;
    bool renderAllData = false;
    std::int32_t upsampleScalar = 1;
    float speedUpLow = 99999.0f;
    std::int32_t speedup = 1;
    bool randomizeOneShotsBPM = false;
    float randomBPMFlux = 0.7f;
    WaveformId oneShotId = WaveformId::QRS;

    // Reads dataFile into new data and timeStamp lists, then inverts (when asked) and
    // moves the first sample to 0. A file that cannot be read is logged as two errors;
    // the record keeps whatever rows were read before the failure.
    void LoadData();

    // dataFile resolved against the data folder.
    std::filesystem::path ResolvedDataFile() const;
};
