#pragma once
// Errors of the nrbf library. Everything it throws derives from nrbf::Error.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace nrbf {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream that is not well-formed (or exceeds a limit). what() reads
// "<message> at byte <offset>"; message() is the part before " at byte".
class ParseError : public Error {
public:
    ParseError(const std::string& message, std::size_t offset)
        : Error(message + " at byte " + std::to_string(offset)), message_(message), offset_(offset) {}
    const std::string& message() const noexcept { return message_; }
    std::size_t offset() const noexcept { return offset_; }

private:
    std::string message_;
    std::size_t offset_;
};

// A well-formed stream whose objects do not have the shape a caller asked for
// (wrong class, missing member, wrong value type).
class ShapeError : public Error {
public:
    using Error::Error;
};

} // namespace nrbf
