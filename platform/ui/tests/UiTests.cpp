/*
 * Builds small scenes in code, drives them with Step or with made-up pointer and key events, and
 * checks component state, event counts or pixels read back from an off-screen render. The tests
 * that draw mostly use a 1280 x 800 image, one pixel per canvas unit, and sample it through At,
 * which turns the canvas's upward y into a pixel row. Each test makes its own Scene, ButtonRig or
 * App, so nothing carries over between tests. Where layout or scrolling moves nodes, a Step has to
 * run before positions are read or hit-tested.
 */
#include "platform/App.h"
#include "platform/Button.h"
#include "platform/FadeGroup.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/LineStrip.h"
#include "platform/Log.h"
#include "platform/Polyline.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/UiInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <utility>

using namespace platform;

namespace {
// Canvas point (y up) to the pixel row of a 1280 x 800 render.
Renderer::Pixel At(const Renderer& r, float x, float y) {
    // Canvas (150, 150) reads column 150, row 650. The height 800 is fixed here, so a test that
    // renders at another size has to call PixelAt itself.
    return r.PixelAt(static_cast<int>(x), static_cast<int>(800 - y));
}
// The low green and blue limits matter as much as the high red one: white also has full red and
// must not pass.
bool IsRed(Renderer::Pixel p) {
    return p.r > 200 && p.g < 40 && p.b < 40;
}
// Stands for "nothing was drawn here", since the tests expect the background to come out black.
bool IsBlack(Renderer::Pixel p) {
    return p.r < 10 && p.g < 10 && p.b < 10;
}
} // namespace

// ---------------------------------------------------------------- polyline

TEST(Polyline, FillBetweenRules) {
    struct Case {
        int index, previous;
        bool changes;
    };
    // 10 points; the rule moves points strictly between previous and index only when
    // previous is in 0..count-2, index in the line, and the sweep did not wrap to 0.
    const Case cases[] = {
        {6, 2, true},   {2, 6, true},  {9, 0, true},   {1, 0, false}, // neighbours: nothing between
        {6, -1, false}, {6, 9, false}, {10, 2, false}, {-1, 2, false}, {0, 5, false}, {0, 0, false},
    };
    // Every case starts from a fresh line, because FillBetween changes points in place and would
    // spoil the next case.
    for (const Case& c : cases) {
        Scene scene;
        auto& line = scene.CreateNode("line").AddComponent<Polyline>();
        line.positionCount(10);
        // Each point gets its own y, from 100 to 109, so a point that was wrongly moved or left
        // alone shows up in the comparison.
        for (int k = 0; k < 10; ++k) line.SetPoint(k, {k * 10.0f, 100.0f + k});
        const auto before = line.points();
        line.SetY(c.previous, 0); // ignored when outside
        line.SetY(c.index, 80);
        // Taken after both ends are set and before the fill, so any difference from it is the work
        // of FillBetween alone.
        const auto endpoints = line.points();
        line.FillBetween(c.index, c.previous);
        SCOPED_TRACE("index " + std::to_string(c.index) + " previous " + std::to_string(c.previous));
        if (!c.changes) {
            EXPECT_EQ(line.points(), endpoints);
            continue;
        }
        // The sweep may run either way, so the untouched range is found from the smaller and
        // larger index rather than from previous and index.
        const int lo = std::min(c.index, c.previous), hi = std::max(c.index, c.previous);
        const Vec2 a = line.GetPoint(c.previous), b = line.GetPoint(c.index);
        for (int k = 0; k < 10; ++k) {
            if (k <= lo || k >= hi) {
                EXPECT_EQ(line.GetPoint(k), endpoints[k]) << k;
                continue;
            }
            // t runs from previous to index in both directions. With index 6 and previous 2, point
            // 3 has t = 1/4, so y is 0 + 80 / 4 = 20; with index 2 and previous 6, point 5 has t =
            // (-1) / (-4) = 1/4 and the same y.
            const float t = static_cast<float>(k - c.previous) / static_cast<float>(c.index - c.previous);
            EXPECT_NEAR(line.GetX(k), a.x + (b.x - a.x) * t, 1e-4) << k;
            EXPECT_NEAR(line.GetY(k), a.y + (b.y - a.y) * t, 1e-4) << k;
        }
    }
}

// Writes and reads differ outside the line: setters ignore a bad index, while getters throw.
TEST(Polyline, PointAccessOutsideTheLine) {
    Scene scene;
    auto& line = scene.CreateNode("line").AddComponent<Polyline>();
    line.positionCount(3);
    line.SetY(3, 5);
    line.SetX(-1, 5);
    line.SetPoint(7, {1, 1});
    // The writes to indices 3, -1 and 7 left no mark, and points made by positionCount start at
    // (0, 0).
    EXPECT_EQ(line.points(), (std::vector<Vec2>(3, Vec2{0, 0})));
    EXPECT_THROW(line.GetY(3), std::out_of_range);
    EXPECT_THROW(line.GetY(-1), std::out_of_range);
    line.positionCount(5); // growing keeps the old points usable at once
    EXPECT_EQ(line.GetY(4), 0);
    // A negative count is taken as zero and empties the line.
    line.positionCount(-2);
    EXPECT_EQ(line.positionCount(), 0);
}

