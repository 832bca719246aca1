// One frame of the demo monitor at 60 frames per second: the frame's update (fixed steps
// with the synthesis engine, frame callbacks, routines) and the full render at 1280 x 800.

#include "app/DemoScene.h"
#include "platform/App.h"

#include <benchmark/benchmark.h>

namespace {

void Warm(platform::App& app) {
    for (int i = 0; i < 120; ++i) app.Frame(1.0 / 60); // a couple of seconds of trace on screen
    app.renderer().Resize(1280, 800);
    app.Render();
}

void BM_DemoFrameUpdateAndRender(benchmark::State& state) {
    platform::App app;
    app::BuildDemoScene(app, app::Settings{});
    Warm(app);
    for (auto _ : state) {
        app.Frame(1.0 / 60);
        app.Render();
        benchmark::DoNotOptimize(app.renderer().surface());
    }
}
BENCHMARK(BM_DemoFrameUpdateAndRender)->Unit(benchmark::kMillisecond);

void BM_DemoFrameUpdateOnly(benchmark::State& state) {
    platform::App app;
    app::BuildDemoScene(app, app::Settings{});
    Warm(app);
    for (auto _ : state) app.Frame(1.0 / 60);
}
BENCHMARK(BM_DemoFrameUpdateOnly)->Unit(benchmark::kMillisecond);

void BM_DemoRenderOnly(benchmark::State& state) {
    platform::App app;
    app::BuildDemoScene(app, app::Settings{});
    Warm(app);
    for (auto _ : state) app.Render();
}
BENCHMARK(BM_DemoRenderOnly)->Unit(benchmark::kMillisecond);

} // namespace

namespace {
void BM_DemoRenderWhileRunning(benchmark::State& state) {
    platform::App app;
    app::BuildDemoScene(app, app::Settings{});
    Warm(app);
    for (auto _ : state) {
        state.PauseTiming();
        app.Frame(1.0 / 60);
        state.ResumeTiming();
        app.Render();
    }
}
BENCHMARK(BM_DemoRenderWhileRunning)->Unit(benchmark::kMillisecond);
} // namespace

#include "platform/Polyline.h"
namespace {
// The two traces alone, full of waveform.
void BM_TracesOnly(benchmark::State& state) {
    platform::App app;
    app::BuildDemoScene(app, app::Settings{});
    for (int i = 0; i < 400; ++i) app.Frame(1.0 / 60);
    for (auto& root : app.scene().roots())
        for (auto& ch : root->children())
            if (ch->name() != "EcgArea" && ch->name() != "PlethArea") ch->Hide();
    for (auto _ : state) app.Render();
}
BENCHMARK(BM_TracesOnly)->Unit(benchmark::kMillisecond);
} // namespace
