/*
 * Draws ECG strips with cairo and Pango, as a PNG or a one-page PDF. The layout is worked out in
 * millimetres and multiplied by pxPerMm, and both outputs take their size from PaperWidthMm and
 * PaperHeightMm, so the surface and the drawing on it agree. RenderStripPng and RenderStripPdf
 * each create a surface, check it, and hand a context to DrawStrip, which lays down the grid first
 * and then the header, pulses, titles and traces over it. Neither calls CheckStripSize, so a
 * caller that wants its size message has to call it beforehand.
 */
#include "ekgpaper/StripRenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

namespace ekgpaper {

namespace {

void setColour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// The small slack keeps a length that is a multiple of 5 except for rounding noise from gaining
// another 5 mm: 265.0000000001 stays 265, while 266 becomes 270.
double roundUpTo5(double mm) {
    return std::ceil(mm / 5.0 - 1e-9) * 5.0;
}

// Whole-number text for error messages; std::to_string on a double would add six decimals.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// Text at (x, y), its top-left corner. With maxWidthPx > 0 a line that does not
// fit is set smaller (down to 60 %) and then cut with an ellipsis.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double sizePx, bool bold,
              double maxWidthPx = 0.0) {
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_cairo_create_layout(cr), g_object_unref);
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string(bold ? "DejaVu Sans Bold" : "DejaVu Sans"), pango_font_description_free);
    // An absolute size is in device units, not points, so text keeps its proportion to the grid
    // whatever the font resolution.
    pango_font_description_set_absolute_size(font.get(), sizePx * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    // Plain text, never markup: names come from command lines, the catalogue and the controller.
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    if (maxWidthPx > 0.0) {
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout.get(), &w, &h);
        if (w > maxWidthPx) {
            const double smaller = std::max(0.6, maxWidthPx / w) * sizePx;
            pango_font_description_set_absolute_size(font.get(), smaller * PANGO_SCALE);
            // The layout keeps its own copy of the description, so the new size counts only once
            // it is set again.
            pango_layout_set_font_description(layout.get(), font.get());
            pango_layout_set_width(layout.get(), static_cast<int>(maxWidthPx * PANGO_SCALE));
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        }
    }
    setColour(cr, INK);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
}

} // namespace

// Ten seconds give 10 + 250 + 5 = 265 mm. A negative duration counts as zero, and DrawStrip clamps
// its trace width the same way.
double PaperWidthMm(double durationMs) {
    const double traceMm = std::max(durationMs, 0.0) / 1000.0 * PaperSettings::MM_PER_S;
    return roundUpTo5(PaperSettings::CALIBRATION_MM + traceMm + PaperSettings::MARGIN_MM);
}

double PaperHeightMm(const PaperSettings& paper, std::size_t rowCount) {
    return roundUpTo5(PaperSettings::HEADER_MM + paper.rowMm * static_cast<double>(rowCount) +
                      PaperSettings::MARGIN_MM);
}

PaperSize StripSize(const PaperSettings& paper, std::size_t rowCount, double durationMs) {
    // Rounds instead of truncating, so a product such as 1324.9999 does not lose a pixel. Ten
    // seconds and three rows at 5 px per mm make 1325 x 525.
    return {static_cast<int>(std::lround(PaperWidthMm(durationMs) * paper.pxPerMm)),
            static_cast<int>(std::lround(PaperHeightMm(paper, rowCount) * paper.pxPerMm))};
}

void CheckStripSize(const PaperSettings& paper, std::size_t rowCount, double durationMs) {
    // Compared as doubles, before any conversion to int, so a huge duration cannot overflow on the
    // way to the check. At 5 px per mm the longest strip that passes is 261.4 s, 6550 mm or 32750
    // px wide.
    const double w = PaperWidthMm(durationMs) * paper.pxPerMm;
    const double h = PaperHeightMm(paper, rowCount) * paper.pxPerMm;
    if (w > PaperSettings::MAX_SIDE_PX || h > PaperSettings::MAX_SIDE_PX)
        throw std::invalid_argument("a strip of " + number(durationMs) + " ms and " + std::to_string(rowCount) +
                                    " rows is too large for one image (" + number(std::round(w)) + " x " +
                                    number(std::round(h)) + " px, at most " +
                                    std::to_string(PaperSettings::MAX_SIDE_PX) + " a side)");
}

