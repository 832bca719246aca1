// The 12-lead view on a scene of its own, with the picture bundle the build draws from the
// rhythm catalogue, stepped frame by frame.
#include "ecg/EKGDisplay.h"
#include "ekgcore/Rhythms.h"
#include "monitor/PanelHandler.h"
#include "platform/Button.h"
#include "platform/FadeGroup.h"
#include "platform/ImageBundle.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Scene.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace {

constexpr double kFrame = 0.02;

// The view as a screen composes it: indicator, window with the picture, close key, the backdrop
// (overlay), the caption and the error panel with its fader.
class TwelveLead : public ::testing::Test {
protected:
    void SetUp() override {
        scene.Build([&] {
            platform::Node& root = scene.CreateNode("TwelveLead");
            display = &root.AddComponent<EKGDisplay>();
            display->bundleFile = BEDSIDE_LEADS_BUNDLE;
            display->lightImage = &root.CreateChild("Light").AddComponent<platform::ImageView>();
            platform::Node& window = root.CreateChild("Window");
            window.Hide();
            display->EKGImageWindow = &window;
            display->overlayButton = &window.CreateChild("Overlay").AddComponent<platform::Button>();
            display->fillImage = &window.CreateChild("Picture").AddComponent<platform::ImageView>();
            display->closeEKGButton = &window.CreateChild("Close").AddComponent<platform::Button>();
            display->loadingImageText = &window.CreateChild("Caption").AddComponent<platform::Label>();
            platform::Node& panel = root.CreateChild("NonePanel");
            panel.AddComponent<platform::FadeGroup>();
            panel.AddComponent<PanelHandler>();
            panel.Hide();
            display->ekgNonePanel = &panel;
        });
        scene.eventLog().Capture(true);
        Frames(1);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Step(kFrame);
    }
    // Steps until the condition holds (at most `limit` seconds); the scene time then.
    double Until(const std::function<bool()>& done, double limit = 30) {
        for (double t = 0; t < limit && !done(); t += kFrame) scene.Step(kFrame);
        EXPECT_TRUE(done());
        return scene.clock().timeAsDouble();
    }
    bool Green() const { return display->lightImage->color() == display->onColor; }
    bool CloseShown() const { return display->closeEKGButton->node().shown(); }
    bool WindowShown() const { return display->EKGImageWindow->shown(); }
    float Fill() const { return display->fillImage->fillAmount(); }
    platform::Node& Panel() const { return *display->ekgNonePanel; }

    platform::Scene scene;
    EKGDisplay* display = nullptr;
};

// The reveal lasts the load time in frames: the close key comes after fillDuration seconds, at
// once for 0; while it runs the overlay is off and the caption blinks, and it ends transparent.
TEST_F(TwelveLead, TheRevealTakesTheLoadTime) {
    struct Case {
        float loadTime;
        double closeAfter; // seconds from the picture's arrival
    };
    for (const Case c : {Case{10, 10}, Case{0, 0}, Case{2.5f, 2.5}}) {
        SCOPED_TRACE(c.loadTime);
        display->CloseEKGDisplay();
        display->SetLoadTime(c.loadTime);
        display->SetEKGPrintOutName("Normal Sinus");
        display->SetEKGDisplay(true);
        EXPECT_TRUE(Green());
        const double shownAt = Until([&] { return WindowShown(); }, 1);
        ASSERT_TRUE(display->fillImage->sprite);
        EXPECT_EQ(display->fillImage->sprite->name(), "Normal Sinus");
        float brightest = 0, halfway = -1;
        if (c.loadTime > 0) {
            EXPECT_FALSE(CloseShown());
            EXPECT_FALSE(display->overlayButton->interactable());
            EXPECT_LT(Fill(), 0.01f);
        }
        const double closeAt = Until([&] {
            brightest = std::max(brightest, display->loadingImageText->color().a);
            if (halfway < 0 && scene.clock().timeAsDouble() - shownAt >= c.loadTime / 2 - 1e-6) halfway = Fill();
            return CloseShown();
        });
        EXPECT_NEAR(closeAt - shownAt, c.closeAfter, kFrame * 1.5);
        EXPECT_EQ(Fill(), 1);
        if (c.loadTime > 0) {
            EXPECT_NEAR(halfway, 0.5f, 0.01f);
        }
        EXPECT_TRUE(display->overlayButton->interactable());
        EXPECT_FALSE(display->loadingImage);
        if (c.loadTime >= 2) {
            EXPECT_GT(brightest, 0.95f) << "the caption blinks while loading";
        }
        Frames(1);
        EXPECT_EQ(display->loadingImageText->color().a, 0) << "and goes with the reveal";
    }
}

