/*
 * Measures where an export's time goes. Pipeline threads add nanoseconds and frame counts to
 * shared atomic counters, and a sampling thread turns the growth of those totals over each step
 * into a row. The two tables of member pointers pair each counter with its row field, so sampling
 * and averaging loop over the same lists. Rows are appended and copied under the mutex, which lets
 * a caller read them while sampling goes on.
 */
#include "Reelcore/render/ExportTimeline.h"

#include <fmt/core.h>

#include <array>
#include <iterator>

#include "Reelcore/platform/Concurrency.h"

namespace reelcore {

using Clock = std::chrono::steady_clock;

// Without a counter the clock is never read, so an untimed stage costs only the null checks.
ExportTimeline::Span::Span(std::atomic<int64_t>* into) : into_(into) {
    if (into_) from_ = Clock::now();
}

ExportTimeline::Span::~Span() {
    // The whole span is added when it ends: a 250 ms wait counts fully in the 100 ms step it ends
    // in, as a share of about 2.5, and as nothing in the steps before. Relaxed order is enough
    // because the counter is only a sum and publishes no other data.
    if (into_)
        into_->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from_).count(),
                         std::memory_order_relaxed);
}

ExportTimeline::~ExportTimeline() { stop(); }

void ExportTimeline::start(std::chrono::milliseconds step) {
    // Assigning to a thread that is still joinable would terminate the process, and step_ may only
    // change while no sampler reads it.
    stop();
    step_ = step;
    // Set before the thread exists, or the sampler could find it false and end at once.
    running_ = true;
    thread_ = std::thread([this] { sample(); });
}

void ExportTimeline::stop() {
    running_ = false;
    // The sampler may be asleep, so this can wait for about a step.
    if (thread_.joinable()) thread_.join();
}

std::vector<ExportTimeline::Row> ExportTimeline::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

namespace {

// Each timed stage: the counter it adds its nanoseconds to and the row's share it becomes.
struct Stage {
    std::atomic<int64_t> ExportTimeline::Counters::*spent;
    double ExportTimeline::Row::*share;
};
constexpr Stage stages[] = {
    {&ExportTimeline::Counters::decoding, &ExportTimeline::Row::decoding},
    {&ExportTimeline::Counters::decodedAhead, &ExportTimeline::Row::decodedAhead},
    {&ExportTimeline::Counters::pumpForPicture, &ExportTimeline::Row::pumpForPicture},
    {&ExportTimeline::Counters::pumpForRoom, &ExportTimeline::Row::pumpForRoom},
    {&ExportTimeline::Counters::drawing, &ExportTimeline::Row::drawing},
    {&ExportTimeline::Counters::workersIdle, &ExportTimeline::Row::workersIdle},
    {&ExportTimeline::Counters::encoding, &ExportTimeline::Row::encoding},
    {&ExportTimeline::Counters::appenderIdle, &ExportTimeline::Row::appenderIdle},
};
// Also the index in the sampled totals where the frame counts begin.
constexpr size_t stageCount = std::size(stages);

// Each counted frame: the counter and the row's number.
struct Count {
    std::atomic<int64_t> ExportTimeline::Counters::*counter;
    int64_t ExportTimeline::Row::*frames;
};
constexpr Count counts[] = {
    {&ExportTimeline::Counters::decoded, &ExportTimeline::Row::decoded},
    {&ExportTimeline::Counters::drawn, &ExportTimeline::Row::drawn},
    {&ExportTimeline::Counters::appended, &ExportTimeline::Row::appended},
};

}  // namespace

void ExportTimeline::sample() {
    // Every counter at one moment, stages first.
    using Totals = std::array<int64_t, stageCount + std::size(counts)>;
    const auto read = [this] {
        Totals totals{};
        for (size_t i = 0; i < stageCount; ++i) totals[i] = (counters_.*stages[i].spent).load();
        for (size_t i = 0; i < std::size(counts); ++i) totals[stageCount + i] = (counters_.*counts[i].counter).load();
        return totals;
    };
    const auto began = Clock::now();
    auto at = began;
    Totals last = read();
    double lastCpu = platform::processCpuSeconds();
    while (running_) {
        // A stop during this sleep still yields a last row for the step under way.
        std::this_thread::sleep_until(at + step_);
        const auto now = Clock::now();
        const Totals totals = read();
        const double cpu = platform::processCpuSeconds();
        // The measured length, as the sleep may overrun the step.
        const double span = std::chrono::duration<double>(now - at).count();
        Row row;
        row.time = std::chrono::duration<double>(now - began).count();
        // Two workers drawing 80 ms each in a 100 ms step give 0.16 s / 0.1 s = 1.6.
        for (size_t i = 0; i < stageCount; ++i) row.*stages[i].share = double(totals[i] - last[i]) / 1e9 / span;
        for (size_t i = 0; i < std::size(counts); ++i)
            row.*counts[i].frames = totals[stageCount + i] - last[stageCount + i];
        row.cores = (cpu - lastCpu) / span;
        {
            std::lock_guard lock(mutex_);
            rows_.push_back(row);
        }
        // The next step starts from this same reading, so growth during the loop's own work is not
        // lost.
        last = totals;
        lastCpu = cpu;
        at = now;
    }
}

std::string ExportTimeline::table() const {
    const std::vector<Row> rows = this->rows();
    std::string out =
        "     t   decoder busy/ahead   pump waits picture/room   workers drawing/idle   encoder busy/starved"
        "   frames dec/drawn/out   cores\n";
    const auto line = [&](const std::string& label, const Row& r) {
        out += fmt::format("{:>6}   {:>12.2f} {:>5.2f}   {:>18.2f} {:>5.2f}   {:>15.2f} {:>5.2f}   {:>13.2f} {:>7.2f}"
                           "   {:>10} {:>5} {:>5}   {:>5.2f}\n",
                           label, r.decoding, r.decodedAhead, r.pumpForPicture, r.pumpForRoom, r.drawing,
                           r.workersIdle, r.encoding, r.appenderIdle, r.decoded, r.drawn, r.appended, r.cores);
    };
    // The last line: the shares and cores averaged over the steps, the frames summed.
    Row mean;
    for (const Row& r : rows) {
        line(fmt::format("{:.1f}", r.time), r);
        // Each row weighs the same whatever its real length; without rows nothing is divided and
        // only the heading is returned.
        for (const Stage& stage : stages) mean.*stage.share += r.*stage.share / double(rows.size());
        for (const Count& count : counts) mean.*count.frames += r.*count.frames;
        mean.cores += r.cores / double(rows.size());
    }
    if (!rows.empty()) line("mean", mean);
    return out;
}

}  // namespace reelcore
