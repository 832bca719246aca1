// The shipped waveform files, loaded through the library as the monitor loads them.

#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Noise/NoiseSelector.h"
#include "ekgcore/Rhythms.h"
#include "ekgcore/Units.h"
#include "monitor/WaveDataCollection.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double SECONDS_PER_POINT = 0.008; // what the sweep displays draw per sample

fs::path Shipped(WaveformId id) {
    return fs::path(BEDSIDE_SOURCE_DIR) / "assets" / "waveforms" / (std::string(WaveformIdName(id)) + ".csv");
}

std::shared_ptr<WaveDataProperties> Load(WaveformId id) {
    WaveDataCollection collection;
    collection.FileFor(id) = Shipped(id);
    return collection.BuildRecord(id);
}

// Where beats start as the sweep display finds them: |sample x heightScale| rising above
// beepThreshold, and the beat over once it falls below.
std::vector<std::size_t> BeatStarts(const std::vector<float>& data, float heightScale, float threshold) {
    std::vector<std::size_t> starts;
    bool inBeat = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const float v = std::fabs(data[i] * heightScale);
        if (!inBeat && v > threshold) {
            inBeat = true;
            starts.push_back(i);
        } else if (inBeat && v < threshold) {
            inBeat = false;
        }
    }
    return starts;
}

std::vector<std::size_t> BeatStarts(const WaveDataProperties& r) {
    return BeatStarts(*r.data, r.heightScale, r.beepThreshold);
}

} // namespace

