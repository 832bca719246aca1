#pragma once
// LAN discovery over UDP datagrams, in two forms:
//  - ask and answer: a searching client sends a request to the broadcast
//    address(es) of the settings; every host of the same installation answers
//    with its transport port, and the client learns the host's address from
//    the answer's source;
//  - beacon (the older path): the host announces itself periodically and a
//    listener acts on the sender of a beacon.
// Datagrams carry the protocol version and the connection key; others are
// logged and ignored. All sockets are non-blocking; Poll() from the main loop.

#include "platform/net/NetSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace platform::net {

enum class DiscoveryKind : std::uint8_t { Request = 0x01, Answer = 0x02, Beacon = 0x03 };

struct DiscoveryDatagram {
    DiscoveryKind kind = DiscoveryKind::Request;
    std::uint16_t version = 0;
    std::uint32_t nonce = 0;
    std::uint16_t port = 0; // the host's transport port (answers and beacons)
    std::string key;
};

inline constexpr std::size_t MAX_DISCOVERY_DATAGRAM = 512;

std::vector<std::uint8_t> EncodeDiscovery(const DiscoveryDatagram& datagram);
// Throws DecodeError on anything malformed (wrong magic, unknown kind, bad
// lengths, trailing bytes, more than MAX_DISCOVERY_DATAGRAM bytes).
DiscoveryDatagram DecodeDiscovery(std::span<const std::uint8_t> data);

// A host found by discovery or by its beacon.
struct DiscoveredHost {
    std::string address; // dotted IPv4, the datagram's source
    std::uint16_t port = 0;
    std::string uri() const { return "enet://" + address + ":" + std::to_string(port); }
};

class UdpSocket; // private

// Client role: asks until stopped.
class DiscoveryClient {
public:
    explicit DiscoveryClient(NetSettings settings);
    ~DiscoveryClient();
    DiscoveryClient(const DiscoveryClient&) = delete;
    DiscoveryClient& operator=(const DiscoveryClient&) = delete;

    // False (logged) if the socket cannot be opened. Starting again restarts.
    bool Start();
    void Stop();
    bool isRunning() const;
    // Sends a request when one is due, then reports every valid answer.
    void Poll();

    // Every valid answer, in arrival order; the receiver decides which to join.
    std::function<void(const DiscoveredHost&)> onServerDiscovered;

private:
    NetSettings m_settings;
    std::unique_ptr<UdpSocket> m_socket;
    std::set<std::string> m_warned;
    std::uint32_t m_nonce = 0;
    std::uint64_t m_nextRequestMs = 0;
};

// Host role: answers requests with the transport port.
class DiscoveryResponder {
public:
    explicit DiscoveryResponder(NetSettings settings);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Listens on settings.bindAddress:settings.discoveryPort (0: a free port, see boundPort()).
    bool Start(std::uint16_t transportPort);
    void Stop();
    bool isRunning() const;
    std::uint16_t boundPort() const { return m_boundPort; }
    void Poll();

private:
    NetSettings m_settings;
    std::unique_ptr<UdpSocket> m_socket;
    std::set<std::string> m_warned;
    std::uint16_t m_transportPort = 0;
    std::uint16_t m_boundPort = 0;
};

// Host role of the older path: a beacon every beaconIntervalMs to every broadcast address.
class BeaconSender {
public:
    explicit BeaconSender(NetSettings settings);
    ~BeaconSender();
    BeaconSender(const BeaconSender&) = delete;
    BeaconSender& operator=(const BeaconSender&) = delete;

    bool Start(std::uint16_t transportPort);
    void Stop();
    bool isRunning() const;
    void Poll();

private:
    NetSettings m_settings;
    std::unique_ptr<UdpSocket> m_socket;
    std::set<std::string> m_warned;
    std::uint16_t m_transportPort = 0;
    std::uint64_t m_nextBeaconMs = 0;
};

// Listener of the older path: reports the sender of every valid beacon.
class BeaconListener {
public:
    explicit BeaconListener(NetSettings settings);
    ~BeaconListener();
    BeaconListener(const BeaconListener&) = delete;
    BeaconListener& operator=(const BeaconListener&) = delete;

    // Listens on settings.bindAddress:settings.beaconPort (0: a free port, see boundPort()).
    bool Start();
    void Stop();
    bool isRunning() const;
    std::uint16_t boundPort() const { return m_boundPort; }
    void Poll();

    std::function<void(const DiscoveredHost&)> onReceivedBroadcast;

private:
    NetSettings m_settings;
    std::unique_ptr<UdpSocket> m_socket;
    std::set<std::string> m_warned;
    std::uint16_t m_boundPort = 0;
};

} // namespace platform::net