// ---------------------------------------------------------------- rendered pixels

TEST(Rendering, FillAmountShowsOnlyTheFilledPart) {
    // One fill direction with a point that must be painted and one that must not.
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        Vec2 filled, empty; // canvas points inside the 200 x 100 image at (100, 100)
    };
    const Case cases[] = {
        {FillMethod::Horizontal, 0, 0.5f, {150, 150}, {250, 150}},
        {FillMethod::Horizontal, 1, 0.5f, {250, 150}, {150, 150}},
        {FillMethod::Vertical, 0, 0.5f, {200, 120}, {200, 180}},
        {FillMethod::Vertical, 1, 0.5f, {200, 180}, {200, 120}},
        // A quarter clockwise from the bottom edge: the lower-left quadrant.
        {FillMethod::Radial360, 0, 0.25f, {140, 110}, {260, 190}},
        {FillMethod::Radial360, 0, 0.0f, {0, 0}, {150, 150}},
    };
    for (const Case& c : cases) {
        Scene scene;
        Node& n = scene.CreateNode("img");
        // The image covers x 100 to 300 and y 100 to 200 around the centre (200, 150). At amount
        // 0.5 the horizontal split is x = 200 and the vertical one y = 150, so the sample points
        // lie well away from the edge.
        n.rect().SetBottomLeft(100, 100, 200, 100);
        auto& img = n.AddComponent<ImageView>();
        img.color(Color::Red());
        img.type = ImageType::Filled;
        img.fillMethod = c.method;
        img.fillOrigin = c.origin;
        img.fillAmount(c.amount);
        Renderer r(1280, 800);
        r.Render(scene);
        // The last digit of the trace is the origin and the digits before it are the method's
        // value. The two radial cases share one trace.
        SCOPED_TRACE(static_cast<int>(c.method) * 10 + c.origin);
        // With amount 0 there is no painted part to sample, so just the empty point is checked.
        if (c.amount > 0) {
            EXPECT_TRUE(IsRed(At(r, c.filled.x, c.filled.y)));
        }
        EXPECT_TRUE(IsBlack(At(r, c.empty.x, c.empty.y)));
    }
}

// Alpha comes from two places, the group above a node and the node's own colour, and the two
// factors are multiplied.
TEST(Rendering, FadeGroupAndColourAlphaMultiplyAndHiddenNodesAreNotDrawn) {
    Scene scene;
    Node& panel = scene.CreateNode("panel");
    panel.rect().SetBottomLeft(0, 0, 1280, 800);
    auto& group = panel.AddComponent<FadeGroup>();
    group.alpha(0.5f);
    Node& a = panel.CreateChild("a");
    a.rect().SetBottomLeft(100, 100, 100, 100);
    a.AddComponent<ImageView>().color(Color::White());
    Node& b = panel.CreateChild("b");
    b.rect().SetBottomLeft(300, 100, 100, 100);
    b.AddComponent<ImageView>().color(Color(1, 1, 1, 0.5f));
    Node& c = scene.CreateNode("c");
    c.rect().SetBottomLeft(500, 100, 100, 100);
    c.AddComponent<ImageView>().color(Color::White());
    c.Hide();
    Renderer r(1280, 800);
    r.Render(scene);
    // White at half alpha over black gives 255 x 0.5, about 128. The second image has alpha 0.5 of
    // its own as well, so it gives 255 x 0.25, about 64.
    EXPECT_NEAR(At(r, 150, 150).g, 128, 2);
    EXPECT_NEAR(At(r, 350, 150).g, 64, 2);
    EXPECT_TRUE(IsBlack(At(r, 550, 150)));
    // The same renderer draws again, so a black result also shows that the earlier frame does not
    // remain in the image.
    group.alpha(0);
    r.Render(scene);
    EXPECT_TRUE(IsBlack(At(r, 150, 150)));
}

