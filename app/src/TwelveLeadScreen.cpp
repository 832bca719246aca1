/*
 * Adds a 12-lead ECG view to a monitor: a key with a lamp on the key bar, a window with the
 * picture, and a panel for when there is no print-out. EKGDisplay holds the behaviour; the code
 * here builds the nodes, gives it pointers to them and routes taps and the load time to it. Window
 * and error panel both start hidden. The monitor must exist first, since its root, key bar and
 * event log are used.
 */
#include "app/TwelveLeadScreen.h"

#include "app/ScreenParts.h"

#include "ecg/EKGDisplay.h"
#include "monitor/MonitorEventLog.h"
#include "monitor/PanelHandler.h"
#include "net/CustomNetworkManager.h"
#include "platform/Button.h"
#include "platform/FadeGroup.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Node.h"
#include "platform/Operations.h"
#include "platform/Scene.h"

using namespace platform;

namespace app {
namespace {

const Color kWindow = Color::Hex("#151C21");
const Color kWindowBar = Color::Hex("#0E1418");
const Color kErrorRed = Color::Hex("#E0483E");

// A rounded fill that takes the pointer (a panel stops taps from reaching what it covers).
ImageView& Panel(Node& node, Color c, float corner) {
    auto& image = node.AddComponent<ImageView>();
    image.color(c);
    image.cornerRadius = corner;
    return image;
}

} // namespace

void BuildTwelveLead(App& app, const MonitorParts& mon) {
    Scene& scene = app.scene();
    const Vec2 canvas = scene.screen().canvasSize();
    Node& root = *mon.root;
    auto& display = root.CreateChild("TwelveLead").AddComponent<EKGDisplay>();
    // The callbacks below keep this handle instead of a reference, so a tap or a load time that
    // arrives after the display is destroyed does nothing.
    Handle<EKGDisplay> view = &display;

    // The 12-lead key with its indicator, at the end of the key bar.
    const bool portrait = canvas.x < canvas.y;
    const float kh = 50, kw = portrait ? 120 : 150;
    // The key goes at mon.nextKeyX, centred in the bar's height. That position is read but not
    // moved on, so a caller that adds another key must allow for this one's width.
    Button& key = Key(*mon.keyBar, ops::kToggleEKGDisplay,
                      {mon.nextKeyX, (mon.keyBar->rect().height() - kh) / 2, kw, kh}, "12-Lead", [view] {
                          if (view) view->ToggleEKGDisplay();
                      });
    mon.events->WatchKey(ops::kToggleEKGDisplay, &key);
    {
        Node& lamp = Place(key.node(), "Lamp", {8, kh / 2 - 5, 10, 10});
        auto& lampImage = lamp.AddComponent<ImageView>();
        lampImage.cornerRadius = 5;
        // The lamp lies on top of the key; without this it would take the taps meant for the key.
        lampImage.raycastTarget = false;
        display.lightImage = &lampImage;
    }

    // The window over the whole screen, on a dimmed backdrop that closes it when tapped once
    // the picture is complete.
    Node& view12 = Place(root, "EKGImageWindow", {0, 0, canvas.x, canvas.y});
    view12.Hide();
    display.EKGImageWindow = &view12;
    // The backdrop is created before the window, so the window lies above it and the dismiss
    // button gets the taps beside the window.
    Node& backdrop = Place(view12, ops::kDismissEKGDisplay, {0, 0, canvas.x, canvas.y});
    auto& dim = Panel(backdrop, Color::Black().WithAlpha(0.6f), 0);
    auto& dismiss = backdrop.AddComponent<Button>();
    dismiss.targetGraphic = &dim;
    // The three state colours are equal, so the dimming does not change as the button is disabled,
    // highlighted or pressed.
    dismiss.disabledColor = Color::White();
    dismiss.pressedColor = Color::White();
    dismiss.highlightedColor = Color::White();
    // The backdrop sends an operation to the display's node, while the Close key further down
    // calls CloseEKGDisplay directly; the two ways out are separate and are also logged under
    // separate names.
    display.Subscribe(dismiss.OnClick, [view] {
        if (view) view->node().Request(ops::kDismissEKGDisplay);
    });
    mon.events->WatchKey(ops::kDismissEKGDisplay, &dismiss);
    display.overlayButton = &dismiss;

    const Vec2 picture = portrait ? Vec2{760, 387} : Vec2{1060, 540};
    const float barH = 52, pad = 14;
    // The window is sized from the picture outwards: in landscape 1060 + 28 = 1088 wide and 540 +
    // 52 + 28 = 620 high, in portrait 788 by 467. Both picture sizes have nearly the same
    // proportions.
    const float winW = picture.x + 2 * pad, winH = picture.y + barH + 2 * pad;
    Node& window = Place(view12, "Window", {(canvas.x - winW) / 2, (canvas.y - winH) / 2, winW, winH});
    // More than decoration: this fill catches taps inside the window, which would otherwise fall
    // through to the backdrop and count as a dismissal.
    Panel(window, kWindow, 10);
    Node& bar = Place(window, "TitleBar", {0, winH - barH, winW, barH});
    Panel(bar, kWindowBar, 10);
    Text(bar, "Title", {18, 0, 400, barH}, "<b>12-Lead ECG</b>", 22, kNibpWhite, TextAnchor::MiddleLeft);
    display.loadingImageText =
        &Text(bar, "Loading", {260, 0, 200, barH}, "loading", 20, kEcgGreen, TextAnchor::MiddleLeft, true);
    display.loadingImageText->node().Hide();
    Button& close = Key(bar, ops::kCloseEKGDisplay, {winW - 112, 6, 100, barH - 12}, "Close", [view] {
        if (view) view->CloseEKGDisplay();
    });
    mon.events->WatchKey(ops::kCloseEKGDisplay, &close);
    display.closeEKGButton = &close;

    Node& area = Place(window, "PictureArea", {pad, pad, picture.x, picture.y});
    Node& pictureNode = area.CreateChild("Picture");
    // Centre anchors and pivot keep the picture in the middle of its area if its size is changed.
    // The area's full size goes to the display separately, as pictureArea.
    pictureNode.rect().anchorMin = pictureNode.rect().anchorMax = {0.5f, 0.5f};
    pictureNode.rect().pivot = {0.5f, 0.5f};
    pictureNode.rect().sizeDelta = picture;
    auto& image = pictureNode.AddComponent<ImageView>();
    image.raycastTarget = false;
    display.fillImage = &image;
    display.pictureArea = picture;

    // The error panel: no print-out of that name.
    const float errW = 600, errH = 150;
    Node& none = Place(root, "EKGNonePanel", {(canvas.x - errW) / 2, (canvas.y - errH) / 2, errW, errH});
    // The position refers to the pivot, so with the pivot moved to the panel's middle it has to be
    // given again as the canvas centre. The panel then stays centred if it is scaled.
    none.rect().pivot = {0.5f, 0.5f};
    none.rect().anchoredPosition = {canvas.x / 2, canvas.y / 2};
    none.AddComponent<FadeGroup>();
    none.AddComponent<PanelHandler>();
    Panel(none, kErrorRed, 12);
    // Inset by 3 on each side, so the red panel behind shows as a thin border; the smaller corner
    // radius follows the outer curve.
    Node& inner = Place(none, "Inner", {3, 3, errW - 6, errH - 6});
    Panel(inner, kWindow, 10);
    Text(inner, "Title", {20, errH - 56, errW - 46, 36}, "<b>12-Lead ECG unavailable</b>", 24, kErrorRed);
    Text(inner, "Message", {20, 16, errW - 46, 60}, "No 12-lead print-out was found for this patient.", 20, kNibpWhite);
    none.Hide();
    display.ekgNonePanel = &none;

    // The controller's load time reaches the view.
    if (auto* manager = scene.FindOfType<CustomNetworkManager>(true))
        display.Subscribe(manager->OnEKG12LoadTime, [view](float seconds) {
            // Connected only if a network manager was in the scene at build time; one added later
            // is not heard.
            if (view) view->SetLoadTime(seconds);
        });
}

void BuildTwelveLeadScreen(App& app, const Settings& settings) {
    PrepareScreen(app, settings);
    app.scene().Build([&] {
        const MonitorParts mon = BuildMonitor(app, settings, MonitorLayoutFor(settings.portrait));
        // Runs after BuildMonitor and within the same build step, because it adds its nodes to the
        // parts just returned.
        BuildTwelveLead(app, mon);
    });
}

} // namespace app
