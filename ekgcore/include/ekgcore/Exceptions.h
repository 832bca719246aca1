#pragma once

#include <stdexcept>
#include <string>

namespace EKGCore {

// An argument outside its permitted range. Carries the argument's name and the
// offending value so that callers can report both.
class ArgumentOutOfRangeException : public std::out_of_range {
public:
    ArgumentOutOfRangeException(std::string paramName, double actualValue, const std::string& message);

    const std::string& ParamName() const noexcept { return paramName_; }
    double ActualValue() const noexcept { return actualValue_; }
    // The bare message, without the parameter name and value that what() adds.
    const std::string& Message() const noexcept { return message_; }

private:
    std::string paramName_;
    double actualValue_;
    std::string message_;
};

// An operation that cannot be carried out in the object's current state.
class InvalidOperationException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A look-up by a key that is not present.
class KeyNotFoundException : public std::out_of_range {
public:
    explicit KeyNotFoundException(const std::string& key);
    const std::string& Key() const noexcept { return key_; }

private:
    std::string key_;
};

} // namespace EKGCore
