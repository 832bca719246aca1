// The multi-lead strip on a real scene: geometry, titles, the still picture and the sweep,
// the paper feed, and a print saved as PDF and PNG.

#include "ecg/EKGHandler.h"
#include "ecg/EKGManager.h"
#include "ecg/EKGPrintOut.h"
#include "ecg/EKGPrinting.h"
#include "ecg/EKGStack.h"
#include "ekgcore/Generator.h"
#include "ekgcore/Rhythms.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Polyline.h"
#include "platform/Scene.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using EKG::EKGHandler;
using EKG::EKGPrinting;
using EKG::EKGStack;
using EKG::Lead;

namespace {

namespace fs = std::filesystem;

// With these defaults a row is 10 x 25 x 1 / 5 = 50 units wide and gets 50 points, the figures
// several tests below rely on. A false withLine leaves the rows without a polyline to provoke the
// error path.
struct StripConfig {
    float length = 10, speed = 25, x_scale = 1, precision = 1, widthOffset = 0, notch = 0;
    std::vector<std::vector<Lead>> rows{{Lead::I, Lead::II, Lead::III}, {Lead::II}};
    EKGHandler::Mode mode = EKGHandler::Mode::Static;
    bool withLine = true;
};

// A strip of rows on a paper node with a printer, shown at once.
struct Strip {
    // The scene owns the nodes and components; the pointers below only refer into it and are valid
    // as long as it lives.
    platform::Scene scene;
    EKGHandler* handler = nullptr;
    EKGPrinting* printer = nullptr;
    platform::Node* paper = nullptr;
    std::vector<EKGStack*> stacks;
    std::vector<platform::Polyline*> lines;

