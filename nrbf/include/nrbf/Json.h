#pragma once
// A Document as JSON: the header, the libraries and every object in stream order with its
// members (or elements) in stream order. Objects are listed flat and point at each other with
// {"$ref": id}, so shared objects, cycles and deep chains print without recursion.

#include <cstddef>
#include <string>

#include "nrbf/Model.h"

namespace nrbf {

struct JsonOptions {
    bool offsets = true; // include each object's byte offset
    int indent = 2;      // 0 for one line
    std::size_t maxBytes = std::size_t{256} << 20;
};

// Error when the text would exceed options.maxBytes.
std::string toJson(const Document& doc, const JsonOptions& options = {});

} // namespace nrbf
