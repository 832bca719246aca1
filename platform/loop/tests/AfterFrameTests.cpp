// Actions queued for the end of the frame: they run once the scene's step is over, once each,
// in the order queued, and may replace the scene that queued them.

#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Scene.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Queues an action from inside the scene's frame and notes what it saw.
class Queuer : public Component {
public:
    App* app = nullptr;
    std::vector<std::string>* trace = nullptr;
    int frames = 0;

    void OnFrame() override {
        ++frames;
        trace->push_back("frame");
        if (frames != 1) return;
        app->AfterFrame([t = trace] { t->push_back("first"); });
        app->AfterFrame([t = trace, a = app] {
            t->push_back("second");
            // Queued by an action: waits for the next frame.
            a->AfterFrame([t] { t->push_back("next"); });
        });
    }
    void OnLateFrame() override { trace->push_back("late"); }
};

TEST(AfterFrame, RunsAfterTheStepOnceEachInOrder) {
    App app;
    std::vector<std::string> trace;
    app.scene().Build([&] {
        auto& q = app.scene().CreateNode("Queuer").AddComponent<Queuer>();
        q.app = &app;
        q.trace = &trace;
    });
    app.Frame(1.0 / 60);
    EXPECT_EQ(trace, (std::vector<std::string>{"frame", "late", "first", "second"}));
    EXPECT_EQ(app.pendingAfterFrame(), 1u);
    trace.clear();
    app.Frame(1.0 / 60);
    EXPECT_EQ(trace, (std::vector<std::string>{"frame", "late", "next"}));
    trace.clear();
    app.Frame(1.0 / 60);
    EXPECT_EQ(trace, (std::vector<std::string>{"frame", "late"}));
    EXPECT_EQ(app.pendingAfterFrame(), 0u);
}

TEST(AfterFrame, AnActionMayClearTheSceneThatQueuedItAndAFailureIsLogged) {
    App app;
    std::vector<std::string> trace;
    Node* node = nullptr;
    app.scene().Build([&] {
        node = &app.scene().CreateNode("Queuer");
        auto& q = node->AddComponent<Queuer>();
        q.app = &app;
        q.trace = &trace;
    });
    app.AfterFrame([] { throw std::runtime_error("broken"); });
    app.AfterFrame([&] {
        app.scene().Clear();
        app.scene().Build([&] { app.scene().CreateNode("Rebuilt"); });
    });
    LogCapture log;
    app.Frame(1.0 / 60);
    EXPECT_TRUE(log.Contains("broken", LogLevel::Error));
    EXPECT_EQ(app.scene().FindByName("Queuer"), nullptr);
    EXPECT_NE(app.scene().FindByName("Rebuilt"), nullptr);
    // The actions queued after the clearing one still ran, and the one they queued runs next
    // time, with the queuer gone.
    EXPECT_EQ(trace, (std::vector<std::string>{"frame", "late", "first", "second"}));
    app.Frame(1.0 / 60);
    EXPECT_EQ(trace, (std::vector<std::string>{"frame", "late", "first", "second", "next"}));
    EXPECT_EQ(app.pendingAfterFrame(), 0u);
}

} // namespace
