#include "platform/net/NetworkManager.h"

#include "platform/Log.h"
#include <algorithm>
#include <bit>
#include <chrono>
#include <enet/enet.h>
#include <fmt/format.h>
#include <stdexcept>

namespace platform::net {
using platform::Log;

namespace {

std::uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// enet_initialize is process-wide; keep it up while any manager lives.
int g_enetUsers = 0;
void EnetAcquire() {
    if (g_enetUsers++ == 0 && enet_initialize() != 0) {
        --g_enetUsers;
        throw std::runtime_error("ENet could not be initialised");
    }
}
void EnetRelease() {
    if (--g_enetUsers == 0) enet_deinitialize();
}

std::string SignatureText(const std::vector<ArgType>& types) {
    std::string out;
    for (auto t : types) {
        if (!out.empty()) out += ", ";
        out += ArgTypeName(t);
    }
    return "(" + out + ")";
}

std::string SignatureText(const Args& args) {
    std::vector<ArgType> types;
    for (const auto& a : args) types.push_back(TypeOf(a));
    return SignatureText(types);
}

std::string AddressText(const ENetAddress& address) {
    char buf[64] = {};
    enet_address_get_host_ip(&address, buf, sizeof buf);
    return fmt::format("{}:{}", buf, address.port);
}

// ENet's per-peer user slot holds our connection id, not a pointer.
std::uint32_t PeerConnection(ENetPeer* peer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(peer->data));
}
void SetPeerConnection(ENetPeer* peer, std::uint32_t id) {
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); // NOLINT(performance-no-int-to-ptr)
}

} // namespace

// ---------------- NetworkObject ----------------

NetworkObject::NetworkObject(NetworkManager& manager, std::uint32_t netId, bool owned, std::uint32_t ownerConnection)
    : m_manager(&manager), m_netId(netId), m_owned(owned), m_ownerConnection(ownerConnection) {}

bool NetworkObject::SendCommand(std::string_view component, std::string_view message, Args args) {
    const auto& info = m_manager->FindMessage(component, message, true);
    NetworkManager::CheckArgs(info, args);
    if (!m_manager->isClient()) {
        Log::Warning("Command {} was not sent: this device is not a client.", info.fullName);
        return false;
    }
    if (!m_owned) {
        Log::Warning("Command {} was not sent: link object {} is not owned by this device.", info.fullName, m_netId);
        return false;
    }
    if (!m_manager->isConnected()) {
        Log::Warning("Command {} was not sent: not connected.", info.fullName);
        return false;
    }
    MessageFrame frame{true, m_netId, MessageId(component, message), std::move(args)};
    return m_manager->Send(m_manager->m_server, frame);
}

bool NetworkObject::SendRpc(std::string_view component, std::string_view message, Args args) {
    const auto& info = m_manager->FindMessage(component, message, false);
    NetworkManager::CheckArgs(info, args);
    if (!m_manager->isHost()) {
        Log::Warning("Remote call {} was not sent: only the host sends remote calls.", info.fullName);
        return false;
    }
    // Queued variable changes go first, so clients see the host's actions in the order they happened.
    m_manager->FlushSync();
    m_manager->SendToReady(MessageFrame{false, m_netId, MessageId(component, message), std::move(args)});
    return true;
}

const Arg& NetworkObject::SyncVar(std::string_view component, std::string_view name) const {
    const auto& info = m_manager->FindComponent(component);
    for (std::size_t i = 0; i < info.vars.size(); ++i)
        if (info.vars[i].name == name) return m_state.at(ComponentId(component)).values[i];
    throw std::out_of_range(fmt::format("no synchronised variable {}.{}", component, name));
}

