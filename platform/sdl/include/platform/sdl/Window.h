#pragma once
// Runs an App in an SDL2 window until it quits (window closed, App::Quit, or the time limit).
//
// The canvas is scaled to the window's pixels with black bars; mouse and touch drive the UI
// input, keys go to the key bindings (F11 toggles full screen). Frames follow the display:
// presentation waits for vertical sync, and where that is not available the loop sleeps to
// the display's refresh rate, so an idle window does not spin a core.

#include "platform/App.h"
#include "platform/AudioSystem.h"

#include <memory>
#include <string>

namespace platform::sdl {

struct WindowOptions {
    std::string title = "Bedside";
    bool fullscreen = false;
    int width = 0, height = 0; // 0: the canvas size, shrunk to fit the display
    double seconds = 0;        // > 0: quit after this much time
    bool audio = true;         // open the SDL audio device (null backend when it fails)
};

// Returns the process exit status (0, or 1 when the window could not be made).
int RunWindow(App& app, const WindowOptions& options);

// An audio backend on the default SDL output device; nullptr (with a warning) when there is none.
std::unique_ptr<AudioBackend> OpenAudio();

} // namespace platform::sdl
