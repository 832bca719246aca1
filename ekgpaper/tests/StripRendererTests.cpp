// The shared paper renderer: the PDF page reads back (rasterised by pdftoppm) as the same
// paper the PNG shows, and the grid falls on millimetres at any scale.

#include "ekgpaper/StripRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ekgpaper;

struct Image {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, cairo_surface_destroy};
    int width = 0, height = 0;
    explicit Image(const fs::path& p) : surface(cairo_image_surface_create_from_png(p.c_str()), cairo_surface_destroy) {
        if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) {
            width = cairo_image_surface_get_width(surface.get());
            height = cairo_image_surface_get_height(surface.get());
        }
    }
    explicit Image(cairo_surface_t* s) : surface(cairo_surface_reference(s), cairo_surface_destroy) {
        cairo_surface_flush(s);
        width = cairo_image_surface_get_width(s);
        height = cairo_image_surface_get_height(s);
    }
    std::array<int, 3> At(int x, int y) const {
        const auto* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        const auto px = *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride +
                                                                static_cast<std::ptrdiff_t>(x) * 4);
        return {static_cast<int>((px >> 16) & 0xff), static_cast<int>((px >> 8) & 0xff), static_cast<int>(px & 0xff)};
    }
};

// A trace drawn over a grid line is blended with it where it is thinner than two pixels.
bool isInk(std::array<int, 3> c) {
    return c[0] < 130 && c[1] < 130 && c[2] < 130;
}
bool isGridRed(std::array<int, 3> c) {
    return c[0] > 180 && c[0] - c[1] > 40 && c[0] - c[2] > 40;
}

// One scratch folder per test process under the build tree, removed at exit.
fs::path scratch(const std::string& name) {
    struct Scratch {
        fs::path dir = fs::path(BEDSIDE_BINARY_DIR) / "ekgpaper-scratch" / std::to_string(::getpid());
        Scratch() { fs::create_directories(dir); }
        ~Scratch() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    };
    static const Scratch s;
    return s.dir / name;
}

// Two rows of 4 s, 2 ms a sample: a 1 mV square wave in row 0 (high for the second half of
// every second) and the baseline in row 1.
struct TwoRows {
    std::vector<double> square, flat;
    PaperStrip strip;
    TwoRows() {
        for (int i = 0; i < 2000; ++i) {
            const double t = (i + 1) * 2.0;
            square.push_back(std::fmod(t, 1000.0) >= 500.0 ? EKGCore::kUnitsPerMillivolt : 0.0);
            flat.push_back(0.0);
        }
        strip.header = "Test strip";
        strip.intervalMs = 2.0;
        strip.durationMs = 4000.0;
        strip.rows = {{{" I"}, square}, {{" II", "| III"}, flat}};
    }
};

TEST(StripRenderer, PdfPageRasterisedByPdftoppmShowsGridAndTraces) {
    const TwoRows data;
    const fs::path pdf = scratch("strip.pdf");
    const PaperSettings paper;
    RenderStripPdf(data.strip, paper, pdf.string());
    std::ifstream in(pdf, std::ios::binary);
    std::string magic(5, '\0');
    in.read(magic.data(), 5);
    ASSERT_EQ(magic, "%PDF-");

    // 127 dpi is 5 px/mm: the page is 115 x 75 mm.
    const fs::path base = scratch("page");
    const std::string cmd = "pdftoppm -r 127 -png -singlefile '" + pdf.string() + "' '" + base.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Image img(base.string() + ".png");
    ASSERT_NEAR(img.width, 575, 1);
    ASSERT_NEAR(img.height, 375, 1);

    EXPECT_TRUE(isGridRed(img.At(250, 3))) << "a 5 mm line";
    const auto paperColour = img.At(252, 253);
    EXPECT_GT(paperColour[0], 235);
    EXPECT_GT(paperColour[1], 225);

    // Row 0's baseline is 10 + 20 mm down, its square wave 10 mm above it for 0.5..1 s
    // (12.5..25 mm of trace after the 10 mm calibration area).
    const auto inkNear = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            if (isInk(img.At(x, y + dy))) return true;
        return false;
    };
    EXPECT_TRUE(inkNear(5 * 16, 5 * 30)) << "low half, on the baseline";
    EXPECT_TRUE(inkNear(5 * 29, 5 * 20)) << "high half, 1 mV up";
    EXPECT_FALSE(inkNear(5 * 29, 5 * 30));
    EXPECT_TRUE(inkNear(5 * 6, 5 * 20)) << "calibration pulse top";
    EXPECT_TRUE(inkNear(5 * 80, 5 * 60)) << "row 1 flat on its baseline";
}

TEST(StripRenderer, UnwritablePdfIsAnError) {
    const TwoRows data;
    EXPECT_THROW(RenderStripPdf(data.strip, PaperSettings{}, "/nonexistent-dir/x.pdf"), std::runtime_error);
}

// The screen draws the paper at a fraction of pixels per mm: the major lines still fall on
// every 5 mm and nothing of the grid leaves its rectangle.
TEST(StripRenderer, GridAtFractionalScaleFallsOnMillimetres) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 100);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    DrawGrid(cr, 180.0, 90.0, 3.6);
    cairo_destroy(cr);
    const Image img(s);
    cairo_surface_destroy(s);
    // Lines between pixels are blended over two of them: the redder of the pair tells.
    const auto redness = [&](double x) {
        int most = 0;
        for (int px = std::max(0, static_cast<int>(x) - 1); px <= static_cast<int>(x) + 1; ++px) {
            const auto c = img.At(px, 52);
            if (c[2] < 200) most = std::max(most, c[0] - c[1]);
        }
        return most;
    };
    for (int mm : {5, 10, 25, 45}) EXPECT_GT(redness(mm * 3.6), 70) << mm;
    for (int mm : {1, 2, 3, 4}) EXPECT_LT(redness(mm * 3.6), 70) << mm;
    EXPECT_FALSE(isGridRed(img.At(static_cast<int>(2.5 * 3.6), 52))) << "between two minor lines";
    const auto outside = img.At(190, 95);
    EXPECT_EQ(outside[2], 255) << "beyond the paper stays untouched";
}

} // namespace