bool NetworkObject::SetSyncVar(std::string_view component, std::string_view name, Arg value) {
    const auto& info = m_manager->FindComponent(component);
    for (std::size_t i = 0; i < info.vars.size(); ++i) {
        if (info.vars[i].name != name) continue;
        if (TypeOf(value) != info.vars[i].type)
            throw std::invalid_argument(fmt::format("{}.{} is {}, not {}", component, name,
                                                    ArgTypeName(info.vars[i].type), ArgTypeName(TypeOf(value))));
        if (!m_manager->isHost()) {
            Log::Warning("Synchronised variable {}.{} was not changed: only the host writes it.", component, name);
            return false;
        }
        auto& state = m_state.at(ComponentId(component));
        if (state.values[i] != value) {
            state.values[i] = std::move(value);
            state.dirty |= std::uint64_t{1} << i;
        }
        return true;
    }
    throw std::out_of_range(fmt::format("no synchronised variable {}.{}", component, name));
}

// ---------------- NetworkManager: catalogue ----------------

NetworkManager::NetworkManager(NetSettings settings) : m_settings(std::move(settings)) {
    EnetAcquire();
}

NetworkManager::~NetworkManager() {
    onObjectDespawned = nullptr;
    TearDown();
    EnetRelease();
}

void NetworkManager::RegisterComponent(std::string_view component, std::vector<SyncVarDecl> syncVars) {
    if (syncVars.size() > 64) throw std::invalid_argument("at most 64 synchronised variables per component");
    std::uint32_t id = ComponentId(component);
    if (m_components.contains(id))
        throw std::invalid_argument(fmt::format("component {} registered twice or its id collides", component));
    for (std::size_t i = 0; i < syncVars.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (syncVars[i].name == syncVars[j].name)
                throw std::invalid_argument(fmt::format("{}.{} declared twice", component, syncVars[i].name));
    m_components[id] = ComponentInfo{std::string(component), std::move(syncVars)};
    m_componentOrder.push_back(id);
    for (auto& [netId, object] : m_objects) {
        auto& state = object->m_state[id];
        for (const auto& v : m_components[id].vars) state.values.push_back(DefaultOf(v.type));
    }
}

void NetworkManager::RegisterMessage(std::string_view component, std::string_view message, bool isCommand,
                                     std::vector<ArgType> signature, CommandHandler command, RpcHandler rpc) {
    if (!m_components.contains(ComponentId(component))) RegisterComponent(component);
    if (signature.size() > 255) throw std::invalid_argument("more than 255 arguments");
    std::uint32_t id = MessageId(component, message);
    if (m_messages.contains(id))
        throw std::invalid_argument(
            fmt::format("message {}.{} registered twice or its id collides", component, message));
    m_messages[id] = MessageInfo{std::string(component),
                                 std::string(message),
                                 fmt::format("{}.{}", component, message),
                                 isCommand,
                                 std::move(signature),
                                 std::move(command),
                                 std::move(rpc)};
}

void NetworkManager::RegisterCommand(std::string_view component, std::string_view message,
                                     std::vector<ArgType> signature, CommandHandler handler) {
    RegisterMessage(component, message, true, std::move(signature), std::move(handler), {});
}

void NetworkManager::RegisterRpc(std::string_view component, std::string_view message, std::vector<ArgType> signature,
                                 RpcHandler handler) {
    RegisterMessage(component, message, false, std::move(signature), {}, std::move(handler));
}

void NetworkManager::SetCommandHandler(std::string_view component, std::string_view message, CommandHandler handler) {
    const_cast<MessageInfo&>(FindMessage(component, message, true)).command = std::move(handler);
}

void NetworkManager::SetRpcHandler(std::string_view component, std::string_view message, RpcHandler handler) {
    const_cast<MessageInfo&>(FindMessage(component, message, false)).rpc = std::move(handler);
}

const NetworkManager::MessageInfo& NetworkManager::FindMessage(std::string_view component, std::string_view message,
                                                               bool isCommand) const {
    auto it = m_messages.find(MessageId(component, message));
    if (it == m_messages.end() || it->second.isCommand != isCommand || it->second.component != component ||
        it->second.message != message)
        throw std::invalid_argument(
            fmt::format("{} {}.{} is not registered", isCommand ? "command" : "remote call", component, message));
    return it->second;
}

const NetworkManager::ComponentInfo& NetworkManager::FindComponent(std::string_view component) const {
    auto it = m_components.find(ComponentId(component));
    if (it == m_components.end() || it->second.name != component)
        throw std::out_of_range(fmt::format("component {} is not registered", component));
    return it->second;
}

void NetworkManager::CheckArgs(const MessageInfo& info, const Args& args) {
    bool ok = args.size() == info.signature.size();
    for (std::size_t i = 0; ok && i < args.size(); ++i) ok = TypeOf(args[i]) == info.signature[i];
    if (!ok)
        throw std::invalid_argument(
            fmt::format("{} takes {}, not {}", info.fullName, SignatureText(info.signature), SignatureText(args)));
}

// ---------------- objects ----------------

NetworkObject& NetworkManager::CreateObject(std::uint32_t netId, bool owned, std::uint32_t owner) {
    auto object = std::unique_ptr<NetworkObject>(new NetworkObject(*this, netId, owned, owner));
    for (auto id : m_componentOrder) {
        auto& state = object->m_state[id];
        for (const auto& v : m_components[id].vars) state.values.push_back(DefaultOf(v.type));
    }
    auto& ref = *object;
    m_objects[netId] = std::move(object);
    return ref;
}

void NetworkManager::DestroyObject(std::uint32_t netId) {
    auto it = m_objects.find(netId);
    if (it == m_objects.end()) return;
    if (onObjectDespawned && it->second->m_announced) onObjectDespawned(*it->second);
    m_objects.erase(netId);
}

void NetworkManager::AnnounceIfComplete(NetworkObject& object) {
    if (object.m_announced || !object.m_awaitingFull.empty()) return;
    object.m_announced = true;
    if (onObjectSpawned) onObjectSpawned(object);
}

void NetworkManager::DestroyAllObjects() {
    while (!m_objects.empty()) DestroyObject(m_objects.begin()->first);
}

std::vector<NetworkObject*> NetworkManager::Objects() const {
    std::vector<NetworkObject*> out;
    for (const auto& [id, object] : m_objects) out.push_back(object.get());
    return out;
}

NetworkObject* NetworkManager::FindObject(std::uint32_t netId) const {
    auto it = m_objects.find(netId);
    return it == m_objects.end() ? nullptr : it->second.get();
}

NetworkObject* NetworkManager::OwnedObject() const {
    for (const auto& [id, object] : m_objects)
        if (object->m_owned) return object.get();
    return nullptr;
}

NetworkObject* NetworkManager::ObjectOfConnection(std::uint32_t connection) const {
    auto it = m_peers.find(connection);
    return it == m_peers.end() ? nullptr : FindObject(it->second.objectId);
}

std::size_t NetworkManager::readyPeerCount() const {
    return static_cast<std::size_t>(std::count_if(m_peers.begin(), m_peers.end(),
                                                  [](const auto& p) { return p.second.ready && !p.second.closing; }));
}

// ---------------- roles ----------------

bool NetworkManager::StartHost() {
    if (m_role != Role::None) {
        Log::Warning("Host not started: the network is already active.");
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, m_settings.bindAddress.c_str()) != 0) {
        Log::Error("Host not started: bad bind address {}", m_settings.bindAddress);
        return false;
    }
    address.port = m_settings.port;
    m_host = enet_host_create(&address, m_settings.maxClients, 1, 0, 0);
    if (!m_host) {
        Log::Error("Host not started: cannot listen on {}:{}", m_settings.bindAddress, m_settings.port);
        return false;
    }
    m_host->maximumPacketSize = m_settings.maxFrameSize;
    ENetAddress bound{};
    m_hostPort = enet_socket_get_address(m_host->socket, &bound) == 0 ? bound.port : m_settings.port;
    m_role = Role::Host;
    m_connectionId = 0;
    Log::Info("Host listening on port {}", m_hostPort);
    return true;
}