// Switching the view on again restarts the reveal at 0 (one reveal, not two fighting over the
// picture); switching it off keeps an open window and turns the indicator white.
TEST_F(TwelveLead, ASecondSwitchOnRestartsTheReveal) {
    display->SetEKGPrintOutName("Sinus Tachycardia");
    display->SetEKGDisplay(true);
    Until([&] { return WindowShown(); }, 1);
    Frames(static_cast<int>(4 / kFrame));
    EXPECT_NEAR(Fill(), 0.4f, 0.02f);
    display->SetEKGDisplay(true);
    const double second = Until([&] { return Fill() < 0.01f; }, 1);
    Frames(static_cast<int>(7 / kFrame));
    EXPECT_FALSE(CloseShown()) << "the first reveal would have ended by now";
    EXPECT_NEAR(Fill(), 0.7f, 0.02f);
    EXPECT_NEAR(Until([&] { return CloseShown(); }) - second, 10, 2 * kFrame);

    display->SetEKGDisplay(false);
    EXPECT_FALSE(Green());
    EXPECT_TRUE(WindowShown());
    display->ToggleEKGDisplay();
    EXPECT_TRUE(Green());
    display->CloseEKGDisplay();
    EXPECT_FALSE(WindowShown());
    EXPECT_FALSE(Green());
}

// A name the bundle lacks (the default "None") fades the error panel in for five seconds, the
// window stays closed; a second miss while it is shown neither restarts it nor its time. Then
// the indicator is white.
TEST_F(TwelveLead, AMissingPictureShowsTheErrorPanelForFiveSeconds) {
    platform::LogCapture log;
    EXPECT_EQ(display->ekgPrintOutName, "None");
    display->SetEKGDisplay(true);
    const double opened = Until([&] { return Panel().shown(); }, 1);
    EXPECT_TRUE(log.Contains("There is no 12-lead picture named: None", platform::LogLevel::Warning));
    EXPECT_NEAR(Panel().rect().scale.x, 0.85f, 0.04f);
    Frames(static_cast<int>(2 / kFrame));
    const auto* group = Panel().GetComponent<platform::FadeGroup>();
    EXPECT_EQ(group->alpha(), 1);
    EXPECT_EQ(Panel().rect().scale.x, 1);

    display->SetEKGPrintOutName("No such print-out");
    display->SetEKGDisplay(true);
    Frames(3);
    EXPECT_EQ(group->alpha(), 1) << "not restarted";
    EXPECT_EQ(Panel().rect().scale.x, 1);
    EXPECT_TRUE(Green());
    EXPECT_FALSE(WindowShown());

    const double closed = Until([&] { return !Panel().shown(); }, 10);
    EXPECT_NEAR(closed - opened, 5 + 1 / 8.0, 3 * kFrame) << "five seconds and the fade-out";
    EXPECT_FALSE(Green());
    EXPECT_FALSE(WindowShown());
    Frames(static_cast<int>(6 / kFrame));
    EXPECT_FALSE(Panel().shown());

    int errors = 0;
    for (const auto& e : scene.eventLog().captured()) errors += e["type"] == "twelve_lead" && e["state"] == "error";
    EXPECT_EQ(errors, 1);
}

// The controller's switch may come before the state that names the print-out: while the view
// is on, a new name is loaded at once (no error panel for the name before it); while it is
// off, a name only waits for the next switch-on.
TEST_F(TwelveLead, APrintOutNamedWhileTheViewIsOnIsLoaded) {
    display->SetEKGDisplay(true);
    display->SetEKGPrintOutName("Anterior MI");
    Until([&] { return WindowShown(); }, 1);
    EXPECT_EQ(display->fillImage->sprite->name(), "Anterior MI");
    Frames(10);
    EXPECT_FALSE(Panel().shown());

    display->SetEKGPrintOutName("Inferior MI");
    Frames(3);
    EXPECT_EQ(display->fillImage->sprite->name(), "Inferior MI");
    EXPECT_LT(Fill(), 0.01f) << "its reveal starts at the left";

    display->SetEKGDisplay(false);
    display->CloseEKGDisplay();
    display->SetEKGPrintOutName("Normal Sinus");
    Frames(3);
    EXPECT_FALSE(WindowShown());
    display->SetEKGDisplay(true);
    Until([&] { return WindowShown(); }, 1);
    EXPECT_EQ(display->fillImage->sprite->name(), "Normal Sinus");
}

