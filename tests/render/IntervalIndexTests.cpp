/*
 * Checks an interval index against a plain scan of the same list. The scan's positions come in
 * ascending order, and at() must return the same ones in that order. Hand-picked edge cases come
 * first, then random lists, where any() must also agree with the scan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Reelcore/render/IntervalIndex.h"

using namespace reelcore;

namespace {

// Both comparisons are strict and false for NaN, so an empty or reversed interval or a NaN bound
// never matches.
std::vector<size_t> holding(const std::vector<IntervalIndex::Interval>& intervals, double t) {
    std::vector<size_t> found;
    for (size_t i = 0; i < intervals.size(); ++i)
        if (intervals[i].from < t && t < intervals[i].to) found.push_back(i);
    return found;
}

}  // namespace

TEST(IntervalIndex, FindsExactlyTheIntervalsHoldingAMoment) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // At 2.5 the scan gives 0, 1, 2 and 10: equal intervals are each reported.
    const std::vector<IntervalIndex::Interval> intervals{
        {0, 10}, {2, 3}, {2, 3}, {5, 5}, {7, 6}, {-inf, 1}, {9, inf}, {nan, 4}, {1, nan}, {3, 12}, {-1e308, 1e308}};
    const IntervalIndex index(intervals);
    for (double t : {-1e300, -1.0, 0.0, 0.5, 1.0, 2.0, 2.5, 3.0, 5.0, 6.5, 9.5, 10.0, 11.0, 1e300, inf})
        EXPECT_EQ(index.at(t), holding(intervals, t)) << t;
    EXPECT_TRUE(index.at(nan).empty());
    EXPECT_EQ(index.any(2.5), true);
    EXPECT_EQ(IntervalIndex(std::vector<IntervalIndex::Interval>{{0, 1}}).any(1.0), false);  // open at both ends
    EXPECT_TRUE(IntervalIndex().at(1).empty());
    EXPECT_FALSE(IntervalIndex().any(1));
}

TEST(IntervalIndex, AgreesWithLookingAtEveryInterval) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> start(0, 100), length(0, 8);
    for (size_t count : {1u, 2u, 3u, 17u, 64u, 65u, 1000u}) {
        std::vector<IntervalIndex::Interval> intervals;
        for (size_t i = 0; i < count; ++i) {
            const double from = std::round(start(random) * 4) / 4;  // many ties
            // Every fifth length is stretched tenfold, so long intervals overlap many short ones.
            intervals.push_back({from, from + length(random) * (i % 5 == 0 ? 10 : 1)});
        }
        const IntervalIndex index(intervals);
        // Eighths are exact in binary, so t lands exactly on the quarter-step starts, which must
        // not match.
        for (double t = -1; t < 110; t += 0.125) {
            ASSERT_EQ(index.at(t), holding(intervals, t)) << count << " at " << t;
            ASSERT_EQ(index.any(t), !holding(intervals, t).empty()) << count << " at " << t;
        }
    }
}