bool NetworkManager::StartClient(const std::string& addressText, std::uint16_t port) {
    if (m_role != Role::None) {
        Log::Info("Client not started to {}: the network is already active.", addressText);
        return false;
    }
    ENetAddress address{};
    // Numeric only: a name would mean a resolver lookup the installation did not ask for.
    if (enet_address_set_host_ip(&address, addressText.c_str()) != 0) {
        Log::Error("Client not started: {} is not an IPv4 address", addressText);
        return false;
    }
    address.port = port ? port : m_settings.port;
    m_host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!m_host) {
        Log::Error("Client not started: no socket");
        return false;
    }
    m_host->maximumPacketSize = m_settings.maxFrameSize;
    m_server = enet_host_connect(m_host, &address, 1, PROTOCOL_VERSION);
    if (!m_server) {
        enet_host_destroy(m_host);
        m_host = nullptr;
        Log::Error("Client not started: cannot connect to {}", AddressText(address));
        return false;
    }
    enet_peer_timeout(m_server, 0, m_settings.timeoutMs, m_settings.timeoutMs);
    enet_peer_ping_interval(m_server, m_settings.pingIntervalMs);
    m_role = Role::Client;
    m_clientReady = false;
    m_clientTransportUp = false;
    m_clientStartMs = NowMs();
    m_clientMisbehaviour = 0;
    m_connectionId = 0;
    m_pendingReason = RefuseReason::None;
    Log::Info("Connecting to {}", AddressText(address));
    return true;
}

