#pragma once
// The application: one scene with its input, renderer and audio, and the frame loop.
//
// A frame: the input that arrived is dispatched, then Scene::Step runs (network poll through
// Scene::OnPoll, fixed steps from the accumulator, frame and late-frame callbacks, routines
// and delayed calls, end-of-frame removal), then the audio mixes, then the actions queued with
// AfterFrame run, then the frame is rendered.
// The window backend (platform/sdl) feeds real time and events; RunHeadless feeds simulated time.

#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "platform/UiInput.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class AudioSystem;
class HeadlessScript;

class App {
public:
    App();
    ~App();

    Scene& scene() { return *m_scene; }
    UiInput& input() { return *m_input; }
    // The scene's mixer (AudioSystem::Of).
    AudioSystem& audio();
    // Created at the canvas size on first use; backends resize it to their pixels.
    Renderer& renderer();

    // Everything of one frame but rendering.
    void Frame(double seconds);

    // Runs `action` once at the end of the current frame (or of the next one, when no frame is
    // running), after the scene's step and the audio, in the order queued. For what must not
    // happen inside the scene's own step, such as clearing the scene and building it again.
    // An action queued by an action runs after the next frame; one that throws is logged and
    // the others still run.
    void AfterFrame(std::function<void()> action);
    std::size_t pendingAfterFrame() const { return m_afterFrame.size(); }
    void Render() { renderer().Render(*m_scene); }

    void Quit() { m_quit = true; }
    bool quitRequested() const { return m_quit; }

private:
    std::unique_ptr<Scene> m_scene;
    std::unique_ptr<UiInput> m_input;
    std::unique_ptr<Renderer> m_renderer;
    bool m_quit = false;
    std::vector<std::function<void()>> m_afterFrame;
};

struct HeadlessOptions {
    double seconds = 5;               // simulated time to run
    double frameRate = 60;            // simulated frames per second
    std::filesystem::path screenshot; // written at the end when set
    double screenshotEvery = 0;       // also every N seconds as <stem>-<n><ext> when > 0
    int width = 0, height = 0;        // image size; 0 = the canvas size
    // Timed actions run before the frame they fall in; the run lasts until the last one ran.
    HeadlessScript* script = nullptr;
    // Keep simulated time to the wall clock (a frame is not run before its time has come), for
    // the whole run, or while pacedWhile() says so (asked before every frame): a headless device
    // linked to a real controller must agree with it on time.
    bool realtime = false;
    std::function<bool()> pacedWhile{};
};

// Runs the app on simulated time as fast as the CPU allows (or paced, see realtime); no display needed. Frames are
// drawn only when a screenshot is due; each file written is named on standard output, one line
// "bedside: wrote screenshot <path>" a file. Returns 0, 1 when a screenshot could not be written,
// or 2 when a script line failed (reported on stderr with its file and line).
int RunHeadless(App& app, const HeadlessOptions& options);

} // namespace platform
