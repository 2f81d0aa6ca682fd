// Filter objects: the factory, their members, their independence and their destruction.
#include <gtest/gtest.h>

#include "allocation_failure.h"
#include <tarnvik/filter_interface.h>
#include "filter_layout.h"

namespace {

// Objects from the factory are examined both through their interface and through a direct reading
// of their members. The id list pointer starts null, is filled by the first GetIdList call and is
// released with the object. Allocation helpers count frees and force failures, and each is set up
// just before the step it observes.
const FilterId kBlue = 0x45554C42;

TEST(CreateInstance, MakesZeroedIndependentObjects)
{
    FilterInterface* first = CreateInstance();
    FilterInterface* second = CreateInstance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The members are read before any GetIdList call, because the first such call stores the list
    // pointer in the object.
    for (FilterInterface* f : {first, second}) {
        const FilterLayout layout = ReadLayout(f);
        EXPECT_EQ(layout.reserved1, 0);
        EXPECT_EQ(layout.reserved2, 0);
        EXPECT_EQ(layout.idList, nullptr);
    }
    const char* firstList = static_cast<FilterBase*>(first)->GetIdList();
    EXPECT_EQ(ReadLayout(first).idList, firstList);
    EXPECT_EQ(ReadLayout(second).idList, nullptr) << "objects share state";
    delete first;

    // The other object is still whole.
    EXPECT_EQ(second->GetId(), kBlue);
    // A row of one pixel takes four bytes, three for colour and one for padding.
    uint8_t pixel[4] = {10, 20, 30, 0};
    EXPECT_EQ(second->Process(1, 1, pixel, pixel, 0), 1);
    // Green lands halfway between the largest and smallest channel. For 30 and 10 that is 20 in
    // exact arithmetic, but rounding toward zero leaves 19.
    EXPECT_EQ(pixel[1], 19);
    EXPECT_STREQ(static_cast<FilterBase*>(second)->GetIdList(), "BLUE;");
    delete second;
}

TEST(GetId, IsBlueBeforeAndAfterEveryOtherCall)
{
    FilterInterface* f = CreateInstance();
    EXPECT_EQ(f->GetId(), kBlue);
    uint8_t pixel[4] = {1, 2, 3, 0};
    f->Process(1, 1, pixel, pixel, 0);
    EXPECT_EQ(f->GetId(), kBlue);
    static_cast<FilterBase*>(f)->GetIdList();
    EXPECT_EQ(f->GetId(), kBlue);
    const FilterLayout layout = ReadLayout(f);
    EXPECT_EQ(layout.reserved1, 0);
    EXPECT_EQ(layout.reserved2, 0);
    delete f;
}

TEST(Destruction, ThroughTheInterfaceReleasesTheIdList)
{
    FilterInterface* f = CreateInstance();
    const char* list = static_cast<FilterBase*>(f)->GetIdList();
    ASSERT_NE(list, nullptr);
    // The recorder starts after the list exists, so it sees only what the delete below frees.
    allocation::FreeRecorder frees;
    delete f;
    EXPECT_EQ(frees.count(), 1);
    EXPECT_TRUE(frees.freed(list));
}

TEST(Destruction, WithoutAnIdListReleasesOnlyTheObject)
{
    FilterInterface* f = CreateInstance();
    allocation::FreeRecorder frees;
    delete static_cast<FilterBase*>(f);
    EXPECT_EQ(frees.count(), 0);  // the object itself goes back through operator delete
}

TEST(CreateInstance, ReturnsNullWhenAllocationFailsAndRecovers)
{
    {
        // The inner block ends the forced failure before the next CreateInstance, which has to
        // succeed.
        allocation::FailureScope failing;
        EXPECT_EQ(CreateInstance(), nullptr);
        EXPECT_EQ(failing.failures(), 1);
    }
    FilterInterface* f = CreateInstance();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetId(), kBlue);
    delete f;
}

} // namespace
