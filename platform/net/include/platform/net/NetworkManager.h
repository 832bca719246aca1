#pragma once
// High-level link on ENet: one reliable ordered channel, a host role and a
// client role, one link object per connected device, remote commands (owner
// to host), remote calls (host to every copy) and host-owned synchronised
// variables. Pumped from the main thread by Service(); every callback runs
// inside Service() (or the call that caused it) on the caller's thread.
//
//   NetworkManager net(settings);
//   net.RegisterComponent("NetworkController", {{"isECGEnabled", ArgType::Bool}, ...});
//   net.RegisterCommand("NetworkController", "CmdAddNote", {ArgType::Text, ArgType::Text});
//   net.RegisterRpc("NetworkVitals", "RpcShockDecision", {ArgType::Bool, ArgType::Text},
//                   [](NetworkObject& o, const Args& a) { ... });
//   discovery.onServerDiscovered = [&](const DiscoveredHost& h) { net.StartClient(h.address, h.port); };
//   net.onClientConnect = [&] { discovery.Stop(); };
//   net.onClientDisconnect = [&](RefuseReason) { discovery.Start(); };
//   // every frame: discovery.Poll(); net.Poll();
//   for (auto* o : net.Objects()) o->SendCommand("NetworkController", "CmdAddNote", {...}); // only the own one sends
//
// Both ends register the same catalogue; docs/protocol.md is the wire contract.

#include "platform/net/NetSettings.h"
#include "platform/net/Wire.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// ENet's own tag names, declared here so that users of this header need no ENet headers.
typedef struct _ENetHost ENetHost; // NOLINT(bugprone-reserved-identifier)
typedef struct _ENetPeer ENetPeer; // NOLINT(bugprone-reserved-identifier)

namespace platform::net {

class NetworkManager;

struct SyncVarDecl {
    std::string name;
    ArgType type;
};

// The networked object created for each connected device. The host holds one
// per connection; every client holds a copy of each, and owns exactly one.
class NetworkObject {
public:
    std::uint32_t netId() const { return m_netId; }
    // On a client: this is the device's own object. On the host: always false.
    bool isOwned() const { return m_owned; }
    // On the host: the connection whose object this is (0 on clients).
    std::uint32_t ownerConnection() const { return m_ownerConnection; }
    NetworkManager& manager() const { return *m_manager; }

    // Client only. Sent only from the owned object while connected; otherwise
    // dropped with a warning and false is returned. Arguments must match the
    // registered signature (std::invalid_argument otherwise).
    bool SendCommand(std::string_view component, std::string_view message, Args args);
    // Host only: runs on every client's copy of this object.
    bool SendRpc(std::string_view component, std::string_view message, Args args);

    // Current value of a synchronised variable (the default of its type until
    // the host sets or sends one). std::out_of_range for unknown names.
    const Arg& SyncVar(std::string_view component, std::string_view name) const;
    template <class T> const T& Get(std::string_view component, std::string_view name) const {
        return std::get<T>(SyncVar(component, name));
    }
    // Host only: changes the value and queues a partial update to every client.
    // Returns false (and changes nothing) on a client.
    bool SetSyncVar(std::string_view component, std::string_view name, Arg value);

private:
    friend class NetworkManager;
    NetworkObject(NetworkManager& manager, std::uint32_t netId, bool owned, std::uint32_t ownerConnection);

    NetworkManager* m_manager;
    std::uint32_t m_netId;
    bool m_owned;
    std::uint32_t m_ownerConnection;
    struct ComponentState {
        std::vector<Arg> values;
        std::uint64_t dirty = 0;
    };
    std::unordered_map<std::uint32_t, ComponentState> m_state; // by component id
    // Client: components whose first full update has not arrived yet. The object is
    // announced (onObjectSpawned) once this is empty, so it starts with the host's values.
    std::vector<std::uint32_t> m_awaitingFull;
    bool m_announced = false;
};

class NetworkManager {
public:
    // sender is the connection id of the commanding peer (host side).
    using CommandHandler = std::function<void(NetworkObject& object, const Args& args, std::uint32_t sender)>;
    using RpcHandler = std::function<void(NetworkObject& object, const Args& args)>;

