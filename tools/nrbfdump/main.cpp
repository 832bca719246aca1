// nrbfdump FILE [--gzip]: prints an [MS-NRBF] stream's object graph as JSON. A stream the
// reader rejects prints the reader's error on stderr and exits with status 2.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <zlib.h>

#include "nrbf/Json.h"
#include "nrbf/Reader.h"

namespace {

constexpr int kUsage = 1;
constexpr int kBadStream = 2;

// Whole gzip member (RFC 1952); output bounded like the reader's input.
bool gunzip(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::string& error,
            std::size_t limit) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
        error = "cannot start gzip decoding";
        return false;
    }
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    std::uint8_t buf[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            error = std::string("not a valid gzip stream: ") + (zs.msg ? zs.msg : "truncated data");
            inflateEnd(&zs);
            return false;
        }
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
        if (out.size() > limit) {
            error = "gzip content exceeds " + std::to_string(limit) + " bytes";
            inflateEnd(&zs);
            return false;
        }
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            error = "not a valid gzip stream: truncated data";
            inflateEnd(&zs);
            return false;
        }
    }
    inflateEnd(&zs);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    bool gzip = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gzip") == 0)
            gzip = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << "usage: nrbfdump FILE [--gzip]\n";
            return 0;
        } else if (file.empty() && argv[i][0] != '-')
            file = argv[i];
        else {
            std::cerr << "nrbfdump: unexpected argument " << argv[i] << "\nusage: nrbfdump FILE [--gzip]\n";
            return kUsage;
        }
    }
    if (file.empty()) {
        std::cerr << "usage: nrbfdump FILE [--gzip]\n";
        return kUsage;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "nrbfdump: cannot open " << file << "\n";
        return kUsage;
    }
    const nrbf::Limits limits;
    // Read no more than the reader would accept (gzip input is smaller than its content).
    std::vector<std::uint8_t> bytes(limits.maxStreamBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limits.maxStreamBytes) {
        std::cerr << "nrbfdump: " << file << ": file exceeds the limit of " << limits.maxStreamBytes << " bytes\n";
        return kBadStream;
    }
    if (gzip) {
        std::vector<std::uint8_t> plain;
        std::string error;
        if (!gunzip(bytes, plain, error, limits.maxStreamBytes)) {
            std::cerr << "nrbfdump: " << file << ": " << error << "\n";
            return kBadStream;
        }
        bytes.swap(plain);
    }
    try {
        const nrbf::Document doc = nrbf::read(bytes, limits);
        std::cout << nrbf::toJson(doc);
    } catch (const nrbf::Error& e) {
        std::cerr << "nrbfdump: " << file << ": " << e.what() << "\n";
        return kBadStream;
    }
    return 0;
}
