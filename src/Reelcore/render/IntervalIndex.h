#pragma once

#include <cstddef>
#include <vector>

namespace reelcore {

// Open time intervals, found by a moment: which of them hold it. Made once; each query costs
// about the logarithm of the count for every interval it finds, however many there are, so a
// frame of a long project looks only at what lies around its own time.
class IntervalIndex {
public:
    struct Interval {
        double from = 0;
        double to = 0;
    };

    IntervalIndex() = default;
    // Intervals with a bound that is not a number hold no moment and are never found.
    explicit IntervalIndex(const std::vector<Interval>& intervals);

    // The positions (into the list given) of the intervals with from < t < to, ascending.
    std::vector<size_t> at(double t) const;
    // Whether any interval holds t.
    bool any(double t) const;

private:
    // Visits the entries in [0, end) of the node's span whose `to` exceeds t; stops early when
    // `visit` returns false. Returns false when stopped.
    template <typename Visit>
    bool collect(size_t node, size_t lo, size_t hi, size_t end, double t, Visit&& visit) const;

    std::vector<size_t> order_;   // positions sorted by `from`
    std::vector<double> froms_;   // `from` in that order
    std::vector<double> tos_;     // `to` in that order
    std::vector<double> reach_;   // per tree node: the largest `to` below it
    size_t leaves_ = 0;
};

}  // namespace reelcore