void NetworkManager::Stop() {
    if (m_inService) {
        m_stopRequested = true;
        return;
    }
    TearDown();
}

void NetworkManager::TearDown() {
    if (!m_host) {
        m_role = Role::None;
        return;
    }
    enet_host_flush(m_host);
    if (m_role == Role::Host) {
        for (auto& [id, peer] : m_peers)
            enet_peer_disconnect_now(peer.peer, static_cast<enet_uint32>(RefuseReason::Shutdown));
    } else if (m_server) {
        enet_peer_disconnect_now(m_server, 0);
    }
    enet_host_destroy(m_host);
    m_host = nullptr;
    m_server = nullptr;
    m_peers.clear();
    m_role = Role::None;
    m_clientReady = false;
    DestroyAllObjects();
}

void NetworkManager::EndClient(RefuseReason reason) {
    if (m_host) {
        enet_host_destroy(m_host);
        m_host = nullptr;
    }
    m_server = nullptr;
    m_role = Role::None;
    m_clientReady = false;
    m_lastReason = reason;
    m_clientEnded = true;
    DestroyAllObjects();
}

void NetworkManager::DisconnectPeer(std::uint32_t connection, RefuseReason reason) {
    auto it = m_peers.find(connection);
    if (it == m_peers.end() || it->second.closing) return;
    it->second.closing = true;
    enet_peer_disconnect_later(it->second.peer, static_cast<enet_uint32>(reason));
}

// ---------------- sending ----------------

bool NetworkManager::Send(ENetPeer* peer, const Frame& frame) {
    auto bytes = EncodeFrame(frame);
    if (bytes.size() > m_settings.maxFrameSize) {
        Log::Error("A frame of {} bytes was not sent: the maximum is {}", bytes.size(), m_settings.maxFrameSize);
        return false;
    }
    if (onFrameTrace) onFrameTrace(true, bytes);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!packet || enet_peer_send(peer, 0, packet) < 0) {
        if (packet) enet_packet_destroy(packet);
        Log::Error("A frame could not be queued for sending");
        return false;
    }
    return true;
}

