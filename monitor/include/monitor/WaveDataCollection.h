#pragma once
// The recorded waveform library: reads the 24 waveform files once and keeps their
// playback records in one process-wide table that every display shares.

#include "monitor/WaveDataProperties.h"
#include "monitor/WaveformId.h"
#include "platform/Component.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A scene component: the screen that carries it sets the file references before creation.
class WaveDataCollection : public platform::Component {
public:
    using WaveformId = ::WaveformId;
    using TextFileReference = std::optional<std::filesystem::path>;

    // The waveform files, relative to the read-only data folder unless absolute.
    TextFileReference normalSinusData{"waveforms/NORMAL.csv"};
    TextFileReference atrialFlutterData{"waveforms/ATRIALFLUTTER.csv"};
    TextFileReference plethData{"waveforms/PLETH.csv"};
    TextFileReference respData{"waveforms/RESP.csv"};
    TextFileReference afibData{"waveforms/AFIB.csv"};
    TextFileReference ventTachyData{"waveforms/VENTTACHY.csv"};
    TextFileReference ventfibData{"waveforms/VENTFIB.csv"};
    TextFileReference svtData{"waveforms/SVT.csv"};
    TextFileReference mobitz1Data{"waveforms/MOBITZ1.csv"};
    TextFileReference thirdavbData{"waveforms/AVB3.csv"};
    TextFileReference mobitz2Data{"waveforms/MOBITZ2.csv"};
    TextFileReference torsadesData{"waveforms/TORSADES.csv"};
    TextFileReference qrsData{"waveforms/QRS.csv"};
    TextFileReference asystoleData{"waveforms/ASYSTOLE.csv"};
    TextFileReference defibData{"waveforms/DEFIB.csv"};
    TextFileReference capNormalData{"waveforms/CAPNORMAL.csv"};
    TextFileReference capAsthmaData{"waveforms/CAPASTHMA.csv"};
    TextFileReference capHypoData{"waveforms/CAPHYPO.csv"};
    TextFileReference capHyperData{"waveforms/CAPHYPER.csv"};
    TextFileReference capCPRData{"waveforms/CAPCPR.csv"};
    TextFileReference capIncrData{"waveforms/CAPSDNINCR.csv"};
    TextFileReference capDecrData{"waveforms/CAPSDNDECR.csv"};
    TextFileReference capLossData{"waveforms/CAPSDNLOSS.csv"};
    TextFileReference capSedationData{"waveforms/CAPSEDAT.csv"};

    // Creation: builds the records of every id not yet in the table, in the library's
    // fixed order, and adds them. Ids already present are left as they are.
    void OnCreate() override;

    // One record with its table values, loaded and resampled; the table is not touched.
    std::shared_ptr<WaveDataProperties> BuildRecord(WaveformId id) const;

    // The file reference field of an id.
    const TextFileReference& FileFor(WaveformId id) const;
    TextFileReference& FileFor(WaveformId id);

    // The order in which OnCreate builds the records.
    static const std::vector<WaveformId>& BuildOrder();

    // The shared record of an id; std::out_of_range for a value outside 0..23 or an id
    // not yet loaded.
    static std::shared_ptr<WaveDataProperties> GetWaveData(WaveformId id);
    static std::shared_ptr<WaveDataProperties> GetWaveData(int id);

    // The process-wide table, created empty once per process.
    static std::map<WaveformId, std::shared_ptr<WaveDataProperties>>& waveforms();

    // Linear-interpolation upsampling by up, then keeping every down-th sample, in place.
    // Nothing changes when up < 2. down must be at least 1.
    static void resample(std::vector<float>& data, int upSampleScalar, int downSampleScalar);

    // Stretches the record's samples so a rhythm recorded at currentBPM plays at
    // targetBPM at an unchanged drawing speed. sampleRate is not used.
    static void setToTargetBPM(WaveDataProperties& wavedata, int currentBPM, int targetBPM, float sampleRate);

    // Greatest common divisor by Euclid's algorithm; GCD(a, 0) = a.
    static int GCD(int a, int b);
};