TEST(RecordedWaveforms, EveryFileLoadsCleanlyWithItsRow) {
    for (int value = 0; value < WAVEFORM_ID_COUNT; ++value) {
        const auto id = static_cast<WaveformId>(value);
        platform::LogCapture log;
        const auto r = Load(id);
        EXPECT_TRUE(log.Lines().empty()) << WaveformIdName(id) << ": " << log.Lines().front().text;
        ASSERT_GE(r->data->size(), 20u) << WaveformIdName(id);
        EXPECT_EQ(r->data->front(), 0.0f) << WaveformIdName(id);
        // The pleth, respiration and capnography curves fill their range exactly; the ECG
        // strips hold one cycle or whole beats, which may end before the range does.
        const std::size_t rows = r->timeStamp->size();
        const auto range = static_cast<std::size_t>(r->sampleRangeTo - r->sampleRangeFrom + 1);
        if (*r->dataColumnLabel != "ECG1") {
            EXPECT_EQ(rows, range) << WaveformIdName(id);
        } else {
            EXPECT_LE(rows, range) << WaveformIdName(id);
        }
        // Time stamps rise steadily from 0.
        EXPECT_EQ(r->timeStamp->front(), 0.0f);
        for (std::size_t i = 1; i < rows; ++i) ASSERT_GT((*r->timeStamp)[i], (*r->timeStamp)[i - 1]) << i;
        for (const float v : *r->data) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(RecordedWaveforms, OneCycleRecordsBeatOnceAndLoopingFlutterNever) {
    using W = WaveformId;
    for (const W id : {W::NORMAL, W::ATRIALFLUTTER, W::SVT, W::QRS, W::DEFIB}) {
        const auto r = Load(id);
        const auto beats = BeatStarts(*r);
        EXPECT_EQ(beats.size(), 1u) << WaveformIdName(id);
        // Each cycle starts on the baseline and ends near it, so the strip returns to rest
        // (the flutter strip instead runs on into its loop, below).
        if (id != W::ATRIALFLUTTER) {
            EXPECT_LT(std::fabs(r->data->back() * r->heightScale), r->beepThreshold / 4) << WaveformIdName(id);
        }
    }

    // The flutter strip keeps looping from loopStart until the next beat interval: that part
    // must hold flutter waves only, and its end must run smoothly into loopStart.
    const auto flutter = Load(W::ATRIALFLUTTER);
    const std::vector<float> loop(flutter->data->begin() + flutter->loopStart, flutter->data->end());
    EXPECT_TRUE(BeatStarts(loop, flutter->heightScale, flutter->beepThreshold).empty());
    const auto [lo, hi] = std::minmax_element(loop.begin(), loop.end());
    const float waveSize = *hi - *lo;
    EXPECT_GT(waveSize, 0.1f); // visible flutter waves, in millivolts
    EXPECT_LT(std::fabs(loop.front() - loop.back()), waveSize / 3);

    // SVT is played continuously: one beat per 51 samples, 147 per minute.
    const auto svt = Load(W::SVT);
    EXPECT_NEAR(60.0 / (svt->data->size() * SECONDS_PER_POINT), 147.0, 1.0);
}

TEST(RecordedWaveforms, ContinuousRunsBeatAtTheirRate) {
    using W = WaveformId;
    struct Case {
        W id;
        double minRate;
        double maxRate;
        bool regular;      // intervals within 15 % of their mean
        bool droppedBeats; // some interval well above the others
    };
    const Case cases[] = {
        {W::VENTTACHY, 162, 178, true, false},
        {W::MOBITZ1, 52, 70, false, true},
        {W::MOBITZ2, 52, 75, false, true},
        {W::AVB3, 36, 46, true, false},
        {W::TORSADES, 150, 260, false, false},
        // The display finds a start on each side of the baseline (|sample| above the
        // threshold), and fibrillation swings to both: two starts per undulation at 300 to
        // 500 undulations a minute, fewer where one side stays below the threshold.
        {W::VENTFIB, 240, 1000, false, false},
    };
    for (const Case& c : cases) {
        const auto r = Load(c.id);
        ASSERT_TRUE(r->renderAllData || r->useComputedBPM) << WaveformIdName(c.id);
        // Twice round the loop, as the display plays it: the seam must not add or lose a beat.
        std::vector<float> twice(*r->data);
        twice.insert(twice.end(), r->data->begin(), r->data->end());
        const auto once = BeatStarts(*r);
        const auto both = BeatStarts(twice, r->heightScale, r->beepThreshold);
        EXPECT_NEAR(static_cast<double>(both.size()), 2.0 * once.size(), 1.0) << WaveformIdName(c.id);

        const double seconds = r->data->size() * SECONDS_PER_POINT;
        const double rate = once.size() / seconds * 60.0;
        EXPECT_GE(rate, c.minRate) << WaveformIdName(c.id);
        EXPECT_LE(rate, c.maxRate) << WaveformIdName(c.id);

        std::vector<double> gaps;
        for (std::size_t i = 1; i < once.size(); ++i) gaps.push_back(double(once[i] - once[i - 1]));
        ASSERT_GE(gaps.size(), 5u) << WaveformIdName(c.id);
        const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / gaps.size();
        const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
        if (c.regular) {
            EXPECT_LT(*longest, mean * 1.15) << WaveformIdName(c.id);
            EXPECT_GT(*shortest, mean * 0.85) << WaveformIdName(c.id);
        }
        if (c.droppedBeats) {
            EXPECT_GT(*longest, *shortest * 1.5) << WaveformIdName(c.id);
        }
    }
}

TEST(RecordedWaveforms, RecordsWithoutTheirOwnBeats) {
    using W = WaveformId;
    // Asystole never reaches even the lowest detection level of the table.
    const auto asystole = Load(W::ASYSTOLE);
    EXPECT_FALSE(asystole->beepOn);
    for (const float v : *asystole->data) ASSERT_LT(std::fabs(v * asystole->heightScale), asystole->beepThreshold);

    // Atrial fibrillation is the fibrillatory baseline: its complexes are the QRS records the
    // display inserts at random intervals, each of which beats once.
    const auto afib = Load(W::AFIB);
    EXPECT_TRUE(afib->randomizeOneShotsBPM);
    EXPECT_EQ(afib->oneShotId, W::QRS);
    EXPECT_TRUE(BeatStarts(*afib).empty());
    const auto [lo, hi] = std::minmax_element(afib->data->begin(), afib->data->end());
    EXPECT_GT(*hi - *lo, 0.1f); // but visible f waves
    EXPECT_EQ(BeatStarts(*Load(W::QRS)).size(), 1u);
}

TEST(RecordedWaveforms, PlethRespirationAndCapnogramsFaceUp) {
    using W = WaveformId;
    // The plethysmogram display draws samples as they are; the respiration strip and the
    // live respiratory trace draw them negated. Either way the curve must rise from rest.
    const auto pleth = Load(W::PLETH);
    EXPECT_NEAR(*std::max_element(pleth->data->begin(), pleth->data->end()), 1.0f, 1e-3f);
    EXPECT_GT(*std::min_element(pleth->data->begin(), pleth->data->end()), -0.05f);
    EXPECT_LT(std::fabs(pleth->data->back()), 0.05f);

    for (const W id : {W::RESP, W::CAPNORMAL, W::CAPASTHMA, W::CAPHYPO, W::CAPHYPER, W::CAPCPR, W::CAPSDNINCR,
                       W::CAPSDNLOSS, W::CAPSDNDECR, W::CAPSEDAT}) {
        const auto r = Load(id);
        const float drawnPeak = -*std::min_element(r->data->begin(), r->data->end());
        const float drawnDip = -*std::max_element(r->data->begin(), r->data->end());
        EXPECT_GT(drawnPeak, 0.5f) << WaveformIdName(id);
        EXPECT_GT(drawnDip, -0.01f * drawnPeak) << WaveformIdName(id); // nothing below the resting level
    }

    // Capnograms: the end-tidal level, in mmHg drawn for a reading of 40 under the
    // monitor's height rule for each curve, is about 40 on every curve whose level the
    // reading gives, so one reading draws every curve at the same height.
    struct Cap {
        W id;
        float factor; // the monitor's height is reading / 20 x factor
    };
    const Cap caps[] = {{W::CAPNORMAL, 2.0f},  {W::CAPHYPO, 0.3f},    {W::CAPHYPER, 3.0f},   {W::CAPCPR, 5.0f},
                        {W::CAPSDNINCR, 0.5f}, {W::CAPSDNLOSS, 3.0f}, {W::CAPSDNDECR, 1.5f}, {W::CAPSEDAT, 0.9f}};
    for (const Cap& c : caps) {
        const auto r = Load(c.id);
        const float peak = -*std::min_element(r->data->begin(), r->data->end());
        EXPECT_NEAR(peak * 40.0f / 20.0f * c.factor, 160.0f, 8.0f) << WaveformIdName(c.id);
    }
    // A sudden loss ends flat at zero; a sudden rise ends higher than it started.
    const auto loss = Load(W::CAPSDNLOSS);
    EXPECT_TRUE(std::all_of(loss->data->end() - 150, loss->data->end(), [](float v) { return v == 0.0f; }));
    const auto rise = Load(W::CAPSDNINCR);
    const auto half = rise->data->begin() + static_cast<long>(rise->data->size() / 2);
    EXPECT_LT(*std::min_element(half, rise->data->end()), 2.0f * *std::min_element(rise->data->begin(), half));
}

TEST(RecordedWaveforms, OneSharedTableForTheProcess) {
    // The default references are relative to the data folder; the shipped files are used
    // here whatever the environment's data folder is.
    WaveDataCollection first;
    for (const WaveformId id : WaveDataCollection::BuildOrder()) {
        EXPECT_EQ(*first.FileFor(id), fs::path("waveforms") / Shipped(id).filename());
        first.FileFor(id) = Shipped(id);
    }
    first.OnCreate();
    auto& table = WaveDataCollection::waveforms();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(WAVEFORM_ID_COUNT));
    for (int value = 0; value < WAVEFORM_ID_COUNT; ++value)
        EXPECT_FALSE(WaveDataCollection::GetWaveData(value)->data->empty()) << value;

    // Holders share the record: a height written through one is seen through the other.
    const auto a = WaveDataCollection::GetWaveData(WaveformId::CAPNORMAL);
    const auto b = WaveDataCollection::GetWaveData(static_cast<int>(WaveformId::CAPNORMAL));
    EXPECT_EQ(a, b);
    const float before = a->heightScale;
    a->heightScale = 3.0f;
    EXPECT_EQ(WaveDataCollection::GetWaveData(WaveformId::CAPNORMAL)->heightScale, 3.0f);
    a->heightScale = before;

    // A later collection, even one pointing at missing files, leaves the records alone.
    WaveDataCollection second;
    for (const WaveformId id : WaveDataCollection::BuildOrder()) second.FileFor(id) = "/nonexistent/x.csv";
    platform::LogCapture log;
    second.OnCreate();
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(WaveDataCollection::GetWaveData(WaveformId::CAPNORMAL), a);
}

// The cardiac strips are stored in millivolts at the product's one scale: the sinus R wave
// of NORMAL and QRS is the engine's (in engine units) over kUnitsPerMillivolt, and reads as a
// monitoring lead's R wave does, 1.0 to 1.5 mV.
TEST(RecordedWaveforms, SinusStripsHoldTheRWaveAtTheProductsScale) {
    EKGCore::Generator generator({{EKGCore::EKGLeadPresets::LeadII()}});
    generator.ekg().UpdateNoise(EKGCore::NoiseSelector::Clean());
    generator.UpdateRhythm(EKGCore::Rhythms::Waves().at("Normal Sinus"));
    const auto units = generator.GetVoltages(3000, 0.5).at(0);
    const double engineMv = EKGCore::ToMillivolts(*std::max_element(units.begin(), units.end()));

    for (const WaveformId id : {WaveformId::NORMAL, WaveformId::QRS}) {
        const auto r = Load(id);
        // Loading negates the record and moves its first sample (the baseline) to 0.
        const double peakMv = -*std::min_element(r->data->begin(), r->data->end());
        EXPECT_GE(peakMv, 1.0) << WaveformIdName(id);
        EXPECT_LE(peakMv, 1.5) << WaveformIdName(id);
        EXPECT_NEAR(peakMv, engineMv, 0.05) << WaveformIdName(id);
    }
}