void NetworkManager::SendToReady(const Frame& frame, std::uint32_t exceptConnection) {
    std::vector<std::pair<std::uint32_t, ENetPeer*>> targets;
    for (auto& [id, peer] : m_peers)
        if (peer.ready && !peer.closing && id != exceptConnection) targets.emplace_back(id, peer.peer);
    if (targets.empty()) return;
    auto bytes = EncodeFrame(frame);
    if (bytes.size() > m_settings.maxFrameSize) {
        Log::Error("A frame of {} bytes was not sent: the maximum is {}", bytes.size(), m_settings.maxFrameSize);
        return;
    }
    if (onFrameTrace) onFrameTrace(true, bytes);
    // One packet shared by every peer; ENet frees it when the last one has sent it.
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return;
    for (auto& [id, peer] : targets)
        if (enet_peer_send(peer, 0, packet) < 0) Log::Error("A frame could not be queued for connection {}", id);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

std::vector<Frame> NetworkManager::FullSyncFrames(const NetworkObject& object) const {
    std::vector<Frame> out;
    for (auto id : m_componentOrder) {
        const auto& state = object.m_state.at(id);
        if (state.values.empty()) continue;
        out.emplace_back(SyncFrame{true, object.m_netId, id, 0, state.values});
    }
    return out;
}

void NetworkManager::FlushSync() {
    if (m_role != Role::Host) return;
    for (auto& [netId, object] : m_objects) {
        for (auto id : m_componentOrder) {
            auto& state = object->m_state[id];
            if (!state.dirty) continue;
            SyncFrame frame{false, netId, id, state.dirty, {}};
            for (std::size_t i = 0; i < state.values.size(); ++i)
                if (state.dirty & (std::uint64_t{1} << i)) frame.values.push_back(state.values[i]);
            state.dirty = 0;
            SendToReady(frame);
        }
    }
}

// ---------------- service ----------------

void NetworkManager::Service(std::uint32_t timeoutMs) {
    if (m_role == Role::None || m_inService) return;
    m_inService = true;
    m_clientEnded = false;
    FlushSync();
    CheckHandshakeDeadlines();
    ENetEvent event;
    std::uint32_t wait = timeoutMs;
    while (!m_stopRequested && m_host && enet_host_service(m_host, &event, wait) > 0) {
        wait = 0;
        if (m_role == Role::Host) {
            switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                std::uint32_t id = m_nextConnection++;
                SetPeerConnection(event.peer, id);
                enet_peer_timeout(event.peer, 0, m_settings.timeoutMs, m_settings.timeoutMs);
                enet_peer_ping_interval(event.peer, m_settings.pingIntervalMs);
                m_peers[id] = Peer{event.peer, id, false, false, NowMs(), 0, 0};
                Log::Info("Connection {} from {}", id, AddressText(event.peer->address));
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                auto it = m_peers.find(PeerConnection(event.peer));
                if (it != m_peers.end() && !it->second.closing)
                    HostReceive(it->second, {event.packet->data, event.packet->dataLength});
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                HostPeerGone(PeerConnection(event.peer));
                break;
            default:
                break;
            }
        } else {
            switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                m_clientTransportUp = true;
                m_clientStartMs = NowMs();
                Send(m_server, HelloFrame{PROTOCOL_VERSION, m_settings.connectionKey});
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                ClientReceive({event.packet->data, event.packet->dataLength});
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT: {
                RefuseReason reason = m_pendingReason;
                if (reason == RefuseReason::None && event.data <= static_cast<enet_uint32>(RefuseReason::Shutdown))
                    reason = static_cast<RefuseReason>(event.data);
                if (m_clientReady || m_clientTransportUp)
                    Log::Info("Disconnected from the host ({})",
                              reason == RefuseReason::None ? "link lost or closed" : RefuseReasonName(reason));
                else
                    Log::Info("Could not connect to the host");
                EndClient(reason);
                break;
            }
            default:
                break;
            }
        }
    }
    m_inService = false;
    if (m_stopRequested) {
        m_stopRequested = false;
        TearDown();
    }
    if (m_clientEnded) {
        m_clientEnded = false;
        if (onClientDisconnect) onClientDisconnect(m_lastReason);
    }
}

