// The budget a batch's files in flight share: who goes on at once, who waits, and who goes on
// when another's share is freed.
#include <gtest/gtest.h>

#include "batch/shared_budget.h"

namespace {

using tarnvik::batch::SharedBudget;
using Files = std::vector<size_t>;

TEST(SharedBudget, FilesGoOnWhileTheyFitTogetherAndWaitTheirTurnElse)
{
    SharedBudget budget(100);
    EXPECT_TRUE(budget.Ask(0, 55));
    EXPECT_FALSE(budget.Ask(1, 55));  // 110 together: waits
    EXPECT_TRUE(budget.Ask(2, 45));   // 100 together: fits
    EXPECT_TRUE(budget.Ask(3, 0));    // holds nothing: never waits
    EXPECT_FALSE(budget.Ask(4, 10));
    EXPECT_EQ(budget.Release(3), Files{});      // held nothing: frees nothing
    EXPECT_EQ(budget.Release(2), Files{4});     // 55 + 10 fit; 1 still does not
    EXPECT_EQ(budget.Release(0), Files{1});     // 10 + 55
    EXPECT_EQ(budget.Release(1), Files{});
    EXPECT_EQ(budget.Release(4), Files{});
    EXPECT_TRUE(budget.Ask(5, 100));
}

TEST(SharedBudget, AFileLargerThanTheBudgetGoesOnAloneAndAWaitingFileCanLeave)
{
    SharedBudget budget(100);
    EXPECT_TRUE(budget.Ask(0, 250));  // nothing else holds anything: alone, it goes on
    EXPECT_FALSE(budget.Ask(1, 1));
    EXPECT_FALSE(budget.Ask(2, 30));
    EXPECT_EQ(budget.Release(1), Files{});  // given up while waiting: it leaves the queue
    EXPECT_EQ(budget.Release(0), Files{2});
    EXPECT_FALSE(budget.Ask(3, 80));
    EXPECT_EQ(budget.Release(2), Files{3});
}

} // namespace