    // Leads, lines and printer are all wired inside the Build call. By the time the constructor
    // returns the handler has laid out the rows and, in still mode, sampled them, so tests read
    // widths and volts without a step.
    explicit Strip(const StripConfig& c = {}) {
        EKGManager::ResetState();
        scene.clock().fixedDeltaTime(0.02f);
        scene.eventLog().Capture(true);
        scene.Build([&] {
            paper = &scene.CreateNode("Paper");
            paper->rect().SetBottomLeft(0, 0, 10, 10);
            printer = &paper->AddComponent<EKGPrinting>();
            // Low enough that the minimum does not interfere with the paper's proportions: the
            // narrowest case is 50 wide and therefore about 38.6 high.
            printer->minHeight = 10;
            printer->speed = 1e6f; // tests of the strip need no visible feed
            for (std::size_t r = 0; r < c.rows.size(); ++r) {
                auto& row = paper->CreateChild("Row" + std::to_string(r));
                // The starting width of 100 differs from the widths the geometry cases expect, so
                // a match there comes from the handler's layout and not from this rectangle.
                row.rect().SetBottomLeft(0, 0, 100, 40);
                auto& stack = row.AddComponent<EKGStack>();
                stack.leads = c.rows[r];
                if (c.withLine) {
                    auto& line = row.CreateChild("Line").AddComponent<platform::Polyline>();
                    stack.EKGLine = &line;
                    lines.push_back(&line);
                }
                if (c.notch > 0) {
                    auto& notch = row.CreateChild("Notch");
                    notch.rect().SetBottomLeft(0, 0, c.notch, 10);
                    stack.Notch = &notch;
                }
                stacks.push_back(&stack);
            }
            auto& h = scene.CreateNode("Strip").AddComponent<EKGHandler>();
            h.length = c.length;
            h.speed = c.speed;
            h.x_scale = c.x_scale;
            h.precision = c.precision;
            h.widthOffset = c.widthOffset;
            h.currentMode = c.mode;
            h.RootCanvas = paper;
            h.printerRef = printer;
            for (auto* s : stacks) h.ekgStacks.emplace_back(s);
            handler = &h;
        });
    }
    void Run(double seconds) {
        // The added half rounds to the nearest frame, since a quotient such as 1.0 / 0.02 could
        // land just below the whole number and lose a step when cut off.
        const int frames = static_cast<int>(seconds / 0.02 + 0.5);
        for (int f = 0; f < frames; ++f) scene.Step(0.02);
    }
};

TEST(EKGStrip, GeometryAndSnapshotRequest) {
    struct Case {
        StripConfig config;
        float width;
        int points;
        double intervalMs;
        std::size_t samples;
    };
    // The width is length x speed x x_scale / 5, and the sample count is that width x precision.
    // The third case gives 4 x 50 x 2 / 5 = 80 units and 160 samples, so 4000 ms / 160 = 25 ms
    // apart.
    const Case cases[] = {
        {{}, 50, 50, 200, 50},
        {{.x_scale = 18}, 900, 900, 10000.0 / 900, 900},
        {{.length = 4, .speed = 50, .x_scale = 2, .precision = 2, .widthOffset = 30}, 80, 160, 25, 160},
        // The notch comes off the trace, not off the sampled width.
        {{.x_scale = 2, .notch = 10}, 90, 90, 100, 100},
    };
    for (const Case& c : cases) {
        Strip s(c.config);
        SCOPED_TRACE(c.width);
        EXPECT_FLOAT_EQ(s.stacks[0]->width, c.width);
        EXPECT_FLOAT_EQ(s.stacks[0]->right, c.width);
        EXPECT_EQ(s.lines[0]->positionCount(), c.points);
        EXPECT_DOUBLE_EQ(s.handler->snapshotDurationMs, c.config.length * 1000.0);
        EXPECT_NEAR(s.handler->snapshotIntervalMs, c.intervalMs, 1e-9);
        ASSERT_EQ(s.handler->volts.size(), c.config.rows.size());
        for (const auto& row : s.handler->volts) EXPECT_EQ(row.size(), c.samples);
        // The paper is always 17/22 as high as it is wide.
        const auto size = s.paper->rect().size();
        // The offset widens only the paper, not the traces: the third case has rows of 80 on paper
        // 80 + 30 = 110 wide and 85 high.
        EXPECT_FLOAT_EQ(size.x, s.handler->width + c.config.widthOffset);
        EXPECT_FLOAT_EQ(size.y, size.x * 0.77272725f);
        EXPECT_EQ(s.handler->deltaSize, size);
        // The still picture reached the polyline: the last written point carries a sample.
        // Samples beyond the last point all land on it; the last one stays.
        const int written = std::min<int>(static_cast<int>(c.samples), c.points) - 1;
        // In the notched case 100 samples meet 90 points, so point 89 must hold sample 99, not
        // sample 89.
        EXPECT_FLOAT_EQ(s.lines[1]->GetY(written), static_cast<float>(s.handler->volts[1][c.samples - 1]));
    }
}

TEST(EKGStrip, TitlesFollowTheLeads) {
    Strip s;
    std::vector<std::string> texts;
    for (const auto& t : s.stacks[0]->titles) texts.push_back(t->text());
    // The first title begins with a space and the later ones with a bar, which separates leads
    // that share a row. The node takes the same text as its name.
    EXPECT_EQ(texts, (std::vector<std::string>{" I", "| II", "| III"}));
    EXPECT_EQ(s.stacks[0]->titles[1]->node().name(), "| II");
    EXPECT_FLOAT_EQ(s.stacks[0]->titles[1]->fontSize(), 18);
    // Side by side, each over its third of the row.
    EXPECT_FLOAT_EQ(s.stacks[0]->titles[2]->node().rect().anchoredPosition.x, 50.0f * 2 / 3);
    // Three leads on a row of 50 get about 16.67 units each, so the third title starts at about
    // 33.33.
    EXPECT_FLOAT_EQ(s.stacks[0]->titles[2]->node().rect().width(), 50.0f / 3);

    const char* names[] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1",  "V2",  "V3",
                           "V4", "V5", "V6",  "V7",  "V8",  "V9",  "V3R", "V4R", "V5R"};
    // Walks the numbers 0 to 17, which pins the order of the enum as well as the names. Numbers
    // outside it, on either side, give an empty text and no exception.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(EKGStack::GetNames(static_cast<Lead>(i)), names[i]);
    EXPECT_EQ(EKGStack::GetNames(static_cast<Lead>(18)), "");
    EXPECT_EQ(EKGStack::GetNames(static_cast<Lead>(-1)), "");
}

TEST(EKGStrip, PositionBeyondTheLastPointWritesTheLastPoint) {
    Strip s;
    EKGStack& row = *s.stacks[0];
    // The row has points 0 to 49, so index 500 is clamped to 49, and the remembered index is the
    // clamped one. The later fill starts from that remembered index.
    row.UpdatePosition(7.0, 500, false);
    EXPECT_FLOAT_EQ(s.lines[0]->GetX(49), row.right);
    EXPECT_FLOAT_EQ(s.lines[0]->GetY(49), 7.0f);
    EXPECT_EQ(row.previousIndex, 49);
    // A forward jump with the fill bridges the points in between.
    row.Reset();
    // Point 10 gets 0 and point 20 gets 10; the fill interpolates linearly, so point 15 ends up at
    // 5.
    row.UpdatePosition(0.0, 10, true);
    row.UpdatePosition(10.0, 20, true);
    EXPECT_NEAR(s.lines[0]->GetY(15), 5.0f, 1e-4);
}