void DrawGrid(cairo_t* cr, double width, double height, double pxPerMm) {
    setColour(cr, PAPER);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    // With a scale of zero the loops below would never pass the edge. The negated test also turns
    // away NaN.
    if (!(pxPerMm > 0.0)) return;
    // On an image at whole pixels per mm the lines are put on whole pixels, crisp; anywhere
    // else (a PDF, a scaled screen) they are drawn where they fall.
    const bool snap = pxPerMm == std::round(pxPerMm);
    // Without antialiasing a line fills whole pixels instead of blending into its neighbours.
    // DrawStrip passes on an int, so its grids take this path.
    if (snap) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Minor lines first so the major ones stay unbroken on top of them.
    for (int pass = 0; pass < 2; ++pass) {
        const bool major = pass == 1;
        setColour(cr, major ? MAJOR_LINE : MINOR_LINE);
        const double lineWidth = snap ? (major ? 2.0 : 1.0) : (major ? 0.4 : 0.2) * pxPerMm;
        cairo_set_line_width(cr, lineWidth);
        // A 1 px line sits on the pixel centre, a 2 px line straddles the pixel edge.
        const double shift = snap && !major ? 0.5 : 0.0;
        // The slack keeps the line on the far edge when the product lands a hair above width.
        // Multiples of 5 are left to the second pass, so no position is drawn twice.
        for (int mm = 0; mm * pxPerMm <= width + 1e-9; ++mm) {
            if ((mm % 5 == 0) != major) continue;
            cairo_move_to(cr, mm * pxPerMm + shift, 0);
            cairo_line_to(cr, mm * pxPerMm + shift, height);
        }
        for (int mm = 0; mm * pxPerMm <= height + 1e-9; ++mm) {
            if ((mm % 5 == 0) != major) continue;
            cairo_move_to(cr, 0, mm * pxPerMm + shift);
            cairo_line_to(cr, width, mm * pxPerMm + shift);
        }
        cairo_stroke(cr);
    }
    // Puts back cairo's default, not whatever the caller had set, so text and traces drawn next
    // are smooth again.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void DrawCalibration(cairo_t* cr, double x, double baseline, double pxPerMm) {
    setColour(cr, INK);
    cairo_set_line_width(cr, std::max(1.0, 0.3 * pxPerMm));
    // Set for each pulse, because DrawStrip leaves round joins behind after every trace and the
    // corners here should be square.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    const double mv = PaperSettings::MM_PER_MV * pxPerMm;
    cairo_move_to(cr, x + 1.0 * pxPerMm, baseline);
    // The top runs from 3 to 8 mm, and 5 mm at 25 mm/s is 0.2 s. Since y grows downwards, the
    // pulse rises by subtracting mv.
    cairo_line_to(cr, x + 3.0 * pxPerMm, baseline);
    cairo_line_to(cr, x + 3.0 * pxPerMm, baseline - mv);
    cairo_line_to(cr, x + 8.0 * pxPerMm, baseline - mv);
    cairo_line_to(cr, x + 8.0 * pxPerMm, baseline);
    cairo_line_to(cr, x + PaperSettings::CALIBRATION_MM * pxPerMm, baseline);
    cairo_stroke(cr);
}