void NetworkManager::CheckHandshakeDeadlines() {
    std::uint64_t now = NowMs();
    if (m_role == Role::Host) {
        for (auto& [id, peer] : m_peers) {
            if (peer.ready || peer.closing || now - peer.connectedAtMs < m_settings.handshakeTimeoutMs) continue;
            Log::Warning("Connection {} sent no handshake in time; disconnecting it.", id);
            DisconnectPeer(id, RefuseReason::HandshakeTimeout);
        }
    } else if (m_role == Role::Client && m_clientTransportUp && !m_clientReady &&
               now - m_clientStartMs >= m_settings.handshakeTimeoutMs) {
        Log::Warning("The host did not answer the handshake in time; disconnecting.");
        enet_peer_disconnect_now(m_server, static_cast<enet_uint32>(RefuseReason::HandshakeTimeout));
        EndClient(RefuseReason::HandshakeTimeout);
    }
}

// ---------------- host side ----------------

void NetworkManager::Misbehaved(Peer& peer, const std::string& what) {
    Log::Warning("Dropped a message from connection {}: {}", peer.id, what);
    if (++peer.misbehaviour > m_settings.misbehaviourLimit && !peer.closing) {
        Log::Warning("Connection {} keeps sending bad messages; disconnecting it.", peer.id);
        Refuse(peer, RefuseReason::Misbehaving, "too many malformed or unauthorised messages");
    }
}

void NetworkManager::Refuse(Peer& peer, RefuseReason reason, const std::string& text) {
    Send(peer.peer, RefuseFrame{reason, text});
    DisconnectPeer(peer.id, reason);
}

void NetworkManager::HostReceive(Peer& peer, std::span<const std::uint8_t> data) {
    if (onFrameTrace) onFrameTrace(false, data);
    Frame frame;
    try {
        frame = DecodeFrame(data, m_settings.maxFrameSize);
    } catch (const DecodeError& e) {
        if (!peer.ready) {
            Log::Warning("Refused connection {}: malformed handshake ({})", peer.id, e.what());
            Refuse(peer, RefuseReason::BadHandshake, "malformed handshake");
        } else {
            Misbehaved(peer, e.what());
        }
        return;
    }
    if (!peer.ready) {
        if (auto* hello = std::get_if<HelloFrame>(&frame)) {
            HostHello(peer, *hello);
        } else {
            Log::Warning("Refused connection {}: a message came before the handshake", peer.id);
            Refuse(peer, RefuseReason::BadHandshake, "a message came before the handshake");
        }
        return;
    }
    auto* message = std::get_if<MessageFrame>(&frame);
    if (!message || !message->isCommand) {
        Misbehaved(peer, "a client may only send commands after the handshake");
        return;
    }
    auto it = m_messages.find(message->messageId);
    if (it == m_messages.end() || !it->second.isCommand) {
        Misbehaved(peer, fmt::format("unknown command id 0x{:08x}", message->messageId));
        return;
    }
    const auto& info = it->second;
    try {
        CheckArgs(info, message->args);
    } catch (const std::invalid_argument& e) {
        Misbehaved(peer, e.what());
        return;
    }
    NetworkObject* object = FindObject(message->objectId);
    if (!object) {
        Misbehaved(peer, fmt::format("command {} on unknown link object {}", info.fullName, message->objectId));
        return;
    }
    if (object->m_ownerConnection != peer.id) {
        Misbehaved(peer, fmt::format("command {} on link object {}, which connection {} does not own", info.fullName,
                                     message->objectId, peer.id));
        return;
    }
    if (!info.command) return;
    try {
        info.command(*object, message->args, peer.id);
    } catch (const std::exception& e) {
        Log::Error("Handling command {} failed: {}", info.fullName, e.what());
    }
}