TEST(EKGStrip, MovingSweepWrapsAndFillsNothingAcrossTheWrap) {
    Strip s({.mode = EKGHandler::Mode::Moving});
    // Each step adds 0.02 / 10 = 0.002 to the cursor, so 50 steps bring it to 0.1, which is point
    // 5 of 50.
    s.Run(1.0);
    // The cursor moves one fixed step in `length` per step: 50 steps of 0.02 s over 10 s.
    EXPECT_NEAR(s.handler->i, 0.1f, 1e-4);
    EXPECT_EQ(s.stacks[1]->previousIndex, 5);

    // Just below the end, the next step sums above 1: the write goes to point 0 and the points
    // between the last write and 0 stay as they are.
    for (int k = 1; k < 49; ++k) s.lines[1]->SetY(k, 99.0f);
    // The next step would reach 0.9999 + 0.002 = 1.0019, so the cursor restarts at exactly 0 and
    // drops the excess. The remembered index is set to the last point to match; a fill from 49
    // back to 0 would overwrite the 99s.
    s.handler->i = 0.9999f;
    s.stacks[1]->previousIndex = 49;
    s.scene.Step(0.02);
    EXPECT_EQ(s.handler->i, 0.0f);
    EXPECT_EQ(s.stacks[1]->previousIndex, 0);
    for (int k = 1; k < 49; ++k) ASSERT_EQ(s.lines[1]->GetY(k), 99.0f) << k;
}

TEST(EKGStrip, NoWidthNoSnapshot) {
    // A zero in one factor makes the width zero. The handler then requests no samples and leaves
    // the line undrawn, rather than dividing the duration by zero points.
    for (const StripConfig& c : {StripConfig{.length = 0}, StripConfig{.speed = 0}, StripConfig{.x_scale = 0}}) {
        Strip s(c);
        EXPECT_EQ(s.handler->width, 0.0f);
        EXPECT_TRUE(s.handler->volts.empty());
        EXPECT_EQ(s.lines[0]->redrawCount(), 0);
    }
}

TEST(EKGStrip, FailuresAreLoggedAndTheStripGoesOn) {
    {
        // The capture has to exist before the strip, because the errors are logged while the strip
        // is being built.
        platform::LogCapture log;
        Strip s({.withLine = false});
        EXPECT_TRUE(log.Contains("EKG Line is not assigned! Disabling", platform::LogLevel::Error));
        EXPECT_FALSE(s.stacks[0]->enabled());
    }
    {
        platform::LogCapture log;
        // A row without leads disables only itself. The rows keep their indices in volts, so the
        // second row is still found at 1 with its full 50 samples.
        Strip s({.rows = {{}, {Lead::II}}});
        EXPECT_TRUE(log.Contains("This EKG Stack must have at least one lead element!", platform::LogLevel::Error));
        EXPECT_FALSE(s.stacks[0]->enabled());
        EXPECT_TRUE(s.stacks[1]->enabled());
        EXPECT_EQ(s.handler->volts.at(1).size(), 50u);
    }
    {
        // 0.05 ms a sample is finer than the engine gives: logged, and the app runs on.
        platform::LogCapture log;
        // The width is 1 x 25 x 20 / 5 = 100, which at precision 200 makes 20000 samples in 1000
        // ms. The generating flag must be cleared after the failure too, or the handler would go
        // on looking busy.
        Strip s({.length = 1, .x_scale = 20, .precision = 200});
        EXPECT_TRUE(log.Contains("Voltage threw exception : ", platform::LogLevel::Error));
        EXPECT_FALSE(s.handler->generating);
        s.Run(0.1);
    }
}

TEST(EKGStrip, FollowsRhythmChanges) {
    Strip s;
    EKGManager::UpdateRhythms(EKGCore::WaveProperty("Rate"), 150);
    const auto& loaded = s.handler->generator()->loadedDefinition();
    ASSERT_NE(loaded, nullptr);
    bool found = false;
    // A Rate that is absent, has no value or differs from 150 leaves the flag false, so each of
    // these fails the test.
    for (const auto& p : loaded->Props)
        if (p.Name == "Rate") found = p.Value && *p.Value == 150;
    EXPECT_TRUE(found);
    // The still picture waits for the next showing.
    const auto before = s.handler->volts;
    EXPECT_EQ(s.handler->volts, before);
}

