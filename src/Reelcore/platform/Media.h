#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The one way into libavformat: every media file is opened here, confined to the file
// protocol, to the containers its kind allows, and to the one file that was asked for.
// RAII owners for the FFmpeg objects, so that no error path leaks.
extern "C" {
struct AVFormatContext;
struct AVStream;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
}

namespace reelcore::platform {

enum class MediaKind {
    movie,  // QuickTime and MPEG-4 family only
    song,   // the movie containers and the common audio containers
};

// The demuxer names a kind accepts, comma-separated.
std::string_view formatWhitelist(MediaKind kind);

// A file that could not be opened as media. `reason` is a short text for "Can't read <name>: …";
// `notMedia` tells a file that holds no media this kind accepts from one that could not be read.
class MediaOpenError : public std::runtime_error {
public:
    MediaOpenError(std::string reason, bool notMedia);
    const std::string& reason() const { return reason_; }
    bool notMedia() const { return notMedia_; }

private:
    std::string reason_;
    bool notMedia_;
};

// Keeps FFmpeg's own messages off the console; every component that uses FFmpeg calls it.
void quietLibraries();

// FFmpeg's text for an AVERROR code.
// The farthest a media timeline reaches, in any unit (2^53: every count up to it is exact as a
// double). Counts beyond it come only from hostile input and are treated as out of reach.
inline constexpr int64_t timelineLimit = int64_t(1) << 53;

// `seconds` × `rate` rounded to a whole count (samples, frames, stream ticks), half away from
// zero; nothing when that is not a number or lies beyond ±timelineLimit, where a plain
// conversion to an integer would be undefined.
std::optional<int64_t> wholeUnits(double seconds, double rate);

std::string errorText(int averror);

// An input opened by openInput().
struct FormatContextDeleter {
    void operator()(AVFormatContext* p) const;
};
// A muxer's context: closes its file when it opened one, then frees the context.
struct OutputFormatContextDeleter {
    void operator()(AVFormatContext* p) const;
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const;
};
struct FrameDeleter {
    void operator()(AVFrame* p) const;
};
struct PacketDeleter {
    void operator()(AVPacket* p) const;
};
struct SwsContextDeleter {
    void operator()(SwsContext* p) const;
};
struct SwrContextDeleter {
    void operator()(SwrContext* p) const;
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using OutputFormatContextPtr = std::unique_ptr<AVFormatContext, OutputFormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;

// Sets the slice threads of a scaling context that is not initialised yet: `threads`, or one per
// core this process may use for 0. The count is always given: libswscale 5.1, left to count the
// cores itself, keeps two frames per context that it never frees when it finds only one.
void setSliceThreads(SwsContext* context, int threads);

// Allocate; throw std::bad_alloc when FFmpeg cannot.
FramePtr makeFrame();
PacketPtr makePacket();

// Opens `path` for reading (headers read, streams listed; nothing decoded). The path is made
// absolute and prefixed with "file:", only the file protocol is allowed, only the demuxers of
// `kind`, and the demuxer may open no other file than this one (no playlists, no references).
// Folders, pipes and devices are refused. Throws MediaOpenError.
FormatContextPtr openInput(const std::filesystem::path& path, MediaKind kind);

// Whether a stream is a moving picture: a video stream that is not an attached picture (cover art).
bool isPictureStream(const AVStream& stream);

// Fills in the picture size of every moving-picture stream of `context` (opened from `path` by
// openInput) whose container leaves it to the bitstream: MP4 and QuickTime give MPEG-4 Part 2 and
// H.263 tracks no size of their own until a picture is read. FFmpeg looks for it in a second
// opening of the file, reading until every stream's parameters are known but no further than a
// few megabytes or seconds, so `context` itself reads on from where it was. Does nothing when
// every size is known; a size still unknown afterwards stays 0×0.
void findMissingPictureSizes(AVFormatContext& context, const std::filesystem::path& path, MediaKind kind);

}  // namespace reelcore::platform
