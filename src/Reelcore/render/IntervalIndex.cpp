/*
 * Finds the intervals that strictly contain a time, both ends excluded. The constructor sorts them
 * by start and builds a tree of maximum ends; a query finds by binary search how many start early
 * enough, then descends only where some end lies after the time.
 */
#include "Reelcore/render/IntervalIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace reelcore {

IntervalIndex::IntervalIndex(const std::vector<Interval>& intervals) {
    // A NaN start would break the ordering that the sort and binary search rely on.
    for (size_t i = 0; i < intervals.size(); ++i)
        if (!std::isnan(intervals[i].from) && !std::isnan(intervals[i].to)) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](size_t a, size_t b) { return intervals[a].from < intervals[b].from; });
    for (size_t i : order_) {
        froms_.push_back(intervals[i].from);
        tos_.push_back(intervals[i].to);
    }
    // A tree over the sorted entries, each node holding the farthest end beneath it.
    leaves_ = 1;
    while (leaves_ < order_.size()) leaves_ *= 2;
    // Three entries give four leaves at nodes 4 to 7; the spare one keeps minus infinity, which
    // exceeds no time.
    reach_.assign(2 * leaves_, -std::numeric_limits<double>::infinity());
    for (size_t k = 0; k < tos_.size(); ++k) reach_[leaves_ + k] = tos_[k];
    for (size_t node = leaves_ - 1; node >= 1; --node) reach_[node] = std::max(reach_[2 * node], reach_[2 * node + 1]);
}

template <typename Visit>
bool IntervalIndex::collect(size_t node, size_t lo, size_t hi, size_t end, double t, Visit&& visit) const {
    // Returns false only when a visit asked to stop, which also skips the right half.
    if (lo >= end || !(reach_[node] > t)) return true;
    if (hi - lo == 1) return visit(lo);
    const size_t mid = (lo + hi) / 2;
    return collect(2 * node, lo, mid, end, t, visit) && collect(2 * node + 1, mid, hi, end, t, visit);
}

std::vector<size_t> IntervalIndex::at(double t) const {
    std::vector<size_t> found;
    if (order_.empty() || std::isnan(t)) return found;
    // Entries that begin before t; of them, those that end after it.
    const size_t end = size_t(std::lower_bound(froms_.begin(), froms_.end(), t) - froms_.begin());
    collect(1, 0, leaves_, end, t, [&](size_t k) {
        found.push_back(order_[k]);
        return true;
    });
    // Hits arrive by start; callers get ascending original indices.
    std::sort(found.begin(), found.end());
    return found;
}

bool IntervalIndex::any(double t) const {
    if (order_.empty() || std::isnan(t)) return false;
    const size_t end = size_t(std::lower_bound(froms_.begin(), froms_.end(), t) - froms_.begin());
    // The first hit stops the walk, so false from it means one was found.
    return !collect(1, 0, leaves_, end, t, [](size_t) { return false; });
}

}  // namespace reelcore
