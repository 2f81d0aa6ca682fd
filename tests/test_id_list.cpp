// The id list: how it is made and owned, and how a host steps through a list.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_failure.h"
#include <tarnvik/filter_interface.h>
#include "filter_layout.h"
#include "test_images.h"

namespace {

// A filter of another id, to show the list comes from the most derived class.
class CountingFilter : public FilterBase {
public:
    // Counts the calls GetIdList makes to GetId, which shows whether the list is built once or on
    // each request.
    int getIdCalls = 0;
    FilterId GetId() override
    {
        ++getIdCalls;
        return 0x54534554;  // "TEST"
    }
    // Completes the interface so that the class can be instantiated; no test here calls it.
    int32_t Process(int32_t, int32_t, const uint8_t*, uint8_t*, int32_t) override { return 1; }
};

TEST(GetIdList, IsBlueOnceAndTheSamePointerAfterwards)
{
    FilterBase* f = static_cast<FilterBase*>(CreateInstance());
    const char* list = f->GetIdList();
    ASSERT_NE(list, nullptr);
    // Six bytes include the terminating zero, so this also proves that nothing follows the
    // separator.
    EXPECT_EQ(memcmp(list, "BLUE;", 6), 0);
    EXPECT_EQ(f->GetIdList(), list);
    EXPECT_EQ(f->NextIdInList(list), nullptr) << "the module names one filter";
    delete f;
}

TEST(GetIdList, UsesTheMostDerivedIdAndAsksForItOnce)
{
    CountingFilter* f = new CountingFilter;
    FilterBase* base = f;
    // The call goes through the base class, so "TEST;" can only come from virtual dispatch to the
    // derived GetId.
    const char* list = base->GetIdList();
    EXPECT_STREQ(list, "TEST;");
    EXPECT_EQ(base->GetIdList(), list);
    EXPECT_EQ(f->getIdCalls, 1);
    delete static_cast<FilterInterface*>(f);
}

TEST(GetIdList, ReturnsNullWhenAllocationFailsAndTriesAgainLater)
{
    FilterBase* f = static_cast<FilterBase*>(CreateInstance());
    {
        allocation::FailureScope failing;
        EXPECT_EQ(f->GetIdList(), nullptr);
        EXPECT_EQ(failing.failures(), 1);
        // A failed attempt must leave the stored pointer null. That is what lets the later call
        // build the list instead of returning a broken one.
        EXPECT_EQ(ReadLayout(f).idList, nullptr);
    }
    const char* list = f->GetIdList();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list, "BLUE;");
    delete f;
}

TEST(NextIdInList, Cases)
{
    FilterBase* f = static_cast<FilterBase*>(CreateInstance());
    // Each case gives a start offset into its text and the offset of the expected result, with a
    // negative value standing for null.
    for (const IdListCase& c : kIdListCases) {
        const char* position = c.text + c.start;
        const char* result = f->NextIdInList(position);
        if (c.expected < 0)
            EXPECT_EQ(result, nullptr) << "\"" << position << "\"";
        else
            EXPECT_EQ(result, c.text + c.expected) << "\"" << position << "\"";
    }
    EXPECT_EQ(f->NextIdInList(nullptr), nullptr);
    delete f;
}

TEST(NextIdInList, WalksAListTheWayHostsDo)
{
    const char list[] = "BLUE;GRN_;RED_;";
    FilterBase* f = static_cast<FilterBase*>(CreateInstance());
    std::vector<std::string> ids;
    const char* entry = list;
    // The search only finds entries after the current one, so the first id is taken before the
    // loop.
    ids.push_back(std::string(entry, 4));
    // The result points at the separator before the next id, hence p + 1 for both the id and the
    // next search. Here p is 4, then 9; the search from 10 finds only the final separator and
    // returns null.
    for (const char* p = f->NextIdInList(entry); p != nullptr; p = f->NextIdInList(p + 1))
        ids.push_back(std::string(p + 1, 4));
    EXPECT_EQ(ids, (std::vector<std::string>{"BLUE", "GRN_", "RED_"}));
    delete f;
}

} // namespace
