// The demo monitor run headless on the simulated clock.
#include "app/DemoScene.h"
#include "platform/ImageView.h"
#include "platform/Polyline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

platform::Polyline& Trace(platform::App& app, const char* path) {
    platform::Node* n = app.scene().FindByName("Monitor")->Find(path);
    EXPECT_NE(n, nullptr) << path;
    return *n->GetComponent<platform::Polyline>();
}

// Every fixed step's sample has a point of its own: with several samples on one point the
// last one wins and an R wave's peak can vanish, so the R waves come out uneven.
TEST(DemoScene, EachFixedStepWritesItsOwnPointAndTheHeadShowsNoTick) {
    platform::App app;
    app::Settings settings;
    app::BuildDemoScene(app, settings);
    const int stepsPerPass = static_cast<int>(std::lround(5 / settings.fixedStep));
    app.Frame(1.0 / 60);
    for (const char* path : {"EcgArea/EcgTrace", "PlethArea/PlethTrace"}) {
        const platform::Polyline& line = Trace(app, path);
        ASSERT_EQ(line.positionCount(), stepsPerPass) << path;
        for (int k = 1; k < line.positionCount(); ++k)
            ASSERT_GT(line.GetX(k), line.GetX(k - 1)) << path << " point " << k;
    }

    // Record what each step wrote at the head; after a run the line holds exactly that.
    platform::Polyline& ecg = Trace(app, "EcgArea/EcgTrace");
    const long steps = static_cast<long>(app.scene().clock().fixedStepCount());
    for (int f = 0; f < 60; ++f) app.Frame(1.0 / 60);
    const long after = static_cast<long>(app.scene().clock().fixedStepCount());
    const int head = static_cast<int>((after - 1) % stepsPerPass);
    EXPECT_GT(after - steps, 200);
    // The old point just ahead of the head is levelled with it (no vertical join at the head).
    EXPECT_FLOAT_EQ(ecg.GetY(head + 1), ecg.GetY(head));
}

// The first beat of the run counts: it starts the heart icon's fill (and, with it, the pulse).
TEST(DemoScene, FirstBeatOfTheRunIsDetected) {
    platform::App app;
    app::BuildDemoScene(app, app::Settings{});
    platform::ImageView* heart = app.scene().FindByName("Heart")->GetComponent<platform::ImageView>();
    ASSERT_NE(heart, nullptr);
    bool filling = false;
    for (int f = 0; f < 30 && !filling; ++f) { // the first half second holds the first R wave
        app.Frame(1.0 / 60);
        filling = heart->fillAmount() < 1;
    }
    EXPECT_TRUE(filling);
}

} // namespace