void DrawStrip(cairo_t* cr, const PaperStrip& strip, const PaperSettings& paper) {
    const PaperSize size = StripSize(paper, strip.rows.size(), strip.durationMs);
    const double ppmm = paper.pxPerMm;
    DrawGrid(cr, size.widthPx, size.heightPx, ppmm);

    // Header: what is shown and at which scale, as a printout states it.
    const std::string header = strip.header + "    25 mm/s    10 mm/mV";
    drawText(cr, header, 2.0 * ppmm, 2.5 * ppmm, 4.0 * ppmm, false, size.widthPx - 4.0 * ppmm);

    // At 5 px per mm one millisecond is 0.125 px. The vertical scale divides by unitsPerMv, which
    // therefore must not be zero.
    const double pxPerMs = PaperSettings::MM_PER_S / 1000.0 * ppmm;
    const double pxPerUnit = PaperSettings::MM_PER_MV / paper.unitsPerMv * ppmm;
    const double x0 = PaperSettings::CALIBRATION_MM * ppmm;
    const double traceWidthPx = std::max(strip.durationMs, 0.0) * pxPerMs;

    for (std::size_t r = 0; r < strip.rows.size(); ++r) {
        // With 30 mm rows the first row starts at 10 mm and its baseline lies round(3.6) * 5 = 20
        // mm lower, at 30 mm. Later baselines stay on major lines only while rowMm is a multiple
        // of 5.
        const double rowTop = (PaperSettings::HEADER_MM + paper.rowMm * static_cast<double>(r)) * ppmm;
        // Baseline on a major line, a little below the middle: complexes reach higher than they dip.
        const double baseline = rowTop + std::round(paper.rowMm * 0.6 / 5.0) * 5.0 * ppmm;
        DrawCalibration(cr, 0.0, baseline, ppmm);

        // Lead titles where each lead of the row begins, and a short mark at each change.
        const auto& names = strip.rows[r].titles;
        for (std::size_t k = 0; k < names.size(); ++k) {
            // Four titles over ten seconds at 5 px per mm begin at 50, 362.5, 675 and 987.5 px.
            // The samples are not split here, so the caller must change leads at these same
            // shares. With no titles the loop does not run and nothing is divided by zero.
            const double xs = x0 + traceWidthPx * static_cast<double>(k) / static_cast<double>(names.size());
            drawText(cr, names[k], xs + 1.5 * ppmm, rowTop + 1.5 * ppmm, 4.0 * ppmm, true);
            if (k > 0) {
                cairo_set_line_width(cr, std::max(1.0, 0.3 * ppmm));
                cairo_move_to(cr, xs, baseline - 2.5 * ppmm);
                cairo_line_to(cr, xs, baseline + 2.5 * ppmm);
                cairo_stroke(cr);
            }
        }

        const auto& values = strip.rows[r].values;
        // Round joins keep a sharp peak from growing a miter point beyond its sample.
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, std::max(1.0, 0.25 * ppmm));
        bool drawing = false;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double v = values[i];
            if (!std::isfinite(v)) {
                drawing = false; // a gap rather than a line to nowhere
                continue;
            }
            // Position comes from the index alone, so skipped samples still take up their time and
            // the trace resumes in the right place after a gap.
            const double x = x0 + strip.TimeOf(i) * pxPerMs;
            const double y = baseline - v * pxPerUnit;
            if (drawing) {
                cairo_line_to(cr, x, y);
            } else {
                cairo_move_to(cr, x, y);
                drawing = true;
            }
        }
        // The row's trace is one path stroked once, with each gap starting a new sub-path.
        cairo_stroke(cr);
    }
}

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Cairo reports a failed creation through the surface's status, not a null pointer, so this has to
// run before anything is drawn.
void checkSurface(cairo_surface_t* surface, const std::string& what) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create " + what + ": " +
                                 cairo_status_to_string(cairo_surface_status(surface)));
}

} // namespace

void RenderStripPng(const PaperStrip& strip, const PaperSettings& paper, const std::string& path) {
    const PaperSize size = StripSize(paper, strip.rows.size(), strip.durationMs);
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.widthPx, size.heightPx),
                       cairo_surface_destroy);
    checkSurface(surface.get(), "the image");
    {
        // The inner scope releases the context, and its reference to the surface, before the
        // pixels are written out.
        ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
        DrawStrip(cr.get(), strip, paper);
    }
    cairo_surface_flush(surface.get());
    const auto status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write '" + path + "': " + cairo_status_to_string(status));
}

void RenderStripPdf(const PaperStrip& strip, const PaperSettings& paper, const std::string& path) {
    constexpr double kPointsPerMm = 72.0 / 25.4;
    // The page is drawn at the default image scale whatever the PNG's resolution, so that
    // every PDF has the same line weights.
    PaperSettings page = paper;
    // Only the resolution is replaced; row height and voltage scale remain the caller's.
    page.pxPerMm = PaperSettings{}.pxPerMm;
    const double widthMm = PaperWidthMm(strip.durationMs);
    const double heightMm = PaperHeightMm(page, strip.rows.size());
    SurfacePtr surface(cairo_pdf_surface_create(path.c_str(), widthMm * kPointsPerMm, heightMm * kPointsPerMm),
                       cairo_surface_destroy);
    checkSurface(surface.get(), "'" + path + "'");
    {
        ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
        // Drawn in the image's pixels, scaled to true millimetres on the page.
        cairo_scale(cr.get(), kPointsPerMm / page.pxPerMm, kPointsPerMm / page.pxPerMm);
        DrawStrip(cr.get(), strip, page);
        cairo_show_page(cr.get());
    }
    // Finishing writes out the rest of the document, so a write error may show only in the status
    // read afterwards.
    cairo_surface_finish(surface.get());
    const auto status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write '" + path + "': " + cairo_status_to_string(status));
}

} // namespace ekgpaper