    explicit NetworkManager(NetSettings settings = {});
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    const NetSettings& settings() const { return m_settings; }

    // ---- catalogue, the same on both peers; register before starting ----
    // std::invalid_argument on repeats, hash collisions or more than 64 variables.
    void RegisterComponent(std::string_view component, std::vector<SyncVarDecl> syncVars = {});
    // A command or call without a handler is still checked and then discarded.
    void RegisterCommand(std::string_view component, std::string_view message, std::vector<ArgType> signature,
                         CommandHandler handler = {});
    void RegisterRpc(std::string_view component, std::string_view message, std::vector<ArgType> signature,
                     RpcHandler handler = {});
    void SetCommandHandler(std::string_view component, std::string_view message, CommandHandler handler);
    void SetRpcHandler(std::string_view component, std::string_view message, RpcHandler handler);

    // ---- roles ----
    // Listens on settings().port (0: a free port, see hostPort()). False if
    // already active or the port cannot be bound (logged).
    bool StartHost();
    // Starts connecting to a numeric IPv4 address; port 0 means settings().port.
    // Refused (false) while a client or host is already active, so repeated
    // discovery answers change nothing.
    bool StartClient(const std::string& address, std::uint16_t port = 0);
    // Ends either role; the peers are told. Link objects are removed (with onObjectDespawned).
    void Stop();
    // Pumps the transport: sends queued updates, then handles every event that
    // has arrived, waiting at most timeoutMs for the first.
    void Service(std::uint32_t timeoutMs = 0);
    // The main loop's per-frame hook: handles what has arrived without waiting.
    void Poll() { Service(0); }

    bool isHost() const { return m_role == Role::Host; }
    bool isClient() const { return m_role == Role::Client; }
    // Client: handshake done and link up.
    bool isConnected() const { return m_role == Role::Client && m_clientReady; }
    bool isActive() const { return m_role != Role::None; }
    std::uint16_t hostPort() const { return m_hostPort; }
    std::size_t readyPeerCount() const;

    // Every link object known here, by id order.
    std::vector<NetworkObject*> Objects() const;
    NetworkObject* FindObject(std::uint32_t netId) const;
    // Client: the device's own object, once spawned. Host: nullptr.
    NetworkObject* OwnedObject() const;
    // Host: the object of one connection.
    NetworkObject* ObjectOfConnection(std::uint32_t connection) const;
    // Host: the connection id; client: the id the host gave this connection.
    std::uint32_t connectionId() const { return m_connectionId; }

    // Host: disconnects one peer.
    void DisconnectPeer(std::uint32_t connection, RefuseReason reason = RefuseReason::None);

    // Why the last client link ended (None for a plain disconnect or time-out).
    RefuseReason lastDisconnectReason() const { return m_lastReason; }

    // Sends every queued synchronised-variable change now.
    void FlushSync();

