#pragma once
// Byte-level encoding of the link: argument values and the frames that carry
// them. Pure functions, no sockets, so the decoder can be fuzzed on its own.
// docs/protocol.md is the contract these functions implement.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::net {

inline constexpr std::uint16_t PROTOCOL_VERSION = 1;
// "BDSN" in stream order; opens the handshake and every discovery datagram family.
inline constexpr std::uint32_t HANDSHAKE_MAGIC = 0x4E534442u;
inline constexpr std::size_t MAX_KEY_LENGTH = 256;
inline constexpr std::uint32_t NULL_LENGTH = 0xFFFFFFFFu;

// Tags on the wire; the numeric values are part of the contract.
enum class ArgType : std::uint8_t { Text = 1, Bool = 2, Int32 = 3, Float32 = 4, Bytes = 5, TextList = 6 };

// A byte array or text list may be null (sent as length 0xFFFFFFFF); empty is distinct from null.
using ByteArray = std::optional<std::vector<std::uint8_t>>;
using TextList = std::optional<std::vector<std::string>>;
// The variant's alternatives are in tag order: index() + 1 == tag.
using Arg = std::variant<std::string, bool, std::int32_t, float, ByteArray, TextList>;
using Args = std::vector<Arg>;

ArgType TypeOf(const Arg& value);
const char* ArgTypeName(ArgType type);
// The zero value of a type (empty text, false, 0, 0.0f, null bytes, null list).
Arg DefaultOf(ArgType type);

// 32-bit FNV-1a over the UTF-8 bytes; identifies components ("NetworkController")
// and messages ("NetworkController.CmdAddDevice") on the wire.
constexpr std::uint32_t Fnv1a32(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}
inline std::uint32_t ComponentId(std::string_view component) {
    return Fnv1a32(component);
}
inline std::uint32_t MessageId(std::string_view component, std::string_view message) {
    std::string full;
    full.reserve(component.size() + 1 + message.size());
    full.append(component).append(".").append(message);
    return Fnv1a32(full);
}

// Thrown for every malformed input; the message says what was wrong and where.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Little-endian writer into a growing buffer.
class WireWriter {
public:
    void U8(std::uint8_t v) { m_data.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v);
    void Text(std::string_view text);
    void Raw(std::span<const std::uint8_t> bytes);
    // One tagged value.
    void Value(const Arg& value);
    // u8 count, then tagged values.
    void Values(const Args& values);

    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::vector<std::uint8_t> Take() { return std::move(m_data); }

private:
    std::vector<std::uint8_t> m_data;
};

// Bounds-checked little-endian reader; every read past the end throws DecodeError.
class WireReader {
public:
    explicit WireReader(std::span<const std::uint8_t> data) : m_data(data) {}
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32();
    // u32 length + UTF-8; rejects the null length, lengths past the end and invalid UTF-8.
    std::string Text();
    Arg Value();
    Args Values();
    std::size_t remaining() const { return m_data.size() - m_pos; }
    std::size_t position() const { return m_pos; }
    // Throws unless every byte was consumed: over-long frames are refused.
    void ExpectEnd(const char* what) const;

private:
    std::span<const std::uint8_t> Take(std::size_t n, const char* what);
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

bool IsValidUtf8(std::string_view text);

enum class FrameType : std::uint8_t {
    Hello = 0x01,
    Welcome = 0x02,
    Refuse = 0x03,
    Spawn = 0x10,
    Despawn = 0x11,
    Command = 0x20,
    Rpc = 0x21,
    SyncFull = 0x30,
    SyncDelta = 0x31,
};

// Reason codes of Refuse frames and of ENet disconnect data.
enum class RefuseReason : std::uint8_t {
    None = 0,
    VersionMismatch = 1,
    KeyMismatch = 2,
    BadHandshake = 3,
    HostFull = 4,
    Misbehaving = 5,
    HandshakeTimeout = 6,
    Shutdown = 7,
};
const char* RefuseReasonName(RefuseReason reason);

struct HelloFrame {
    std::uint16_t version = PROTOCOL_VERSION;
    std::string key;
};
struct WelcomeFrame {
    std::uint16_t version = PROTOCOL_VERSION;
    std::uint32_t connectionId = 0;
};
struct RefuseFrame {
    RefuseReason reason = RefuseReason::None;
    std::string text;
};
struct SpawnFrame {
    std::uint32_t objectId = 0;
    bool owned = false;
};
struct DespawnFrame {
    std::uint32_t objectId = 0;
};
struct MessageFrame { // Command (client to host) or Rpc (host to clients)
    bool isCommand = true;
    std::uint32_t objectId = 0;
    std::uint32_t messageId = 0;
    Args args;
};
struct SyncFrame {
    bool full = true;
    std::uint32_t objectId = 0;
    std::uint32_t componentId = 0;
    std::uint64_t mask = 0; // partial updates only
    Args values;
};

using Frame = std::variant<HelloFrame, WelcomeFrame, RefuseFrame, SpawnFrame, DespawnFrame, MessageFrame, SyncFrame>;

std::vector<std::uint8_t> EncodeFrame(const Frame& frame);
// Decodes one whole frame; throws DecodeError on anything malformed, including
// frames longer than maxFrameSize, unknown frame types and trailing bytes.
Frame DecodeFrame(std::span<const std::uint8_t> data, std::size_t maxFrameSize);

} // namespace platform::net
