#pragma once
// The ECG paper under the strip's rows on screen: the printer's own grid (1 mm and 5 mm) and a
// 1 mV calibration pulse at the start of each row, drawn by the shared paper renderer.

#include "platform/Graphic.h"

#include <vector>

namespace EKG {

class EKGPaper : public platform::Graphic {
public:
    EKGPaper() { raycastTarget = false; }
    float unitsPerMm = 4;         // canvas units per millimetre of paper
    std::vector<float> baselines; // the rows' baselines, up from the bottom of the paper
    float calibrationX = 0;       // left end of each calibration pulse

    void Draw(platform::DrawContext& ctx) override;
};

} // namespace EKG