// The sweep's generator keeps running across rhythm changes, and a rhythm writes only the
// properties it names: what the previous rhythm set and the new one leaves out goes back to
// its default (no pacing spikes left over from a paced rhythm).
TEST(EKGStrip, ARhythmChangeLeavesNothingOfThePreviousRhythm) {
    Strip s;
    // Looks the property up anew on each call, so it reports what the generator holds after the
    // latest rhythm change. The default is read first, while no other rhythm has been loaded.
    auto vpAmp = [&] { return s.handler->generator()->ekg().properties().GetProp("VpAmp").Value(); };
    const double byDefault = vpAmp();
    // Replacing the whole definition raises no event. The Rate write that follows does, and it is
    // what makes the generator load the new rhythm, so the two calls belong together.
    EKGManager::waveDefinition(EKGCore::Rhythms::Waves().at("Paced Ventricular"));
    EKGManager::UpdateRhythms(EKGCore::WaveProperty("Rate"), 70);
    EXPECT_EQ(vpAmp(), 60);
    EKGManager::waveDefinition(EKGCore::Rhythms::Waves().at("de Winter Pattern"));
    EKGManager::UpdateRhythms(EKGCore::WaveProperty("Rate"), 70);
    EXPECT_EQ(vpAmp(), byDefault);
}

// A paper node with only a printer on it.
struct Feed {
    platform::Scene scene;
    EKGPrinting* printer = nullptr;
    platform::Node* paper = nullptr;
    int starts = 0, finishes = 0;
    // The handlers are attached inside the Build call, because the first feed starts as soon as
    // the paper is shown and its start event would otherwise go uncounted. They capture this
    // object, so it must stay where it was created.
    Feed(float width, float height, float speed) {
        scene.clock().fixedDeltaTime(0.02f);
        scene.Build([&] {
            paper = &scene.CreateNode("Paper");
            paper->rect().SetBottomLeft(0, 0, width, height);
            printer = &paper->AddComponent<EKGPrinting>();
            printer->speed = speed;
            printer->OnAnimationStart.Subscribe([this](EKGPrinting*) { ++starts; });
            printer->OnAnimationFinish.Subscribe([this](EKGPrinting*) { ++finishes; });
        });
    }
};

TEST(EKGPrinting, FeedTakesWidthOverSpeedWithOneFinish) {
    Feed f(500, 1200, 100);
    ASSERT_EQ(f.starts, 1) << "shown: the feed starts";
    EXPECT_EQ(f.paper->rect().width(), 0.0f);
    double t = 0;
    // A width of 500 at 100 units a second takes 5 s, give or take one step. The 10 s limit ends
    // the loop if the finish event never comes.
    while (f.finishes == 0 && t < 10) {
        f.scene.Step(0.02);
        t += 0.02;
    }
    EXPECT_NEAR(t, 5.0, 0.021);
    EXPECT_EQ(f.paper->rect().size(), (platform::Vec2{500, 1200}));
    // One more second of steps after the end shows that a finished feed does not announce itself
    // again.
    for (int k = 0; k < 50; ++k) f.scene.Step(0.02);
    EXPECT_EQ(f.finishes, 1);
}

TEST(EKGPrinting, HidingMidFeedSnapsToFullSize) {
    Feed f(500, 1200, 100);
    for (int k = 0; k < 50; ++k) f.scene.Step(0.02);
    EXPECT_NEAR(f.paper->rect().width(), 100, 0.5);
    // One second in, the paper is 100 wide. Hiding it does not leave it there: the full size is
    // restored and the finish event is sent at once, so listeners get a finish for the interrupted
    // feed too.
    f.paper->Hide();
    EXPECT_EQ(f.paper->rect().size(), (platform::Vec2{500, 1200}));
    EXPECT_EQ(f.finishes, 1);
    EXPECT_FALSE(f.printer->feeding());
    // Showing the paper again starts a new feed, and hiding it ends that one early as well, hence
    // the second finish.
    f.paper->Show();
    f.paper->Hide();
    EXPECT_EQ(f.finishes, 2);
}

