#pragma once
// A device screen linked over loopback to a controller played by a host of our own: link
// settings with any free port and time-outs long enough for a sanitizer build, the host, the
// app, and the loop that steps the device and serves the host in turn.

#include "ecg/EKGManager.h"
#include "net/Catalogue.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/net/NetSettings.h"
#include "platform/net/NetworkManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace apptest {

inline platform::net::NetSettings Loopback(std::string connectionKey) {
    platform::net::NetSettings s;
    s.port = 0;
    s.bindAddress = "127.0.0.1";
    s.broadcastAddresses = {"127.0.0.1"};
    s.connectionKey = std::move(connectionKey);
    s.timeoutMs = 4000;
    s.handshakeTimeoutMs = 4000;
    s.helloTimeoutMs = 4000;
    s.probeAddress = "127.0.0.1";
    return s;
}

// The host is registered with the catalogue but not started: a test adds its command handlers
// first, then calls host.StartHost() and builds its screen.
class LinkedScreen : public ::testing::Test {
protected:
    explicit LinkedScreen(std::string connectionKey, double runLimitSeconds)
        : settings(Loopback(std::move(connectionKey))), host(hostClock, settings), runLimit(runLimitSeconds) {
        EKGManager::ResetState();
        NetCatalogue::RegisterCatalogue(host);
    }
    ~LinkedScreen() override {
        app.scene().Clear();
        host.Stop();
        EKGManager::ResetState();
    }

    // Frames of 20 ms on the device, the host served in between, until done (or runLimit
    // seconds of real time).
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(runLimit);
        while (std::chrono::steady_clock::now() < end) {
            app.scene().Step(0.02);
            host.Service(0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void RunFor(double seconds) {
        for (double t = 0; t < seconds; t += 0.02) {
            app.scene().Step(0.02);
            host.Service(0);
        }
    }
    // The controller's call on the device's link object.
    void Call(const char* component, const char* rpc, platform::net::Args args) {
        auto objects = host.Objects();
        ASSERT_EQ(objects.size(), 1u);
        ASSERT_TRUE(objects.front()->SendRpc(component, rpc, std::move(args))) << rpc;
    }

    platform::net::NetSettings settings;
    platform::Clock hostClock;
    platform::net::NetworkManager host;
    platform::App app;
    double runLimit;
};

} // namespace apptest
