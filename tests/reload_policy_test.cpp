// The reload policy after a web process ended: how many reloads within which time, before the window stops.
#include "shell/core/reload_policy.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using shell::ReloadLimit;
using shell::ReloadPolicy;
using std::chrono::seconds;

struct EndsCase {
    std::string name;
    ReloadLimit limit;
    std::vector<int> ends_at;  // seconds after the start, in order
    std::vector<bool> reloads; // the answer to each end
};

class ReloadPolicyEnds : public testing::TestWithParam<EndsCase> {};

TEST_P(ReloadPolicyEnds, AnswersEachEnd) {
    const EndsCase& c = GetParam();
    ReloadPolicy policy(c.limit);
    const auto start = ReloadPolicy::Clock::time_point{} + std::chrono::hours(1);
    std::vector<bool> answers;
    for (int at : c.ends_at)
        answers.push_back(policy.on_process_ended(start + seconds(at)));
    EXPECT_EQ(answers, c.reloads);
}

const ReloadLimit kDefault{};

INSTANTIATE_TEST_SUITE_P(
    Table, ReloadPolicyEnds,
    testing::Values(
        // The default: three reloads within 30 s, the fourth end within them stops.
        EndsCase{"ThreeReloadsThenStop", kDefault, {0, 1, 2, 3}, {true, true, true, false}},
        EndsCase{"OneEndReloads", kDefault, {0}, {true}},
        // Ends farther apart than the window never add up, however many there are.
        EndsCase{
            "SpreadOutEndsAlwaysReload", kDefault, {0, 11, 22, 33, 44, 55, 66}, std::vector<bool>(7, true)},
        // An end exactly a window after an earlier one still counts with it; a second later it no longer
        // does.
        EndsCase{"EndAtTheWindowsEdgeCounts", kDefault, {0, 10, 20, 30}, {true, true, true, false}},
        EndsCase{"EndPastTheWindowsEdge", kDefault, {0, 10, 20, 31}, {true, true, true, true}},
        // A burst after a quiet time: the earlier ends have expired.
        EndsCase{"BurstAfterQuietTime",
                 kDefault,
                 {0, 1, 100, 101, 102, 103},
                 {true, true, true, true, true, false}},
        EndsCase{"NoReloadsAllowed", ReloadLimit{0, seconds(30)}, {0, 100}, {false, false}},
        EndsCase{"OneReloadPerMinute", ReloadLimit{1, seconds(60)}, {0, 59, 120}, {true, false, true}}),
    [](const testing::TestParamInfo<EndsCase>& info) { return info.param.name; });

TEST(ReloadPolicy, ResetStartsOverAfterAStop) {
    ReloadPolicy policy;
    const auto now = ReloadPolicy::Clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(policy.on_process_ended(now));
    ASSERT_FALSE(policy.on_process_ended(now));
    EXPECT_EQ(policy.recent_ends(), 4u);

    // The user's new start: the next end within the same seconds reloads again, up to the limit.
    policy.reset();
    EXPECT_EQ(policy.recent_ends(), 0u);
    EXPECT_TRUE(policy.on_process_ended(now));
    EXPECT_TRUE(policy.on_process_ended(now));
    EXPECT_TRUE(policy.on_process_ended(now));
    EXPECT_FALSE(policy.on_process_ended(now));
}

} // namespace