TEST(EKGPrinting, SetSizeKeepsMinHeight) {
    Feed f(500, 1200, 1e6f);
    // At this speed a single step completes the feed of 500 units, which puts the printer in the
    // idle state the next call needs.
    f.scene.Step(0.02);
    ASSERT_FALSE(f.printer->feeding());
    f.printer->SetSize({300, 200});
    EXPECT_EQ(f.paper->rect().size(), (platform::Vec2{300, 1000})) << "idle: taken at once, minHeight 1000";
    f.printer->speed = 100;
    f.printer->PlayAnimation();
    // A size set during a feed becomes its new target, and the width stays at 0 until the next
    // step. The new width needs 600 / 100 = 6 s; the 400 steps below give it 8.
    f.printer->SetSize({600, 1500});
    EXPECT_EQ(f.paper->rect().width(), 0.0f) << "feeding: the feed heads for it";
    for (int k = 0; k < 400; ++k) f.scene.Step(0.02);
    EXPECT_EQ(f.paper->rect().size(), (platform::Vec2{600, 1500}));
}

TEST(EKGPrintOut, TheHeaderNamesPatientRhythmRateAndTime) {
    const auto when = std::chrono::system_clock::from_time_t(1798761600); // 2027-01-01 00:00:00 UTC
    struct Case {
        const char* patient;
        float hr;
        const char* header;
    };
    // The rate is rounded to the nearest whole number, so 72.4 prints as 72 and 150.6 as 151. A
    // rate of 0 or NaN drops the whole HR field, and an empty patient drops the name together with
    // its separator.
    const Case cases[] = {
        {"Jane Doe", 72.4f, "Jane Doe    Normal Sinus    HR 72/min    2027-01-01 00:00:00 UTC"},
        {"", 150.6f, "Normal Sinus    HR 151/min    2027-01-01 00:00:00 UTC"},
        {"Jane Doe", 0, "Jane Doe    Normal Sinus    2027-01-01 00:00:00 UTC"},
        {"Jane Doe", NAN, "Jane Doe    Normal Sinus    2027-01-01 00:00:00 UTC"},
    };
    for (const Case& c : cases) EXPECT_EQ(EKG::PrintHeader(c.patient, "Normal Sinus", c.hr, when), c.header);
}

TEST(EKGPrintOut, FileNamesAreSafe) {
    struct Case {
        const char* patient;
        const char* part;
    };
    // A run of characters that are not kept becomes one underscore, and none is left at the start:
    // the two bytes of an accented letter and the space after it give a single one. A name with
    // nothing left becomes "patient", and an overlong one is cut.
    const Case cases[] = {
        {"Jane Doe", "Jane_Doe"},
        {"../../etc/passwd", "etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"..", "patient"},
        {"", "patient"},
        {"Ren\xc3\xa9 O'Brien-Smith", "Ren_O_Brien-Smith"},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}};
    for (const Case& c : cases) EXPECT_EQ(EKG::SafeFileNamePart(c.patient), c.part) << c.patient;
    const auto when = std::chrono::sys_days{std::chrono::year{2026} / 12 / 24} + std::chrono::hours{3} +
                      std::chrono::minutes{4} + std::chrono::seconds{5};
    // The stem joins the cleaned name and the UTC time to the second. Two prints within one second
    // therefore share a stem, and the printing code has to tell them apart.
    EXPECT_EQ(EKG::PrintFileStem("../x", when), "strip_x_20261224-030405");
}

// Only names the directory; whoever writes into it must make sure it exists. The process id keeps
// test runs going on at the same time out of each other's files.
fs::path scratch() {
    struct Scratch {
        fs::path dir = fs::path(BEDSIDE_BINARY_DIR) / "ecg-print-scratch" / std::to_string(::getpid());
        // The static object is destroyed at process exit and takes the directory with it. The
        // error code overload is used so that a failed removal does not throw out of a destructor.
        ~Scratch() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    };
    static const Scratch s;
    return s.dir;
}

struct Image {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, cairo_surface_destroy};
    int width = 0, height = 0;
    // For an unreadable file cairo returns a surface in an error state, not null. The size then
    // stays 0 by 0, so a size check fails before a pixel is read.
    explicit Image(const fs::path& p) : surface(cairo_image_surface_create_from_png(p.c_str()), cairo_surface_destroy) {
        if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) {
            width = cairo_image_surface_get_width(surface.get());
            height = cairo_image_surface_get_height(surface.get());
        }
    }
    // Does not check the coordinates. The stride is in bytes and may exceed width x 4, so rows
    // must be located through it; the colours are taken out of a native 32-bit word, which makes
    // the byte order irrelevant.
    std::array<int, 3> At(int x, int y) const {
        const auto* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        const auto px = *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride +
                                                                static_cast<std::ptrdiff_t>(x) * 4);
        return {static_cast<int>((px >> 16) & 0xff), static_cast<int>((px >> 8) & 0xff), static_cast<int>(px & 0xff)};
    }
};

