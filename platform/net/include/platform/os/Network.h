#pragma once
// The device's own IPv4 addresses, from the operating system.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::os {

enum class InterfaceKind { Ethernet, Wireless, Loopback, Other };

struct NetworkInterfaceInfo {
    std::string name;
    InterfaceKind kind = InterfaceKind::Other;
    std::vector<std::string> ipv4; // dotted, in the order the system lists them
};

// Every interface with at least one IPv4 address, in the system's order.
std::vector<NetworkInterfaceInfo> ListInterfaces();

// The address this device would use to reach probeAddress: a datagram socket
// is connected to it (which sends nothing) and its local address read.
// Throws std::runtime_error when there is no route or the probe is not an IPv4 address.
std::string GetLocalIPAddress(const std::string& probeAddress, std::uint16_t probePort = 65530);

// IPv4 unicast addresses of every Ethernet or wireless interface, in the system's order.
std::vector<std::string> GetAllIPs();

} // namespace platform::os