void NetworkManager::HostHello(Peer& peer, const HelloFrame& hello) {
    if (hello.version != PROTOCOL_VERSION) {
        Log::Warning("Refused connection {}: protocol version {} (this host speaks {})", peer.id, hello.version,
                     PROTOCOL_VERSION);
        Refuse(
            peer, RefuseReason::VersionMismatch,
            fmt::format("protocol version {} is not supported; the host speaks {}", hello.version, PROTOCOL_VERSION));
        return;
    }
    if (hello.key != m_settings.connectionKey) {
        Log::Warning("Refused connection {}: wrong connection key", peer.id);
        Refuse(peer, RefuseReason::KeyMismatch, "connection key does not match");
        return;
    }
    // Queued changes first, so the newcomer's full state and everybody's partial updates agree.
    FlushSync();
    peer.ready = true;
    Send(peer.peer, WelcomeFrame{PROTOCOL_VERSION, peer.id});
    for (const auto& [netId, object] : m_objects) {
        Send(peer.peer, SpawnFrame{netId, false});
        for (const auto& f : FullSyncFrames(*object)) Send(peer.peer, f);
    }
    auto& object = CreateObject(m_nextObject++, false, peer.id);
    peer.objectId = object.m_netId;
    Send(peer.peer, SpawnFrame{object.m_netId, true});
    for (const auto& f : FullSyncFrames(object)) Send(peer.peer, f);
    SendToReady(SpawnFrame{object.m_netId, false}, peer.id);
    for (const auto& f : FullSyncFrames(object)) SendToReady(f, peer.id);
    Log::Info("Connection {} is ready with link object {}", peer.id, object.m_netId);
    std::uint32_t id = peer.id;
    AnnounceIfComplete(object);
    if (onPeerConnected) onPeerConnected(id, object);
}

void NetworkManager::HostPeerGone(std::uint32_t connection) {
    auto it = m_peers.find(connection);
    if (it == m_peers.end()) return;
    Peer peer = it->second;
    m_peers.erase(it);
    Log::Info("Connection {} closed", connection);
    if (!peer.ready) return;
    if (peer.objectId) {
        SendToReady(DespawnFrame{peer.objectId});
        DestroyObject(peer.objectId);
    }
    if (onPeerDisconnected) onPeerDisconnected(connection);
}

// ---------------- client side ----------------

void NetworkManager::ClientMisbehaved(const std::string& what) {
    Log::Warning("Dropped a message from the host: {}", what);
    if (++m_clientMisbehaviour > m_settings.misbehaviourLimit && m_server) {
        Log::Warning("The host keeps sending bad messages; disconnecting.");
        m_pendingReason = RefuseReason::Misbehaving;
        enet_peer_disconnect(m_server, static_cast<enet_uint32>(RefuseReason::Misbehaving));
    }
}