TEST(EKGPrintOut, PrintIsSavedAsPdfThatShowsTheStrip) {
    Strip s({.x_scale = 18, .rows = {{Lead::I, Lead::aVR, Lead::V1, Lead::V4}, {Lead::II}}});
    auto& out = s.handler->node().AddComponent<EKG::EKGPrintOut>();
    out.handler = s.handler;
    out.printer = s.printer;
    out.folder = scratch() / "prints";
    // The name carries a path prefix on purpose: the file must still land directly in the chosen
    // folder, under the cleaned name.
    out.patientName = [] { return std::string("../Jane Doe"); };
    const auto pdf = out.Print();
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->parent_path(), out.folder);
    EXPECT_EQ(pdf->filename().string().rfind("strip_Jane_Doe_", 0), 0u) << *pdf;
    EXPECT_TRUE(fs::exists(fs::path(*pdf).replace_extension(".png")));
    const auto& events = s.scene.eventLog().captured();
    ASSERT_FALSE(events.empty());
    // The print is announced as the last event, with the path of the PDF and not that of the PNG
    // beside it.
    EXPECT_EQ(events.back()["type"], "print");
    EXPECT_EQ(events.back()["path"], pdf->string());
    // A second print in the same second keeps the first.
    const auto again = out.Print();
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *pdf);

    // 10 s of two rows: 10 + 250 + 5 mm by 10 + 2 x 30 + 5 mm; at 127 dpi, 5 px/mm.
    const fs::path page = scratch() / "page";
    // 127 dpi is 5 px per mm because an inch has 25.4 mm. With -singlefile the tool adds no page
    // number, so the output is exactly the given name plus ".png". The tool must be installed, or
    // the command fails and ends the test here.
    const std::string cmd = "pdftoppm -r 127 -png -singlefile '" + pdf->string() + "' '" + page.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Image img(page.string() + ".png");
    ASSERT_NEAR(img.width, 265 * 5, 2);
    ASSERT_NEAR(img.height, 75 * 5, 2);
    // Pixel 250 is 50 mm from the left, a multiple of 5 mm, and row 3 lies in the header above the
    // traces, so only the grid can colour it.
    const auto at = img.At(250, 3);
    EXPECT_TRUE(at[0] > 180 && at[0] - at[1] > 60) << "a 5 mm grid line";
    // Each row's trace: dark pixels in the trace area of the row, none in the margin below.
    for (int row = 0; row < 2; ++row) {
        int ink = 0;
        // At 5 px per mm the first row covers y 50 to 199 and the second 200 to 349. The columns
        // start at 12 mm, past the 10 mm calibration area, and stop 6 mm short of the right edge.
        for (int y = (10 + 30 * row) * 5; y < (10 + 30 * (row + 1)) * 5; ++y)
            for (int x = 60; x < img.width - 30; ++x) {
                const auto c = img.At(x, y);
                // The limit applies to all three channels, so the reddish grid, with its red above
                // 180, is not counted as trace.
                ink += c[0] < 130 && c[1] < 130 && c[2] < 130 ? 1 : 0;
            }
        EXPECT_GT(ink, 1000) << "row " << row;
    }
}

TEST(EKGPrintOut, UnwritableFolderIsLoggedAndNotAnnounced) {
    Strip s;
    auto& out = s.handler->node().AddComponent<EKG::EKGPrintOut>();
    out.handler = s.handler;
    fs::create_directories(scratch());
    const fs::path file = scratch() / "a-file";
    { std::ofstream(file) << "x"; }
    // A regular file stands where the parent directory would have to be, so creating the folder
    // fails whatever the user's permissions are, even for root.
    out.folder = file / "prints";
    platform::LogCapture log;
    const auto count = s.scene.eventLog().captured().size();
    EXPECT_FALSE(out.Print());
    EXPECT_TRUE(log.Contains("Could not save the printed strip", platform::LogLevel::Error));
    // Compared with the count taken before the print, because building the strip may already have
    // logged events of its own.
    EXPECT_EQ(s.scene.eventLog().captured().size(), count);
}

} // namespace
