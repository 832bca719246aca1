#include "platform/Log.h"
#include "platform/net/NetSettings.h"

#include <gtest/gtest.h>

using namespace platform::net;

TEST(NetSettings, ReadsTheNetTableAndKeepsDefaultsForTheRest) {
    auto s = ParseNetSettings(R"(
[net]
port = 9000
connection_key = "ward-3"
broadcast_addresses = ["10.0.0.255", "192.168.1.255"]
beacon_interval_ms = 500
max_frame_size = 65536
probe_address = "192.0.2.1"
)");
    EXPECT_EQ(s.port, 9000);
    EXPECT_EQ(s.connectionKey, "ward-3");
    EXPECT_EQ(s.broadcastAddresses, (std::vector<std::string>{"10.0.0.255", "192.168.1.255"}));
    EXPECT_EQ(s.beaconIntervalMs, 500u);
    EXPECT_EQ(s.maxFrameSize, 65536u);
    EXPECT_EQ(s.probeAddress, "192.0.2.1");
    NetSettings d;
    EXPECT_EQ(s.discoveryPort, d.discoveryPort);
    EXPECT_EQ(s.timeoutMs, d.timeoutMs);
    EXPECT_EQ(ParseNetSettings("[other]\nx = 1\n").port, d.port);
}

TEST(NetSettings, BadValuesAreRefusedNamingTheKey) {
    struct Case {
        const char* toml;
        const char* message;
    } cases[] = {
        {"[net]\nport = 70000\n", "net.port must be between 0 and 65535"},
        {"[net]\nport = \"7777\"\n", "net.port must be an integer"},
        {"[net]\nbind_address = \"host.local\"\n", "net.bind_address must be a dotted IPv4 address"},
        {"[net]\nbroadcast_addresses = []\n", "net.broadcast_addresses must be a non-empty list"},
        {"[net]\nbroadcast_addresses = [\"10.0.0.255\", 3]\n", "net.broadcast_addresses must hold"},
        {"[net]\ntimeout_ms = -1\n", "net.timeout_ms must be between"},
        {"[net]\nmax_frame_size = 100\n", "net.max_frame_size must be between 512 and"},
        {"[net]\nconnection_key = 5\n", "net.connection_key must be a text"},
        {"net = 3\n", "net must be a table"},
        {"[net\nport = 1\n", "not valid TOML (line 1)"},
    };
    for (const auto& c : cases) {
        try {
            ParseNetSettings(c.toml);
            ADD_FAILURE() << c.toml << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    std::string longKey = "[net]\nconnection_key = \"" + std::string(300, 'k') + "\"\n";
    try {
        ParseNetSettings(longKey);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).find("kkkk"), std::string::npos); // the key is not repeated back
    }
    EXPECT_THROW(LoadNetSettings("/nonexistent/settings.toml"), std::invalid_argument);
}

TEST(NetSettings, UnknownKeysAreLoggedAndIgnored) {
    platform::LogCapture log;
    auto s = ParseNetSettings("[net]\nprot = 1\nport = 2\n");
    EXPECT_EQ(s.port, 2);
    EXPECT_TRUE(log.Contains("Ignored the unknown setting net.prot", platform::LogLevel::Warning));
}
