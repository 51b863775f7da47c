#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Where an export's time goes: how its stages (decoding, the video pump, the render workers, the
// hand-over to the encoder, the encoder) spend each 100 ms, and how many cores the process keeps
// busy. Off unless a caller asks for it (the benchmarks do); the export then counts into it.
namespace reelcore {

class ExportTimeline {
public:
    // What the pipeline counts as it runs: frames passed on and nanoseconds spent, since the start.
    // Several exports running together count into one.
    struct Counters {
        std::atomic<int64_t> decoded{0};     // pictures out of the decoder
        std::atomic<int64_t> drawn{0};       // output frames drawn
        std::atomic<int64_t> appended{0};    // output frames handed to the encoder
        std::atomic<int64_t> decoding{0};    // the decoding thread inside the decoder
        std::atomic<int64_t> decodedAhead{0};  // … waiting, every reader's queue full
        std::atomic<int64_t> pumpForPicture{0};  // the video pump waiting for a decoded picture
        std::atomic<int64_t> pumpForRoom{0};     // … for a free slot to draw into
        std::atomic<int64_t> drawing{0};     // render workers drawing (summed over workers)
        std::atomic<int64_t> workersIdle{0}; // … waiting for a frame to draw
        std::atomic<int64_t> encoding{0};    // the appender inside the encoder's append
        std::atomic<int64_t> appenderIdle{0};  // … waiting for the next frame in order
    };

    // One 100 ms step: the share of the step each stage spent so (for the workers: how many were
    // busy on average), the frames handed to the encoder and the cores the process kept busy.
    struct Row {
        double time = 0;  // the step's end, seconds since the start
        double decoding = 0, decodedAhead = 0, pumpForPicture = 0, pumpForRoom = 0;
        double drawing = 0, workersIdle = 0, encoding = 0, appenderIdle = 0;
        int64_t decoded = 0, drawn = 0, appended = 0;
        double cores = 0;
    };

    ExportTimeline() = default;
    ExportTimeline(const ExportTimeline&) = delete;
    ExportTimeline& operator=(const ExportTimeline&) = delete;
    ~ExportTimeline();

    Counters& counters() { return counters_; }

    // Sampling runs from start() to stop() on a thread of its own.
    void start(std::chrono::milliseconds step = std::chrono::milliseconds(100));
    void stop();
    std::vector<Row> rows() const;
    // The rows as a table, with the whole run's averages last.
    std::string table() const;

    // Adds the time since `from` to a counter; the pipeline's stages time themselves with it.
    class Span {
    public:
        explicit Span(std::atomic<int64_t>* into);
        ~Span();
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

    private:
        std::atomic<int64_t>* into_;
        std::chrono::steady_clock::time_point from_;
    };

private:
    void sample();

    Counters counters_;
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::chrono::milliseconds step_{100};
};

// A span that counts into `counter` of a timeline that may be absent.
inline ExportTimeline::Span timed(ExportTimeline::Counters* counters, std::atomic<int64_t> ExportTimeline::Counters::*counter) {
    return ExportTimeline::Span(counters ? &(counters->*counter) : nullptr);
}

}  // namespace reelcore