void NetworkManager::ClientReceive(std::span<const std::uint8_t> data) {
    if (onFrameTrace) onFrameTrace(false, data);
    Frame frame;
    try {
        frame = DecodeFrame(data, m_settings.maxFrameSize);
    } catch (const DecodeError& e) {
        ClientMisbehaved(e.what());
        return;
    }
    if (auto* refuse = std::get_if<RefuseFrame>(&frame)) {
        Log::Error("The host refused this device: {} ({})", RefuseReasonName(refuse->reason), refuse->text);
        m_pendingReason = refuse->reason;
        return;
    }
    if (!m_clientReady) {
        auto* welcome = std::get_if<WelcomeFrame>(&frame);
        if (!welcome) {
            ClientMisbehaved("a message came before the host accepted the handshake");
            return;
        }
        if (welcome->version != PROTOCOL_VERSION) {
            Log::Error("Disconnecting: the host speaks protocol version {}, this device {}", welcome->version,
                       PROTOCOL_VERSION);
            m_pendingReason = RefuseReason::VersionMismatch;
            enet_peer_disconnect(m_server, static_cast<enet_uint32>(RefuseReason::VersionMismatch));
            return;
        }
        m_clientReady = true;
        m_connectionId = welcome->connectionId;
        Log::Info("Connected to the host as connection {}", m_connectionId);
        if (onClientConnect) onClientConnect();
        return;
    }
    try {
        if (auto* spawn = std::get_if<SpawnFrame>(&frame)) {
            if (m_objects.contains(spawn->objectId))
                throw DecodeError(fmt::format("link object {} spawned twice", spawn->objectId));
            if (spawn->owned && OwnedObject()) throw DecodeError("a second owned link object");
            auto& object = CreateObject(spawn->objectId, spawn->owned, 0);
            // The host sends the full updates right behind the spawn; wait for them.
            for (auto id : m_componentOrder)
                if (!m_components[id].vars.empty()) object.m_awaitingFull.push_back(id);
            AnnounceIfComplete(object);
        } else if (auto* despawn = std::get_if<DespawnFrame>(&frame)) {
            if (!m_objects.contains(despawn->objectId))
                throw DecodeError(fmt::format("despawn of unknown link object {}", despawn->objectId));
            DestroyObject(despawn->objectId);
        } else if (auto* message = std::get_if<MessageFrame>(&frame)) {
            if (message->isCommand) throw DecodeError("the host sent a command");
            auto it = m_messages.find(message->messageId);
            if (it == m_messages.end() || it->second.isCommand)
                throw DecodeError(fmt::format("unknown remote call id 0x{:08x}", message->messageId));
            const auto& info = it->second;
            try {
                CheckArgs(info, message->args);
            } catch (const std::invalid_argument& e) {
                throw DecodeError(e.what());
            }
            NetworkObject* object = FindObject(message->objectId);
            if (!object)
                throw DecodeError(
                    fmt::format("remote call {} on unknown link object {}", info.fullName, message->objectId));
            if (info.rpc) {
                try {
                    info.rpc(*object, message->args);
                } catch (const std::exception& e) {
                    Log::Error("Handling remote call {} failed: {}", info.fullName, e.what());
                }
            }
        } else if (auto* sync = std::get_if<SyncFrame>(&frame)) {
            ApplySync(*sync);
        } else {
            throw DecodeError("unexpected frame from the host");
        }
    } catch (const DecodeError& e) {
        ClientMisbehaved(e.what());
    }
}

void NetworkManager::ApplySync(const SyncFrame& frame) {
    NetworkObject* object = FindObject(frame.objectId);
    if (!object) throw DecodeError(fmt::format("update of unknown link object {}", frame.objectId));
    auto cit = m_components.find(frame.componentId);
    if (cit == m_components.end())
        throw DecodeError(fmt::format("update of unknown component id 0x{:08x}", frame.componentId));
    const auto& info = cit->second;
    std::size_t count = info.vars.size();
    std::vector<std::size_t> indices;
    if (frame.full) {
        if (frame.values.size() != count)
            throw DecodeError(
                fmt::format("full update of {} carries {} values, not {}", info.name, frame.values.size(), count));
        for (std::size_t i = 0; i < count; ++i) indices.push_back(i);
    } else {
        if (count < 64 && (frame.mask >> count) != 0)
            throw DecodeError(fmt::format("partial update of {} marks variables it does not have", info.name));
        for (std::size_t i = 0; i < count; ++i)
            if (frame.mask & (std::uint64_t{1} << i)) indices.push_back(i);
    }
    for (std::size_t k = 0; k < indices.size(); ++k)
        if (TypeOf(frame.values[k]) != info.vars[indices[k]].type)
            throw DecodeError(fmt::format("{}.{} is {}, the update carries {}", info.name, info.vars[indices[k]].name,
                                          ArgTypeName(info.vars[indices[k]].type),
                                          ArgTypeName(TypeOf(frame.values[k]))));
    auto& state = object->m_state[frame.componentId];
    for (std::size_t k = 0; k < indices.size(); ++k) state.values[indices[k]] = frame.values[k];
    if (onSyncVarChanged)
        for (auto i : indices) onSyncVarChanged(*object, info.name, i);
    if (frame.full) {
        std::erase(object->m_awaitingFull, frame.componentId);
        AnnounceIfComplete(*object);
    }
}

} // namespace platform::net
