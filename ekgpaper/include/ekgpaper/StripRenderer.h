#pragma once
// ECG paper: a 1 mm and 5 mm grid at 25 mm/s and 10 mm/mV, a 1 mV calibration pulse before
// each row, lead titles where each lead of a row begins, the traces. One renderer for every
// strip the product puts on paper (ekgsynth's pictures, the device's printer).

#include <cairo.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "ekgcore/Units.h"

namespace ekgpaper {

// How a strip is put on paper. unitsPerMv says how many engine units count as one millivolt,
// by default the product's own scale (the one the monitor's recorded strips are stored at).
struct PaperSettings {
    int pxPerMm = 5;
    double unitsPerMv = EKGCore::kUnitsPerMillivolt;
    double rowMm = 30.0;

    static constexpr double MM_PER_S = 25.0;
    static constexpr double MM_PER_MV = 10.0;
    static constexpr double CALIBRATION_MM = 10.0; // space left of the traces for the 1 mV pulse
    static constexpr double HEADER_MM = 10.0;
    static constexpr double MARGIN_MM = 5.0; // right and bottom
    // Cairo's image surfaces stop at 32767 pixels a side.
    static constexpr int MAX_SIDE_PX = 32767;
};

// One row: the titles of the leads it shows one after another (each for an equal share of
// the row) and its samples, one every intervalMs of the strip. The samples are the caller's,
// read while the strip is drawn (a long strip is not copied to be drawn).
struct PaperRow {
    std::vector<std::string> titles;
    std::span<const double> values;
};

struct PaperStrip {
    std::string header; // the line above the rows (what is shown; the scale is added)
    std::vector<PaperRow> rows;
    double intervalMs = 0.0;
    double durationMs = 0.0;

    // Time of sample i: the end of the step that produced it.
    double TimeOf(std::size_t i) const { return static_cast<double>(i + 1) * intervalMs; }
};

struct PaperSize {
    int widthPx;
    int heightPx;
};

// Paper size for rows of durationMs; both sides end on a 5 mm line.
double PaperWidthMm(double durationMs);
double PaperHeightMm(const PaperSettings& paper, std::size_t rowCount);
PaperSize StripSize(const PaperSettings& paper, std::size_t rowCount, double durationMs);

// Throws std::invalid_argument when the image would be too large for one PNG.
void CheckStripSize(const PaperSettings& paper, std::size_t rowCount, double durationMs);

// The paper colour and grid over [0, width] x [0, height] (y down, pxPerMm units a mm). Lines
// are snapped to whole pixels when pxPerMm is a whole number.
void DrawGrid(cairo_t* cr, double width, double height, double pxPerMm);
// The 1 mV pulse, 0.2 s wide, standing on baseline, from x to x + CALIBRATION_MM.
void DrawCalibration(cairo_t* cr, double x, double baseline, double pxPerMm);
// The whole strip in pixel units (y down), as StripSize sizes it.
void DrawStrip(cairo_t* cr, const PaperStrip& strip, const PaperSettings& paper);

// The strip as PNG, and as a one-page PDF of the paper's true size in millimetres.
// std::runtime_error when the file cannot be written.
void RenderStripPng(const PaperStrip& strip, const PaperSettings& paper, const std::string& path);
void RenderStripPdf(const PaperStrip& strip, const PaperSettings& paper, const std::string& path);

// The colours, for whoever draws beside the paper (or checks it).
struct Rgb {
    double r, g, b;
};
inline constexpr Rgb PAPER{1.0, 0.972, 0.965};
inline constexpr Rgb MINOR_LINE{0.973, 0.765, 0.765};
inline constexpr Rgb MAJOR_LINE{0.902, 0.455, 0.455};
inline constexpr Rgb INK{0.08, 0.08, 0.1};

} // namespace ekgpaper
