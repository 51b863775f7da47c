/*
 * Fills in one report by hand with figures that agree with each other: 600 frames are 20 s at 30
 * fps, both durations are 20, and the encoded and display sizes match; a test gets its own copy to
 * alter.
 */
#pragma once

#include "Reelcore/model/MediaInspector.h"

namespace reelcore::testing {

// An upload-ready 20 s iPhone preview as inspection reports it.
inline MediaReport uploadReadyReport() {
    MediaReport m;
    m.url = "/tmp/Preview.mp4";
    m.fileSize = 30'000'000;
    m.fileExtension = "mp4";
    m.duration = 20;
    m.videoTrackCount = 1;
    VideoInfo v;
    v.codec = "avc1";
    v.codecName = "H.264";
    v.encodedSize = {886, 1920};
    v.displaySize = {886, 1920};
    v.nominalFrameRate = 30;
    v.peakFrameRate = 30;
    v.frameCount = 600;
    v.bitRate = 11'000'000;
    v.h264 = H264ProfileLevel{100, 40};
    v.duration = 20;
    m.video = v;
    m.audio.push_back({"aac ", "AAC", 2, 44100, 256'000});
    return m;
}

}  // namespace reelcore::testing
