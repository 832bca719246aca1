#pragma once
// The 12-lead view: a prepared 12-lead print-out shown as a picture, revealed from left to
// right over the load time while a "loading" caption blinks.
//
// The pictures come from the image bundle "leads" in the read-only data folder (an
// uncompressed tar of PNG files, made at build time from the rhythm catalogue: one picture per
// rhythm, named by the rhythm's catalogue name, "Normal Sinus"). The print-out name of the
// active patient's vital signs picks the picture; a name the bundle lacks (the default "None")
// fades in the error panel for five seconds instead.
//
// The controller app switches the view on (SetEKGDisplay) and sets the load time
// (SetLoadTime). The 12-lead key reopens the window (ToggleEKGDisplay), the window's close key
// and a tap beside the window once the picture is complete close it.
//
// What it shows goes to the event log (docs/events.md): "twelve_lead" lines.

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/ImageBundle.h"
#include "platform/Math.h"
#include "platform/Routine.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform {
class Button;
class ImageView;
class Label;
class Node;
} // namespace platform

class EKGDisplay : public platform::Component {
public:
    static constexpr const char* NONE = "None";
    static constexpr const char* BUNDLE_FILE = "leads";
    static constexpr float ERROR_PANEL_SECONDS = 5;
    static constexpr float ERROR_PANEL_OPEN_SCALE = 0.85f;
    static constexpr float BLINK_SECONDS = 0.5f;

    // The first one constructed registers itself; a second one (while the first is alive)
    // disables itself.
    EKGDisplay();
    ~EKGDisplay() override;
    static EKGDisplay* ins();

    // --- configuration (set when the screen is composed) ---
    std::string ekgPrintOutName = NONE;
    float fillDuration = 10; // reveal time, seconds
    platform::Handle<platform::Node> EKGImageWindow;
    platform::Handle<platform::ImageView> lightImage;  // white: off, green: on
    platform::Handle<platform::Node> ekgNonePanel;     // answers "FadeInPanel"/"FadeOutPanel"
    platform::Handle<platform::ImageView> fillImage;   // the picture, filled horizontally
    platform::Handle<platform::Button> overlayButton;  // disabled while loading
    platform::Handle<platform::Button> closeEKGButton; // hidden while loading
    platform::Handle<platform::Label> loadingImageText;
    // The largest size the picture is shown at (canvas units); it keeps its proportions.
    platform::Vec2 pictureArea{1060, 540};
    // The bundle to read; empty: "leads" in the data folder (platform::BuiltDataPath).
    std::filesystem::path bundleFile;
    platform::Color onColor{0.2f, 0.85f, 0.3f, 1};
    platform::Color offColor{1, 1, 1, 1};

    // --- state ---
    bool loadingImage = false; // a reveal is running
    platform::ImageBundlePtr bundle() const { return m_bundle; }
    // The bundle is read (or failed to be).
    bool bundleLoaded() const { return m_bundleLoad && m_bundleLoad->isDone(); }

    void OnCreate() override;
    void OnStart() override;

    // The controller app's switch: indicator green and the current print-out loaded (on), or
    // white (off; an open window stays open).
    void SetEKGDisplay(bool isActive);
    // Indicator green and the window shown, without loading.
    void ToggleEKGDisplay();
    // Window hidden, indicator white (the close key; the overlay once the picture is complete).
    void CloseEKGDisplay();
    // The print-out to load; while the view is switched on, a different name is loaded at once
    // (the controller's switch may come before the patient's state that names the print-out).
    void SetEKGPrintOutName(const std::string& name);
    // The reveal time in seconds; a negative or non-finite time is refused (logged).
    void SetLoadTime(float time);
    // Shows the error panel (small and transparent, growing in) unless it is already shown.
    void FadeInEcgErrPanel();
    // Fades the error panel out; indicator white.
    void FadeOutEcgPanel();
    void SetDefaultLightColor();
    // Starts reading the bundle (at the next frame); loads wait for it.
    void LoadEkgTexturesBundle();

private:
    void Load();
    platform::Routine LoadEKGTexture(std::string name);
    platform::Routine LoadFillImage(std::string name);
    platform::Routine BlinkingText();
    void SetLight(bool on);
    void StopLoading();
    void Log(const char* state, const std::string& name = {}) const;

    bool m_duplicate = false;
    bool m_switchedOn = false; // the controller app's switch
    std::string m_missing;     // the last name the bundle did not hold
    platform::ImageBundlePtr m_bundle;
    std::shared_ptr<platform::AsyncOperation<platform::ImageBundlePtr>> m_bundleLoad;
    platform::RoutineId m_load = 0, m_reveal = 0, m_blink = 0;
};