// Local positions are measured from the parent's pivot; a marker put under another parent at a
// node's canvas position is drawn right over it.
TEST(Rendering, LocalAndCanvasPositionsPlaceNodesWhateverTheirAnchors) {
    Scene scene;
    Node& strip = scene.CreateNode("strip");
    strip.rect().SetBottomLeft(100, 50, 400, 200);
    // Different factors for x and y make a mix-up of the two axes visible.
    strip.rect().scale = {2, 0.5f};
    Node& bar = strip.CreateChild("bar");
    bar.rect().anchoredPosition = {30, 10};
    // Pivot at (100, 50); the bar's anchor reference is the strip's centre (200, 100) in its
    // frame, so the bar sits at (100 + 2 * 230, 50 + 0.5 * 110).
    EXPECT_NEAR(bar.rect().canvasPosition().x, 560, 1e-3);
    EXPECT_NEAR(bar.rect().canvasPosition().y, 105, 1e-3);
    // The local position is measured from the strip's pivot, whatever the bar's anchors.
    EXPECT_EQ(bar.rect().localPosition(), (Vec2{230, 110}));
    // The anchor reference moves to the strip's lower right corner, (400, 0) in its frame. Setting
    // the local position to (30, 10) must make up for that, so the bar lands at 100 + 2 x 30 = 160
    // and 50 + 0.5 x 10 = 55.
    bar.rect().anchorMin = bar.rect().anchorMax = {1, 0};
    bar.rect().localPosition({30, 10});
    EXPECT_NEAR(bar.rect().canvasPosition().x, 160, 1e-3);
    EXPECT_NEAR(bar.rect().canvasPosition().y, 55, 1e-3);
    // Puts the bar back at canvas (560, 105), the point the marker is sent to below.
    bar.rect().localPosition({230, 110});

    Node& root = scene.CreateNode("markers");
    // This parent has its own offset and scale, so the canvas position setter has to undo a
    // transform quite unlike the strip's.
    root.rect().Stretch(20, 30, 0, 0);
    root.rect().scale = {0.5f, 0.5f};
    Node& marker = root.CreateChild("marker");
    // At the parent's scale of 0.5 the marker is 4 canvas units high, so it cannot reach from y
    // 105 to the second sample at y 112.
    marker.rect().sizeDelta = {8, 8};
    marker.AddComponent<ImageView>().color({1, 0, 0, 1});
    marker.rect().canvasPosition(bar.rect().canvasPosition());
    EXPECT_NEAR(marker.rect().canvasPosition().x, 560, 1e-3);
    EXPECT_NEAR(marker.rect().canvasPosition().y, 105, 1e-3);
    scene.Step(0.02);
    Renderer r(1280, 800);
    r.Render(scene);
    EXPECT_TRUE(IsRed(At(r, 560, 105)));
    EXPECT_FALSE(IsRed(At(r, 560, 112)));
}

