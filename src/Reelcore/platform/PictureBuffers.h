#pragma once

#include <memory>

struct AVCodecContext;

// The memory a video decoder decodes its pictures into.
//
// FFmpeg's own buffers are zero-filled from the heap as the decoder first needs them, so a
// decoder that has just opened spends much of its first frames writing zeros and taking page
// faults on a phone-sized picture (about 5 MB each, a dozen or more in flight). These come
// straight from the system as large pages where it allows (already zero, as the decoder
// expects), and a picture's memory let go by one decoder serves the next decoder of that size:
// a spare decoder, a new playback or the next still start with memory already in place.
namespace reelcore::platform {

class PictureBuffers;

// Makes the decoder take its pictures from the buffers; the returned handle keeps them for as long
// as the decoder lives (pictures it handed out keep their own memory alive after it). Decoders
// that do not take such buffers, and hardware formats, keep FFmpeg's own.
std::shared_ptr<PictureBuffers> usePictureBuffers(AVCodecContext* codec);

// Bytes of picture memory kept for reuse now, in all (for tests and measurements).
size_t keptPictureBytes();

}  // namespace reelcore::platform