// Load times from the controller app that cannot be one are refused; a second display
// disables itself.
TEST_F(TwelveLead, BadLoadTimesAndASecondDisplayAreRefused) {
    platform::LogCapture log;
    display->SetLoadTime(3);
    for (const float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        display->SetLoadTime(bad);
    EXPECT_EQ(display->fillDuration, 3);
    EXPECT_TRUE(log.Contains("Refused the 12-lead load time", platform::LogLevel::Error));

    EKGDisplay* second = nullptr;
    scene.Build([&] { second = &scene.CreateNode("Second").AddComponent<EKGDisplay>(); });
    Frames(1);
    EXPECT_EQ(EKGDisplay::ins(), display);
    EXPECT_FALSE(second->enabled());
}

// The bundle holds one 12-lead per rhythm of the catalogue under its name, and "None" on
// purpose not.
TEST(TwelveLeadBundle, HoldsEveryRhythmOfTheCatalogueButNone) {
    const auto bundle = platform::ImageBundle::Open(BEDSIDE_LEADS_BUNDLE);
    std::set<std::string> expected;
    for (const auto& [name, definition] : EKGCore::Rhythms::Waves()) expected.insert(name);
    const auto names = bundle->names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_FALSE(bundle->Contains(EKGDisplay::NONE));
}

// The "Normal Sinus" print-out as ekgsynth lays it out: ECG paper (1 mm and 5 mm lines), then
// three rows of four 2.5 s leads and a lead II rhythm strip, each lead with its title in its
// upper left and its trace on the row's baseline.
TEST(TwelveLeadBundle, NormalSinusIsTwelveTitledLeadsOnEcgPaper) {
    const auto bundle = platform::ImageBundle::Open(BEDSIDE_LEADS_BUNDLE);
    const auto picture = bundle->LoadPicture("Normal Sinus");
    ASSERT_TRUE(picture);
    constexpr int kPxPerMm = 4;
    // 10 mm calibration + 250 mm trace + 5 mm margin, 10 mm header + 4 rows of 30 mm + 5 mm.
    ASSERT_EQ(picture->width(), 265 * kPxPerMm);
    ASSERT_EQ(picture->height(), 135 * kPxPerMm);
    cairo_surface_t* s = picture->surface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    struct Rgb {
        int r, g, b;
    };
    auto at = [&](int x, int y) {
        const auto px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        return Rgb{static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
                   static_cast<int>(px & 0xFF)};
    };
    auto ink = [&](int x, int y) {
        const Rgb c = at(x, y);
        return c.r < 90 && c.g < 90 && c.b < 90;
    };
    auto inkIn = [&](double x0, double y0, double x1, double y1) { // mm
        int n = 0;
        for (int y = static_cast<int>(y0 * kPxPerMm); y < static_cast<int>(y1 * kPxPerMm); ++y)
            for (int x = static_cast<int>(x0 * kPxPerMm); x < static_cast<int>(x1 * kPxPerMm); ++x) n += ink(x, y);
        return n;
    };

    // The grid: a major (5 mm) line every 20 px, a minor one every 4 px, pink on near-white paper.
    int major = 0, minor = 0;
    for (int x = 0; x < 100 * kPxPerMm; ++x) {
        const Rgb c = at(x, 131 * kPxPerMm + 2); // a row of paper below the traces
        if (c.r > 220 && c.g < 140 && c.b < 140) ++major;
        if (c.r > 240 && c.g > 180 && c.g < 215 && c.b > 180 && c.b < 215) ++minor;
    }
    EXPECT_GE(major, 20) << "5 mm lines";
    EXPECT_GE(minor, 60) << "1 mm lines";

    const char* rows[4][4] = {
        {"I", "aVR", "V1", "V4"}, {"II", "aVL", "V2", "V5"}, {"III", "aVF", "V3", "V6"}, {"II", "", "", ""}};
    int leads = 0;
    for (int r = 0; r < 4; ++r) {
        const double top = 10 + 30.0 * r;
        const int count = r < 3 ? 4 : 1;
        for (int k = 0; k < count; ++k) {
            const double span = 250.0 / count;
            const double left = 10 + span * k;
            SCOPED_TRACE(rows[r][k]);
            // The title: ink in the top left corner of the lead, clear of the trace's baseline.
            EXPECT_GT(inkIn(left + 1.5, top + 1.5, left + 10, top + 6), 15) << "title";
            // The trace: ink along the whole lead, around the baseline 20 mm below the row's top.
            for (double x = left + 2; x + 10 <= left + span - 1; x += 10)
                EXPECT_GT(inkIn(x, top + 8, x + 10, top + 30), 10) << "trace at " << x << " mm";
            ++leads;
        }
    }
    EXPECT_EQ(leads, 13) << "twelve leads and the rhythm strip";
}

} // namespace
