#pragma once
// Link settings for a test's own controller and device on loopback: any free port, discovery
// answered on 127.0.0.1, time-outs long enough for a sanitizer build.

#include "platform/net/NetSettings.h"

#include <string>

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

} // namespace apptest