// Hit tests and contacts place nodes with the runtime's own transform; it must agree with
// the matrices the renderer builds with Cairo to the last bit, inverse included.
TEST(Rendering, CanvasTransformAgreesWithCairoExactly) {
    Scene scene;
    Node& a = scene.CreateNode("a");
    // Most of these numbers have no exact binary form, so doing the same sums in another order
    // would round differently and fail the exact comparisons.
    a.rect().SetBottomLeft(13.3f, 7.1f, 401.7f, 203.9f);
    a.rect().scale = {0.3f, 1.7f};
    Node& b = a.CreateChild("b");
    b.rect().anchorMin = {0.25f, 0.1f};
    b.rect().anchorMax = {0.9f, 0.7f};
    b.rect().pivot = {0.33f, 0.8f};
    b.rect().anchoredPosition = {-11.9f, 3.7f};
    b.rect().scale = {1.0f / 3, 2.9f};
    Node& c = b.CreateChild("c");
    c.rect().anchoredPosition = {0.1f, -0.7f};
    // The negative x scale adds a mirrored node to the chain.
    c.rect().scale = {-1.25f, 0.6f};
    const auto apply = [](cairo_matrix_t& m, const Node& n) { // as the renderer places a node
        const Vec2 ref = n.rect().anchorReference();
        // Cairo applies the newest step to a point first, so translating and then scaling means a
        // local point is scaled, then moved, then handed to the parent's transform.
        cairo_matrix_translate(&m, ref.x + n.rect().anchoredPosition.x, ref.y + n.rect().anchoredPosition.y);
        cairo_matrix_scale(&m, n.rect().scale.x, n.rect().scale.y);
    };
    // Keeps growing through the loop, which must therefore go from parent to child. LocalToCanvas
    // works out the whole chain for a node in one call.
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    for (const Node* n : {&a, &b, &c}) {
        apply(m, *n);
        Affine t = LocalToCanvas(*n);
        // EXPECT_EQ on doubles allows no rounding difference. The xy and yx terms are left out
        // because translating and scaling alone keep them at zero.
        EXPECT_EQ(t.xx, m.xx);
        EXPECT_EQ(t.yy, m.yy);
        EXPECT_EQ(t.x0, m.x0);
        EXPECT_EQ(t.y0, m.y0);
        // Two copies of one point, since Apply and the cairo call both overwrite their arguments.
        double px = 17.25, py = -3.5, qx = px, qy = py;
        t.Apply(px, py);
        cairo_matrix_transform_point(&m, &qx, &qy);
        EXPECT_EQ(px, qx);
        EXPECT_EQ(py, qy);
        // A copy is inverted because m is still needed as the parent transform of the next node. t
        // is built anew each time round, so it can be inverted in place.
        cairo_matrix_t inv = m;
        ASSERT_EQ(cairo_matrix_invert(&inv), CAIRO_STATUS_SUCCESS);
        ASSERT_TRUE(t.Invert());
        EXPECT_EQ(t.xx, inv.xx);
        EXPECT_EQ(t.yy, inv.yy);
        EXPECT_EQ(t.x0, inv.x0);
        EXPECT_EQ(t.y0, inv.y0);
    }
    // A sheared one takes the general inverse, also the same; a flat one has none.
    Affine s{0.7, -0.2, 0.45, 1.3, 9.5, -4.25};
    cairo_matrix_t cs;
    // Cairo wants the order xx, yx, xy, yy, x0, y0. The values are copied before s.Invert
    // overwrites them.
    cairo_matrix_init(&cs, s.xx, s.yx, s.xy, s.yy, s.x0, s.y0);
    ASSERT_EQ(cairo_matrix_invert(&cs), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(s.Invert());
    for (auto [got, want] :
         {std::pair{s.xx, cs.xx}, {s.yx, cs.yx}, {s.xy, cs.xy}, {s.yy, cs.yy}, {s.x0, cs.x0}, {s.y0, cs.y0}})
        EXPECT_EQ(got, want);
    // The determinant is 1 x 4 - 2 x 2 = 0, so no inverse exists and Invert must report that by
    // returning false.
    Affine flat{1, 2, 2, 4, 0, 0};
    EXPECT_FALSE(flat.Invert());
    EXPECT_EQ(flat.xy, 2); // left as it was
}

TEST(Rendering, CanvasScalesToTheImageAndLayoutFollowsAnchors) {
    Scene scene;
    Node& bar = scene.CreateNode("bar");
    bar.rect().Stretch(0, 700, 0, 0); // the top 100 units, full width
    bar.AddComponent<ImageView>().color(Color::Red());
    Node& child = bar.CreateChild("child");
    // Anchors and pivot all sit at the lower right corner, so the child extends left and up from
    // there: canvas x 1230 to 1280 and y 700 to 750, or columns 615 to 640 and rows 25 to 50 in
    // the half-size image.
    child.rect().anchorMin = child.rect().anchorMax = {1, 0};
    child.rect().pivot = {1, 0};
    child.rect().sizeDelta = {50, 50};
    child.AddComponent<ImageView>().color(Color::White());
    // Read before any Step or Render, so the stretched width must be known by then.
    EXPECT_FLOAT_EQ(bar.rect().width(), 1280);
    Renderer r(640, 400); // half size: one pixel per two canvas units
    r.Render(scene);
    EXPECT_TRUE(IsRed(r.PixelAt(10, 10)));
    // Row 60 is canvas y 680, below the bar's lower edge at 700.
    EXPECT_TRUE(IsBlack(r.PixelAt(10, 60)));
    EXPECT_EQ(r.PixelAt(630, 45).r, 255); // bottom-right corner of the bar: the white child
    EXPECT_EQ(r.PixelAt(630, 45).g, 255);
    EXPECT_TRUE(IsRed(r.PixelAt(600, 45)));
    // The way back from pixels needs the canvas size: the middle of a 640 x 400 image is the
    // middle of the 1280 x 800 canvas.
    const Vec2 back = r.PixelToCanvas({320, 200}, {1280, 800});
    EXPECT_NEAR(back.x, 640, 1e-3);
    EXPECT_NEAR(back.y, 400, 1e-3);
}

TEST(Rendering, LinesAndLabelsDrawWhereTheyShould) {
    Scene scene;
    Node& n = scene.CreateNode("trace");
    n.rect().SetBottomLeft(100, 400, 500, 200);
    auto& line = n.AddComponent<Polyline>();
    line.color(Color::Green());
    line.lineThickness = 4;
    line.positionCount(2);
    // Points are relative to the node, so this line runs at canvas y 400 + 100 = 500 from x 100 to
    // 600.
    line.SetPoint(0, {0, 100});
    line.SetPoint(1, {500, 100});
    Node& t = scene.CreateNode("text");
    t.rect().SetBottomLeft(700, 100, 400, 100);
    auto& label = t.AddComponent<Label>();
    label.text("<b>HR</b> 80");
    label.fontSize(60);
    label.color(Color::White());
    Renderer r(1280, 800);
    r.Render(scene);
    EXPECT_GT(At(r, 300, 500).g, 200); // on the line
    EXPECT_TRUE(IsBlack(At(r, 300, 520)));
    // Glyph shapes depend on the font installed, so the test counts bright samples instead of
    // checking fixed pixels. Every second pixel of the 400 x 100 box gives 10000 samples, and more
    // than 50 must be lit.
    int lit = 0;
    for (int x = 700; x < 1100; x += 2)
        for (int y = 100; y < 200; y += 2) lit += At(r, x, y).r > 128;
    EXPECT_GT(lit, 50);
    EXPECT_GT(label.preferredSize().x, 60);
}

// ---------------------------------------------------------------- rich text

TEST(RichText, MarkupFromTagsEscapesTextAndClosesUnbalancedTags) {
    // Expected results are Pango markup. A closing tag with nothing open, an unknown tag and an
    // unknown colour are shown as text. Overlapping tags are nested properly by closing the inner
    // one early and opening it again. Pango counts sizes in 1024ths of a point, so 30 becomes 30 x
    // 1024 = 30720.
    const std::pair<const char*, const char*> cases[] = {
        {"<b>x</b> & y", "<b>x</b> &amp; y"},
        {"a<c", "a&lt;c"},
        {"<i>it", "<i>it</i>"},
        {"</b>x", "&lt;/b&gt;x"},
        {"<b>a<i>b</b>c</i>", "<b>a<i>b</i></b><i>c</i>"},
        {"<color=#FF0000>r</color>", "<span foreground=\"#FF0000\" alpha=\"100%\">r</span>"},
        {"<color=red>r</color>", "<span foreground=\"#FF0000\" alpha=\"100%\">r</span>"},
        {"<color=nonsense>r</color>", "&lt;color=nonsense&gt;r&lt;/color&gt;"},
        {"<size=30>big</size>", "<span size=\"30720\">big</span>"},
        {"<u>x</u>", "&lt;u&gt;x&lt;/u&gt;"},
        {"<noparse><b></noparse>", "&lt;b&gt;"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(Label::ToMarkup(in), out) << in;
}

TEST(RichText, EscapedOutsideTextShowsExactlyAsWritten) {
    // The samples hold a complete tag pair, a closing noparse that tries to end the escape early,
    // loose angle brackets and a colour tag.
    for (const char* outside : {"<b>Bob</b>", "</noparse><i>x", "a < b > c", "<color=red>"}) {
        const std::string markup = Label::ToMarkup("<b>Patient:</b> " + Label::Escape(outside));
        EXPECT_EQ(markup.find("<i>"), std::string::npos) << outside;
        EXPECT_EQ(markup.find("<span"), std::string::npos) << outside;
        // The first and the last closing bold tag are the same one, so the markup has exactly one.
        EXPECT_EQ(markup.rfind("</b>"), markup.find("</b>")) << outside; // only our own bold
    }
    EXPECT_EQ(Label::ToMarkup(Label::Escape("<b>")), "&lt;b&gt;");
}

// ---------------------------------------------------------------- input

namespace {
// The button covers x 100 to 300 and y 100 to 200, and each event has a counter. The handlers
// capture this, so a rig must stay where it was built and not be copied.
struct ButtonRig {
    Scene scene;
    // Declared after scene because it is built from a reference to it, and members are initialised
    // in the order they are declared.
    UiInput input{scene};
    Button* button = nullptr;
    int presses = 0, releases = 0, clicks = 0, holds = 0;
    ButtonRig() {
        Node& n = scene.CreateNode("button");
        n.rect().SetBottomLeft(100, 100, 200, 100);
        n.AddComponent<ImageView>();
        button = &n.AddComponent<Button>();
        button->OnPress.Subscribe([this] { ++presses; });
        button->OnRelease.Subscribe([this] { ++releases; });
        button->OnClick.Subscribe([this] { ++clicks; });
        button->OnHold.Subscribe([this] { ++holds; });
        scene.Step(0.02);
    }
};
} // namespace

TEST(Input, ButtonPressReleaseClickAndHold) {
    ButtonRig rig;
    rig.input.PointerDown({150, 150});
    EXPECT_EQ(rig.presses, 1);
    EXPECT_TRUE(rig.button->isPressed());
    // The pointer has moved 10 units but is still on the button, so this counts as a click.
    rig.input.PointerUp({160, 150});
    EXPECT_EQ(rig.releases, 1);
    EXPECT_EQ(rig.clicks, 1);

    rig.input.PointerDown({150, 150});
    rig.input.PointerUp({500, 500}); // released elsewhere: no click
    EXPECT_EQ(rig.releases, 2);
    EXPECT_EQ(rig.clicks, 1);

    rig.input.PointerDown({50, 50}); // beside the button
    EXPECT_EQ(rig.presses, 2);

    rig.input.PointerDown({150, 150});
    // 30 steps of 0.02 s hold the button for 0.6 s. OnHold fires once in that time, not on each
    // frame, and the release afterwards still gives a click.
    for (int i = 0; i < 30; ++i) rig.scene.Step(0.02);
    EXPECT_EQ(rig.holds, 1);
    EXPECT_GE(rig.button->heldTime(), 0.5f);
    rig.input.PointerUp({150, 150});
    EXPECT_EQ(rig.clicks, 2);
}

TEST(Input, TopMostWinsAndGroupsOrFlagsCanBlockThePress) {
    ButtonRig rig;
    Node& cover = rig.scene.CreateNode("cover");
    cover.rect().SetBottomLeft(100, 100, 100, 100); // over the left half of the button
    cover.AddComponent<ImageView>();
    // Both nodes lie under the point; the one created later is on top and takes the hit.
    EXPECT_EQ(rig.input.HitTest({150, 150}), &cover);
    rig.input.PointerDown({150, 150});
    rig.input.PointerUp({150, 150});
    EXPECT_EQ(rig.presses, 0);
    rig.input.PointerDown({250, 150}); // the uncovered half
    rig.input.PointerUp({250, 150});
    EXPECT_EQ(rig.clicks, 1);

    auto& group = cover.AddComponent<FadeGroup>();
    // With the cover out of the way the same point reaches the button, which brings both presses
    // and clicks to 2.
    group.blocksRaycasts = false; // lets the pointer through
    rig.input.PointerDown({150, 150});
    rig.input.PointerUp({150, 150});
    EXPECT_EQ(rig.clicks, 2);

    auto& own = rig.button->node().AddComponent<FadeGroup>();
    own.interactable = false;
    rig.input.PointerDown({250, 150});
    EXPECT_EQ(rig.presses, 2);
    // The group is switched back on first, so the next press can be refused by nothing but the
    // button's own flag.
    own.interactable = true;
    rig.button->interactable(false);
    rig.input.PointerDown({250, 150});
    EXPECT_EQ(rig.presses, 2);
}

// A click handler that throws is logged; the press still ends and the next click works.
TEST(Input, ThrowingHandlerIsLoggedAndInputGoesOn) {
    LogCapture log;
    ButtonRig rig;
    bool fail = true;
    // Added after the rig's own click counter, so both handlers are on the event when this one
    // throws.
    rig.button->OnClick.Subscribe([&] {
        if (fail) throw std::runtime_error("send failed");
    });
    EXPECT_NO_THROW(rig.input.PointerDown({150, 150}));
    EXPECT_NO_THROW(rig.input.PointerUp({150, 150}));
    // The pressed state is cleared even though a click handler threw during the release.
    EXPECT_FALSE(rig.button->isPressed());
    EXPECT_TRUE(log.Contains("send failed", LogLevel::Error));
    fail = false;
    rig.input.PointerDown({150, 150});
    rig.input.PointerUp({150, 150});
    // The rig's counter saw both clicks, including the one whose other handler threw.
    EXPECT_EQ(rig.clicks, 2);
}

TEST(Input, KeyboardShortcutRunsNamedOperationAndSliderFollowsDrag) {
    ButtonRig rig;
    // A key is tied to a node and an operation by name. KeyDown returns true when the key has a
    // binding, and false for the unbound key below.
    rig.input.BindKey("space", &rig.button->node(), "Click");
    EXPECT_TRUE(rig.input.KeyDown("space"));
    EXPECT_EQ(rig.clicks, 1);
    EXPECT_FALSE(rig.input.KeyDown("x"));

    Node& s = rig.scene.CreateNode("slider");
    s.rect().SetBottomLeft(400, 100, 400, 40);
    auto& slider = s.AddComponent<Slider>();
    slider.minValue(30);
    slider.maxValue(130);
    slider.wholeNumbers(true);
    std::vector<float> seen;
    // Subscribed once the range is set, so the list holds just the values reached by the drag.
    slider.OnValueChanged.Subscribe([&](float v) { seen.push_back(v); });
    rig.input.PointerDown({500, 120});  // a quarter along
    rig.input.PointerMove({700, 120});  // three quarters
    rig.input.PointerMove({2000, 120}); // beyond the end
    rig.input.PointerUp({2000, 120});
    // The slider spans x 400 to 800 for values 30 to 130. At x 500 the value is 30 + 100 x 0.25 =
    // 55, at 700 it is 105, and x 2000 is clamped to the maximum. The release at the same place
    // adds no further value.
    EXPECT_EQ(seen, (std::vector<float>{55, 105, 130}));
    slider.value(64.4f);
    EXPECT_EQ(slider.value(), 64);
}

// A screen's keys go when the screen is replaced; the application's own stay.
TEST(Input, UnbindAllKeysKeepsTheApplicationsKeys) {
    ButtonRig rig;
    int full = 0;
    rig.input.BindKey("space", &rig.button->node(), "Click");
    rig.input.BindAppKey("f11", [&] { ++full; });
    rig.input.UnbindAllKeys();
    EXPECT_FALSE(rig.input.KeyDown("space"));
    EXPECT_TRUE(rig.input.KeyDown("f11"));
    EXPECT_EQ(rig.clicks, 0);
    EXPECT_EQ(full, 1);
}

// Pressing where the handle is drawn leaves the value where it is.
TEST(Input, SliderHandleIsDrawnWhereThePointerPutsIt) {
    // Both ends are included because the handle has least room there, and drawing and pointer
    // mapping are most likely to disagree.
    for (float start : {0.0f, 25.0f, 80.0f, 100.0f}) {
        Scene scene;
        UiInput input{scene};
        Node& s = scene.CreateNode("slider");
        s.rect().SetBottomLeft(400, 100, 400, 40);
        auto& slider = s.AddComponent<Slider>();
        slider.maxValue(100);
        // Track and fill are blue so that the handle alone passes IsRed in the scan below.
        slider.trackColor = slider.fillColor = {0, 0, 1, 1};
        slider.handleColor = {1, 0, 0, 1};
        slider.SetValueWithoutNotify(start);
        scene.Step(0.02);
        Renderer r(1280, 800);
        r.Render(scene);
        int first = -1, last = -1;
        // The scan goes 100 units past the slider on either side, so a handle that overhangs an
        // end would still be measured in full.
        for (int x = 300; x < 900; ++x)
            if (IsRed(At(r, static_cast<float>(x), 120))) {
                if (first < 0) first = x;
                last = x;
            }
        ASSERT_GE(first, 0) << start;
        // Pixels first to last cover first to last + 1 on the canvas, hence the added 1: columns
        // 500 to 519 have their middle at 510.
        input.PointerDown({(first + last + 1) / 2.0f, 120});
        input.PointerUp({(first + last + 1) / 2.0f, 120});
        // One unit of value is 4 canvas units wide here, so the tolerance of 0.5 allows 2 units of
        // error.
        EXPECT_NEAR(slider.value(), start, 0.5f) << start;
    }
}

// ---------------------------------------------------------------- headless app

TEST(Headless, RunsSimulatedTimeAndWritesScreenshots) {
    // The process id keeps test processes running side by side out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("bedside-shots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    App app;
    int frames = 0;
    struct Count : Component {
        int* n;
        explicit Count(int* c) : n(c) {}
        void OnFrame() override { ++*n; }
    };
    app.scene().CreateNode("c").AddComponent<Count>(&frames);
    int polls = 0;
    app.scene().OnPoll.Subscribe([&] { ++polls; });
    HeadlessOptions o;
    o.seconds = 2;
    o.screenshot = dir / "out.png";
    // One numbered picture per simulated second, so a 2 s run writes two of them and then the
    // final one under the plain name.
    o.screenshotEvery = 1;
    o.width = 640;
    o.height = 400;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunHeadless(app, o), 0);
    // One line a file written, in the order written.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "bedside: wrote screenshot " + (dir / "out-0001.png").string() + "\nbedside: wrote screenshot " +
                  (dir / "out-0002.png").string() + "\nbedside: wrote screenshot " + (dir / "out.png").string() + "\n");
    // 2 s of simulated time in 120 frames is 60 frames a second, with one poll for each frame.
    EXPECT_EQ(frames, 120);
    EXPECT_EQ(polls, 120);
    EXPECT_NEAR(app.scene().clock().frameTime(), 2.0, 1e-6);
    EXPECT_TRUE(std::filesystem::exists(dir / "out-0001.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out-0002.png"));
    auto sprite = Sprite::LoadPng(dir / "out.png");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->width(), 640);
    // No folder can be created under /proc, so writing the picture fails and the run must return
    // 1.
    o.screenshot = "/proc/no/such/dir/x.png";
    o.screenshotEvery = 0;
    o.seconds = 0.1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunHeadless(app, o), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // nothing claimed for a file not written
    std::filesystem::remove_all(dir);
}

