/*
 * Synthesises a pulsing tone and saves it as a float WAVE file. writeDemoSong builds the whole
 * file in memory: header() supplies the chunk headers, then sample() runs once per frame and its
 * bits go to each channel. Header and data take their sizes from the same constants, so the
 * announced length matches the bytes that follow.
 */
#include "Reelsmith/snapshot/DemoSong.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

#include "Reelsmith/snapshot/Snapshot.h"

namespace reelsmith::DemoSong {

namespace {

constexpr int kBytesPerSample = 4;
constexpr uint16_t kIeeeFloat = 3;

void put32(QByteArray& bytes, uint32_t value) {
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

void put16(QByteArray& bytes, uint16_t value) {
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

// RIFF header, a format chunk for IEEE float (with its empty extension, as non-PCM formats
// carry), the frame count in a fact chunk, and the data chunk's header.
QByteArray header() {
    const uint32_t dataBytes = uint32_t(kFrames * kChannels * kBytesPerSample);
    QByteArray h;
    h.append("RIFF");
    // Counts everything after this field: "WAVE", the format and fact chunks, the data chunk's
    // header and the samples, so 50 + 12,348,000 = 12,348,050.
    put32(h, 4 + (8 + 18) + (8 + 4) + 8 + dataBytes);
    h.append("WAVE");
    h.append("fmt ");
    put32(h, 18);
    put16(h, kIeeeFloat);
    put16(h, kChannels);
    put32(h, kSampleRate);
    put32(h, kSampleRate * kChannels * kBytesPerSample);
    put16(h, kChannels * kBytesPerSample);
    put16(h, 8 * kBytesPerSample);
    put16(h, 0);
    h.append("fact");
    put32(h, 4);
    put32(h, uint32_t(kFrames));
    h.append("data");
    put32(h, dataBytes);
    return h;
}

}  // namespace

float sample(int64_t index) {
    const double t = double(index) / kSampleRate;
    double envelope;
    if (t < 12)
        envelope = 0.25;
    else if (t < 22)
        envelope = 0.25 + 0.05 * (t - 12);
    else if (t < 48)
        envelope = 0.85;
    else if (t < 54)
        envelope = 0.3;
    else
        envelope = 0.75;
    // Position within the current half-second pulse, from 0 up to 1: t = 0.75 gives 1.5 - 1 = 0.5,
    // where the pulse has decayed to about 0.38.
    const double f = 2 * t - std::floor(2 * t);
    const double pulse = 0.35 + 0.65 * std::exp(-6 * f);
    const double tremolo = 0.8 + 0.2 * std::sin(0.9 * t);
    const double tone = std::sin(1382.300767579509 * t);
    return float((((tremolo * envelope) * pulse) * tone) * 0.9);
}

void writeDemoSong(const QString& path) {
    QByteArray bytes = header();
    const qsizetype start = bytes.size();
    bytes.resize(start + qsizetype(kFrames * kChannels * kBytesPerSample));
    // Taken after the resize, which may move the buffer.
    char* out = bytes.data() + start;
    for (int64_t i = 0; i < kFrames; ++i) {
        const float v = sample(i);
        uint32_t bits;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        for (int c = 0; c < kChannels; ++c, out += kBytesPerSample) qToLittleEndian(bits, out);
    }
    QFile file(path);
    // QFile buffers writes, so a full disk may show only at the flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw Snapshot::Failure(QStringLiteral("couldn't write the demo song %1: %2")
                                    .arg(Snapshot::shownName(path), file.errorString().toLower())
                                    .toStdString());
}

}  // namespace reelsmith::DemoSong
