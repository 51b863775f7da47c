#include "Reelcore/platform/MovieBoxes.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace reelcore::platform {

namespace {

// A movie box larger than this is not read: real ones are a few megabytes at most.
constexpr uint64_t maxMovieBox = 256ull << 20;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

struct Box {
    std::string_view type;
    std::span<const uint8_t> body;
};

// The boxes laid end to end in `data`; stops at the first header that does not fit.
std::vector<Box> children(std::span<const uint8_t> data) {
    std::vector<Box> boxes;
    size_t at = 0;
    while (data.size() - at >= 8) {
        uint64_t size = be32(&data[at]);
        size_t header = 8;
        if (size == 1) {
            if (data.size() - at < 16) break;
            size = be64(&data[at + 8]);
            header = 16;
        } else if (size == 0) {
            size = data.size() - at;
        }
        if (size < header || size > data.size() - at) break;
        boxes.push_back({std::string_view(reinterpret_cast<const char*>(&data[at + 4]), 4),
                         data.subspan(at + header, size_t(size) - header)});
        at += size_t(size);
    }
    return boxes;
}

std::optional<Box> child(std::span<const uint8_t> data, std::string_view type) {
    for (const Box& box : children(data))
        if (box.type == type) return box;
    return std::nullopt;
}

// Follows a path of box types down from `data`.
std::optional<Box> descend(std::span<const uint8_t> data, std::initializer_list<std::string_view> path) {
    std::optional<Box> box;
    for (std::string_view type : path) {
        box = child(box ? box->body : data, type);
        if (!box) return std::nullopt;
    }
    return box;
}

std::optional<int> trackID(const Box& trak) {
    auto tkhd = child(trak.body, "tkhd");
    if (!tkhd || tkhd->body.empty()) return std::nullopt;
    // Version 1 has 64-bit creation and modification times before the ID.
    const size_t at = tkhd->body[0] == 1 ? 4 + 16 : 4 + 8;
    if (tkhd->body.size() < at + 4) return std::nullopt;
    return int(be32(&tkhd->body[at]) & 0x7FFFFFFF);
}

bool isVideo(const Box& trak) {
    auto hdlr = descend(trak.body, {"mdia", "hdlr"});
    return hdlr && hdlr->body.size() >= 12 &&
           std::string_view(reinterpret_cast<const char*>(&hdlr->body[8]), 4) == "vide";
}

std::optional<int> fieldCount(const Box& trak) {
    auto stsd = descend(trak.body, {"mdia", "minf", "stbl", "stsd"});
    // A full box header and the entry count come before the first sample description.
    if (!stsd || stsd->body.size() < 8) return std::nullopt;
    auto entries = children(stsd->body.subspan(8));
    if (entries.empty()) return std::nullopt;
    // A visual sample description holds 78 bytes of fields before its own boxes.
    constexpr size_t visualFields = 78;
    if (entries[0].body.size() < visualFields) return std::nullopt;
    auto fiel = child(entries[0].body.subspan(visualFields), "fiel");
    if (!fiel || fiel->body.empty()) return std::nullopt;
    return int(fiel->body[0]);
}

std::vector<uint8_t> movieBox(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    uint8_t header[16];
    while (in.read(reinterpret_cast<char*>(header), 8)) {
        uint64_t size = be32(header);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(header + 8), 8)) break;
            size = be64(header + 8);
            headerSize = 16;
        }
        const bool isMovie = std::string_view(reinterpret_cast<const char*>(header + 4), 4) == "moov";
        if (size == 0) {  // the box runs to the end of the file
            if (!isMovie) break;
            std::vector<uint8_t> body;
            char chunk[65536];
            while (body.size() <= maxMovieBox && in.read(chunk, sizeof chunk).gcount() > 0)
                body.insert(body.end(), chunk, chunk + in.gcount());
            return body.size() <= maxMovieBox ? body : std::vector<uint8_t>{};
        }
        if (size < headerSize) break;
        const uint64_t bodySize = size - headerSize;
        if (isMovie) {
            if (bodySize > maxMovieBox) break;
            std::vector<uint8_t> body(static_cast<size_t>(bodySize));
            if (!in.read(reinterpret_cast<char*>(body.data()), std::streamsize(bodySize))) break;
            return body;
        }
        if (bodySize > uint64_t(std::numeric_limits<std::streamoff>::max())) break;
        if (!in.seekg(std::streamoff(bodySize), std::ios::cur)) break;
    }
    return {};
}

std::optional<uint32_t> mediaTimeScale(const Box& trak) {
    auto mdhd = descend(trak.body, {"mdia", "mdhd"});
    if (!mdhd || mdhd->body.empty()) return std::nullopt;
    // Version 1 has 64-bit creation and modification times before the time scale.
    const size_t at = mdhd->body[0] == 1 ? 4 + 16 : 4 + 8;
    if (mdhd->body.size() < at + 4) return std::nullopt;
    return be32(&mdhd->body[at]);
}

// What `read` finds in each video track of the movie box, by track ID.
template <typename Read>
auto byVideoTrack(const std::filesystem::path& file, Read read) {
    std::map<int, typename std::invoke_result_t<Read, const Box&>::value_type> found;
    const std::vector<uint8_t> moov = movieBox(file);
    for (const Box& box : children(moov)) {
        if (box.type != "trak" || !isVideo(box)) continue;
        auto id = trackID(box);
        auto value = read(box);
        if (id && value) found.emplace(*id, *value);
    }
    return found;
}

}  // namespace

std::map<int, uint32_t> mediaTimeScales(const std::filesystem::path& file) { return byVideoTrack(file, mediaTimeScale); }

std::map<int, int> sampleFieldCounts(const std::filesystem::path& file) { return byVideoTrack(file, fieldCount); }

}  // namespace reelcore::platform
