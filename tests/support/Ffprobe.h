/*
 * Runs ffprobe and parses its JSON, and separately walks the box headers of a movie file. number()
 * turns values taken from that JSON into doubles, while topLevelBoxes() opens the file itself and
 * starts no process.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Reelcore/platform/Process.h"

// Reading written movies from outside: ffprobe's JSON and the file's top-level boxes.
namespace reelcore::testing {

inline nlohmann::json ffprobe(const std::vector<std::string>& options, const std::filesystem::path& file) {
    std::vector<std::string> argv{"ffprobe", "-v", "error", "-of", "json"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file.string());
    auto r = platform::Process::run(argv);
    EXPECT_TRUE(r.succeeded()) << r.err;
    // A failed run is recorded but does not stop the test here: empty output becomes an empty
    // object, while malformed output makes the parser throw.
    return nlohmann::json::parse(r.out.empty() ? "{}" : r.out);
}

// ffprobe writes some numbers as text.
inline double number(const nlohmann::json& value) {
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
}

// The top-level boxes of an MPEG-4 or QuickTime file, in file order.
inline std::vector<std::string> topLevelBoxes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> boxes;
    const auto fileSize = uint64_t(std::filesystem::file_size(file));
    uint64_t offset = 0;
    while (offset + 8 <= fileSize) {
        unsigned char header[16];
        in.seekg(std::streamoff(offset));
        in.read(reinterpret_cast<char*>(header), 8);
        uint64_t size = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
        boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        // A size of 1 means the real size follows the name as 64 bits, high byte first.
        if (size == 1) {
            in.read(reinterpret_cast<char*>(header + 8), 8);
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | header[i];
        }
        // Size 0 marks a box that runs to the end of the file, and a size below 8 could not get
        // past its own header. The box's name is already in the list.
        if (size < 8) break;
        offset += size;
    }
    return boxes;
}

}  // namespace reelcore::testing
