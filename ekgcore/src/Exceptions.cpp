/*
 * Builds the exception texts, formatting a numeric value as the shortest decimal that reads back
 * to the same double.
 */
#include "ekgcore/Exceptions.h"

#include <charconv>
#include <string>
#include <utility>

namespace EKGCore {

namespace {
std::string shortest(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminator, so the end pointer sets the length.
    return std::string(buf, res.ptr);
}

std::string describe(const std::string& paramName, double actualValue, const std::string& message) {
    return message + " (Parameter '" + paramName + "')\nActual value was " + shortest(actualValue) + ".";
}
} // namespace

// The base is initialised before the members, so describe reads paramName before it is moved away.
// message_ keeps the bare message without the added details.
ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName, double actualValue,
                                                         const std::string& message)
    : std::out_of_range(describe(paramName, actualValue, message)), paramName_(std::move(paramName)),
      actualValue_(actualValue), message_(message) {}

KeyNotFoundException::KeyNotFoundException(const std::string& key)
    : std::out_of_range("The given key '" + key + "' was not present in the dictionary."), key_(key) {}

} // namespace EKGCore
