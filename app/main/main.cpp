// bedside: the bedside device. Shows a screen in a window (or headless, for screenshots and
// tests) until it is closed or the given time has run.

#include "app/Screens.h"
#include "platform/App.h"
#include "platform/Assets.h"
#include "platform/Log.h"
#include "platform/sdl/Window.h"

#include <CLI/CLI.hpp>
#include <toml++/toml.h>

#include <iostream>
#include <optional>
#include <string>

namespace {

// Settings from the file; a bad file is reported and the defaults stand.
app::Settings LoadSettings(const std::string& file) {
    app::Settings s;
    if (file.empty()) return s;
    try {
        const toml::table t = toml::parse_file(file);
        if (auto v = t["platform"]["fixed_step"].value<double>()) {
            if (*v >= 0.001 && *v <= 0.1)
                s.fixedStep = static_cast<float>(*v);
            else
                platform::Log::Warning("Ignoring platform.fixed_step outside 0.001..0.1 s: {}", *v);
        }
        if (auto v = t["platform"]["orientation"].value<std::string>()) {
            if (*v == "portrait")
                s.portrait = true;
            else if (*v != "landscape")
                platform::Log::Warning("Ignoring an unknown orientation: {}", *v);
        }
        if (auto v = t["platform"]["data_folder"].value<std::string>()) platform::SetDataFolder(*v);
        if (auto v = t["demo"]["rate"].value<double>()) s.demoRate = static_cast<float>(*v);
    } catch (const toml::parse_error& e) {
        platform::Log::Error("The settings file {} could not be read, using the defaults: {}", file,
                             std::string(e.description()));
    }
    return s;
}

} // namespace

int Run(int argc, char** argv) {
    CLI::App cli{"Bedside: the bedside patient-simulation device"};
    std::string config;
    bool headless = false, fullscreen = false, portrait = false;
    double seconds = 0, every = 0;
    std::string screenshot;
    std::string screen = "demo";
    cli.add_option("--config", config, "Settings file (TOML)")->check(CLI::ExistingFile);
    cli.add_flag("--headless", headless, "Run without a window on simulated time");
    cli.add_option("--seconds", seconds, "Run this long, then quit (headless default 5)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--screenshot", screenshot, "Write a PNG of the last frame");
    cli.add_option("--screenshot-every", every, "Headless: also write a numbered PNG every S seconds")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--screen", screen, "The screen to show");
    cli.add_flag("--fullscreen", fullscreen, "Full screen window");
    cli.add_flag("--portrait", portrait, "Portrait canvas (800 x 1280)");
    CLI11_PARSE(cli, argc, argv);

    app::Settings settings = LoadSettings(config);
    if (portrait) settings.portrait = true;

    const auto& screens = app::Screens();
    const auto it = screens.find(screen);
    if (it == screens.end()) {
        std::string names;
        for (auto& n : app::ScreenNames()) names += (names.empty() ? "" : ", ") + n;
        std::cerr << "bedside: unknown screen \"" << screen << "\" (available: " << names << ")\n";
        return 2;
    }

    platform::App application;
    try {
        it->second(application, settings);
    } catch (const std::exception& e) {
        platform::Log::Error("The screen {} could not be built: {}", screen, e.what());
        return 1;
    }

    if (headless) {
        platform::HeadlessOptions o;
        o.seconds = seconds > 0 ? seconds : 5;
        o.screenshot = screenshot;
        o.screenshotEvery = every;
        return platform::RunHeadless(application, o);
    }
    platform::sdl::WindowOptions w;
    w.fullscreen = fullscreen;
    w.seconds = seconds;
    const int status = platform::sdl::RunWindow(application, w);
    if (status == 0 && !screenshot.empty() && !application.renderer().WritePng(screenshot)) return 1;
    return status;
}

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "bedside: " << e.what() << '\n';
        return 1;
    }
}