TEST(Rendering, DenseTraceKeepsItsWidthOnSpikesAndFlatPartsAndHonoursAlpha) {
    Scene scene;
    Node& panel = scene.CreateNode("panel");
    panel.rect().SetBottomLeft(0, 0, 1280, 800);
    auto& group = panel.AddComponent<FadeGroup>();
    Node& n = panel.CreateChild("trace");
    n.rect().SetBottomLeft(100, 100, 400, 300);
    auto& line = n.AddComponent<Polyline>();
    line.color(Color::White());
    line.lineThickness = 3;
    line.positionCount(400); // one point per unit: a sweeping trace
    // A flat line at y 50 with a single point at 250: on the canvas a spike at x 300 rising from y
    // 150 to 350.
    for (int k = 0; k < 400; ++k) line.SetPoint(k, {static_cast<float>(k), k == 200 ? 250.0f : 50.0f});
    Renderer r(1280, 800);
    r.Render(scene);
    EXPECT_EQ(At(r, 150, 150).g, 255); // on the flat part (canvas y 150 = 100 + 50)
    EXPECT_LT(At(r, 150, 154).g, 10);  // above it: the line is 3 units thick
    EXPECT_LT(At(r, 150, 146).g, 10);
    EXPECT_EQ(At(r, 300, 300).g, 255); // up the spike
    EXPECT_GT(At(r, 301, 300).g, 100); // the spike is wider than one pixel
    EXPECT_LT(At(r, 300, 356).g, 10);  // above its tip
    group.alpha(0.5f);
    r.Render(scene);
    // With so many short segments the joins must not be painted twice. Two layers of white at half
    // alpha would read about 191 instead of 128.
    EXPECT_NEAR(At(r, 150, 150).g, 128, 2);
}