    // ---- events ----
    std::function<void()> onClientConnect; // client: handshake accepted
    // Client: link ended, refused or lost, or the connection attempt failed (then
    // onClientConnect never ran). The role is already None, so StartClient may be called.
    std::function<void(RefuseReason)> onClientDisconnect;
    // Both roles. On a client it runs once the object's first full updates have arrived,
    // so its synchronised variables already hold the host's values.
    std::function<void(NetworkObject&)> onObjectSpawned;
    // Both roles, before the object goes; also for every object when the link ends or
    // Stop() is called. Only objects that onObjectSpawned announced are reported.
    std::function<void(NetworkObject&)> onObjectDespawned;
    std::function<void(std::uint32_t, NetworkObject&)> onPeerConnected; // host: a device passed the handshake
    std::function<void(std::uint32_t)> onPeerDisconnected;              // host
    // Client: a synchronised variable changed (component name, variable index).
    std::function<void(NetworkObject&, const std::string&, std::size_t)> onSyncVarChanged;
    // Every frame as it is queued for sending (once per frame, however many peers get it)
    // or as it arrives, before it is checked. For diagnostics and wire traces; a Hello
    // carries the connection key, which is kept out of logs.
    std::function<void(bool outgoing, std::span<const std::uint8_t> bytes)> onFrameTrace;

private:
    friend class NetworkObject;
    enum class Role { None, Host, Client };
    struct MessageInfo {
        std::string component, message, fullName;
        bool isCommand;
        std::vector<ArgType> signature;
        CommandHandler command;
        RpcHandler rpc;
    };
    struct ComponentInfo {
        std::string name;
        std::vector<SyncVarDecl> vars;
    };
    struct Peer {
        ENetPeer* peer = nullptr;
        std::uint32_t id = 0;
        bool ready = false;
        bool closing = false;
        std::uint64_t connectedAtMs = 0;
        int misbehaviour = 0;
        std::uint32_t objectId = 0;
    };

    void RegisterMessage(std::string_view component, std::string_view message, bool isCommand,
                         std::vector<ArgType> signature, CommandHandler command, RpcHandler rpc);
    const MessageInfo& FindMessage(std::string_view component, std::string_view message, bool isCommand) const;
    const ComponentInfo& FindComponent(std::string_view component) const;
    static void CheckArgs(const MessageInfo& info, const Args& args);
    NetworkObject& CreateObject(std::uint32_t netId, bool owned, std::uint32_t owner);
    void AnnounceIfComplete(NetworkObject& object);
    void DestroyObject(std::uint32_t netId);
    void DestroyAllObjects();

    bool Send(ENetPeer* peer, const Frame& frame);
    void SendToReady(const Frame& frame, std::uint32_t exceptConnection = 0);
    std::vector<Frame> FullSyncFrames(const NetworkObject& object) const;

    void HostReceive(Peer& peer, std::span<const std::uint8_t> data);
    void HostHello(Peer& peer, const HelloFrame& hello);
    void HostPeerGone(std::uint32_t connection);
    void Refuse(Peer& peer, RefuseReason reason, const std::string& text);
    void Misbehaved(Peer& peer, const std::string& what);
    void ClientReceive(std::span<const std::uint8_t> data);
    void ClientMisbehaved(const std::string& what);
    void ApplySync(const SyncFrame& frame);
    void CheckHandshakeDeadlines();
    void TearDown();
    void EndClient(RefuseReason reason);

    NetSettings m_settings;
    std::unordered_map<std::uint32_t, MessageInfo> m_messages;     // by message id
    std::unordered_map<std::uint32_t, ComponentInfo> m_components; // by component id
    std::vector<std::uint32_t> m_componentOrder;

    Role m_role = Role::None;
    ENetHost* m_host = nullptr;
    std::uint16_t m_hostPort = 0;
    std::map<std::uint32_t, std::unique_ptr<NetworkObject>> m_objects;
    std::map<std::uint32_t, Peer> m_peers; // host: by connection id
    std::uint32_t m_nextConnection = 1;
    std::uint32_t m_nextObject = 1;

    // client
    ENetPeer* m_server = nullptr;
    bool m_clientReady = false;
    bool m_clientTransportUp = false;
    bool m_clientEnded = false;
    std::uint64_t m_clientStartMs = 0;
    int m_clientMisbehaviour = 0;
    std::uint32_t m_connectionId = 0;
    RefuseReason m_lastReason = RefuseReason::None;
    RefuseReason m_pendingReason = RefuseReason::None;

    bool m_inService = false;
    bool m_stopRequested = false;
};

} // namespace platform::net
