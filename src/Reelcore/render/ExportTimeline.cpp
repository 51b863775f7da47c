#include "Reelcore/render/ExportTimeline.h"

#include <fmt/core.h>

#include "Reelcore/platform/Concurrency.h"

namespace reelcore {

using Clock = std::chrono::steady_clock;

ExportTimeline::Span::Span(std::atomic<int64_t>* into) : into_(into) {
    if (into_) from_ = Clock::now();
}

ExportTimeline::Span::~Span() {
    if (into_)
        into_->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from_).count(),
                         std::memory_order_relaxed);
}

ExportTimeline::~ExportTimeline() { stop(); }

void ExportTimeline::start(std::chrono::milliseconds step) {
    stop();
    step_ = step;
    running_ = true;
    thread_ = std::thread([this] { sample(); });
}

void ExportTimeline::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

std::vector<ExportTimeline::Row> ExportTimeline::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void ExportTimeline::sample() {
    struct Totals {
        int64_t ns[8];
        int64_t decoded, drawn, appended;
    };
    const auto read = [this] {
        const Counters& c = counters_;
        return Totals{{c.decoding.load(), c.decodedAhead.load(), c.pumpForPicture.load(), c.pumpForRoom.load(),
                       c.drawing.load(), c.workersIdle.load(), c.encoding.load(), c.appenderIdle.load()},
                      c.decoded.load(),
                      c.drawn.load(),
                      c.appended.load()};
    };
    const auto began = Clock::now();
    auto at = began;
    Totals last = read();
    double lastCpu = platform::processCpuSeconds();
    while (running_) {
        const auto next = at + step_;
        std::this_thread::sleep_until(next);
        const auto now = Clock::now();
        const Totals totals = read();
        const double cpu = platform::processCpuSeconds();
        const double span = std::chrono::duration<double>(now - at).count();
        const auto share = [&](int i) { return double(totals.ns[i] - last.ns[i]) / 1e9 / span; };
        Row row;
        row.time = std::chrono::duration<double>(now - began).count();
        row.decoding = share(0);
        row.decodedAhead = share(1);
        row.pumpForPicture = share(2);
        row.pumpForRoom = share(3);
        row.drawing = share(4);
        row.workersIdle = share(5);
        row.encoding = share(6);
        row.appenderIdle = share(7);
        row.decoded = totals.decoded - last.decoded;
        row.drawn = totals.drawn - last.drawn;
        row.appended = totals.appended - last.appended;
        row.cores = (cpu - lastCpu) / span;
        {
            std::lock_guard lock(mutex_);
            rows_.push_back(row);
        }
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
    Row sum;
    for (const Row& r : rows) {
        line(fmt::format("{:.1f}", r.time), r);
        sum.decoding += r.decoding;
        sum.decodedAhead += r.decodedAhead;
        sum.pumpForPicture += r.pumpForPicture;
        sum.pumpForRoom += r.pumpForRoom;
        sum.drawing += r.drawing;
        sum.workersIdle += r.workersIdle;
        sum.encoding += r.encoding;
        sum.appenderIdle += r.appenderIdle;
        sum.decoded += r.decoded;
        sum.drawn += r.drawn;
        sum.appended += r.appended;
        sum.cores += r.cores;
    }
    if (!rows.empty()) {
        const double n = double(rows.size());
        Row mean = sum;
        for (double* v : {&mean.decoding, &mean.decodedAhead, &mean.pumpForPicture, &mean.pumpForRoom, &mean.drawing,
                          &mean.workersIdle, &mean.encoding, &mean.appenderIdle, &mean.cores})
            *v /= n;
        line("mean", mean);
    }
    return out;
}

}  // namespace reelcore