TEST(Rendering, MaterialOffsetScrollsTheTraceMaskAndLineStripDrawsInItsNodePlane) {
    Scene scene;
    Node& n = scene.CreateNode("trace");
    n.rect().SetBottomLeft(100, 100, 400, 100);
    auto& line = n.AddComponent<Polyline>();
    line.color(Color::White());
    line.lineThickness = 6;
    line.positionCount(2);
    line.SetPoint(0, {0, 50});
    line.SetPoint(1, {400, 50});
    // Left half of the texture opaque, right half clear.
    auto tex = Sprite::Create(64, 1);
    // Cairo must be flushed before its pixels are written directly, and told afterwards that they
    // changed, or it may go on using old contents.
    cairo_surface_flush(tex->surface());
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tex->surface()));
    for (int i = 0; i < 64; ++i) px[i] = i < 32 ? 0xFFFFFFFF : 0x00000000;
    cairo_surface_mark_dirty(tex->surface());
    line.material = std::make_shared<Material>();
    line.material->mainTexture = tex;
    Renderer r(1280, 800);
    r.Render(scene);
    // x 150 is one eighth along the 400-unit line, in the opaque half of the texture, and x 450 is
    // seven eighths along, in the clear half.
    EXPECT_GT(At(r, 150, 150).g, 200);
    EXPECT_LT(At(r, 450, 150).g, 30);
    // The positions 0.125 and 0.875 become 0.625, which is clear, and 1.375, which wraps round to
    // 0.375 and is opaque. The two samples therefore change places.
    line.material->SetTextureOffset({0.5f, 0}); // the mask moves by half a texture width
    r.Render(scene);
    EXPECT_LT(At(r, 150, 150).g, 30);
    EXPECT_GT(At(r, 450, 150).g, 200);

    Node& strip = scene.CreateNode("strip");
    strip.rect().SetBottomLeft(600, 400, 10, 10);
    strip.rect().scale = {20, 20}; // small local units, as sweep strips use
    auto& ls = strip.AddComponent<LineStrip>();
    ls.color(Color::Red());
    // The width is not multiplied by the node's scale. If it were, the line would be 80 units
    // thick and would cover the sample at y 405.
    ls.width = 4;
    ls.SetPositions({{0, 0, 1}, {10, 0, 1}});
    r.Render(scene);
    EXPECT_TRUE(IsRed(At(r, 650, 400)));
    EXPECT_TRUE(IsRed(At(r, 790, 400)));   // 10 local units x 20 = 200 canvas units long
    EXPECT_TRUE(IsBlack(At(r, 650, 405))); // but only 4 canvas units wide
    EXPECT_THROW(ls.GetPosition(2), std::out_of_range);
}

#include "platform/Layout.h"

TEST(Layout, ScrollViewStacksClipsAndScrollsItsContent) {
    Scene scene;
    UiInput input(scene);
    Node& view = scene.CreateNode("view");
    view.rect().SetBottomLeft(100, 100, 300, 200);
    view.AddComponent<ClipRect>();
    auto& scroll = view.AddComponent<ScrollView>();
    Node& content = view.CreateChild("content");
    auto& layout = content.AddComponent<VerticalLayout>();
    scroll.content = &content;
    std::vector<Button*> rows;
    for (int i = 0; i < 10; ++i) {
        Node& row = content.CreateChild("row" + std::to_string(i));
        row.rect().sizeDelta = {10, 50};
        row.AddComponent<ImageView>().color(Color::Red());
        rows.push_back(&row.AddComponent<Button>());
    }
    // The layout places and sizes the rows during the step, so the sizes below are read after it.
    scene.Step(0.02);
    // Ten rows and the nine gaps between them, with no gap after the last. With a spacing of 8
    // that is 572, which leaves 372 to scroll in a view 200 high.
    EXPECT_FLOAT_EQ(content.rect().height(), 10 * 50 + 9 * layout.spacing);
    // The rows were made 10 wide; the layout stretches them to the view's width.
    EXPECT_FLOAT_EQ(rows[3]->node().rect().width(), 300);
    EXPECT_FLOAT_EQ(scroll.maxOffset(), content.rect().height() - 200);

    // Row 0 fills the top 50 units of the view; row 4 starts 232 down, below the view's bottom.
    EXPECT_EQ(input.HitTest({150, 275}), &rows[0]->node());
    // This point is 250 units below the view's top, where row 4 lies, so without the clip it would
    // hit that row.
    EXPECT_EQ(input.HitTest({150, 50}), nullptr); // under the view: clipped away
    Renderer r(1280, 800);
    r.Render(scene);
    EXPECT_TRUE(IsRed(At(r, 150, 275)));
    EXPECT_TRUE(IsBlack(At(r, 150, 60)));

    EXPECT_TRUE(input.Wheel({150, 200}, -2)); // two steps down the list
    EXPECT_FLOAT_EQ(scroll.offset(), 2 * scroll.wheelStep);
    // An offset past the end is clamped to the largest one.
    scroll.offset(1e6f);
    EXPECT_FLOAT_EQ(scroll.offset(), scroll.maxOffset());
    scene.Step(0.02);
    // y 125 is 175 below the view's top; with the offset of 372 that is 547 down the content,
    // inside row 9, which covers 522 to 572.
    EXPECT_EQ(input.HitTest({150, 125}), &rows[9]->node()); // the last row sits at the bottom

    // Dragging in the gap between rows scrolls; pressing a row presses the row.
    scroll.offset(0);
    scene.Step(0.02);
    EXPECT_EQ(input.HitTest({150, 246}), &view); // 54 units down: between rows 0 and 1
    input.PointerDown({150, 246});
    // Moving the pointer up by 100 raises the offset by 100, so the content follows the pointer.
    input.PointerMove({150, 346});
    input.PointerUp({150, 346});
    EXPECT_FLOAT_EQ(scroll.offset(), 100);
    scene.Step(0.02);
    // 25 below the view's top plus the offset of 100 is 125 down the content, inside row 2, which
    // covers 116 to 166.
    input.PointerDown({150, 275});
    EXPECT_TRUE(rows[2]->isPressed()); // rows 0 and 1 have moved up out of the view
    input.PointerUp({150, 275});
}
