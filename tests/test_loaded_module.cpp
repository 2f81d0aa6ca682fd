// Tarnvik.so as a host sees it: loaded with dlopen, one symbol resolved by name, every colour
// through the interface.
#include <dlfcn.h>

#include <vector>

#include <gtest/gtest.h>

#include <tarnvik/filter_interface.h>
#include "test_images.h"

namespace {

// Opens the built module afresh for each test and looks up its factory by name, so the tests reach
// the filter only through that pointer and the virtual interface. Objects must be deleted before
// TearDown closes the module, because their code lives in it.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle_ = dlopen(TARNVIK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        create_ = reinterpret_cast<CreateInstanceFunction>(dlsym(handle_, "CreateInstance"));
        ASSERT_NE(create_, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the handle may still be null.
        if (handle_)
            dlclose(handle_);
    }
    void* handle_ = nullptr;
    CreateInstanceFunction create_ = nullptr;
};

TEST_F(LoadedModule, HidesEverythingButTheFactory)
{
    // These are mostly mangled C++ names of internal functions; a null lookup shows that the
    // module does not export them.
    for (const char* name : {"_ZN10BlueFilter5GetIdEv", "_ZN10FilterBase9GetIdListEv",
                             "_ZN7tarnvik13RecolourImageEiiPKhPhNS_9PixelPathE", "RecolourImage"})
        EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
}

TEST_F(LoadedModule, RecoloursEveryColourInPlaceAndApart)
{
    FilterInterface* filter = create_();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetId(), 0x45554C42u);
    EXPECT_STREQ(static_cast<FilterBase*>(filter)->GetIdList(), "BLUE;");

    const std::vector<uint8_t> colours = testimages::AllColours();
    const int side = testimages::kAllColoursSide;
    std::vector<uint8_t> out(colours.size());
    EXPECT_EQ(filter->Process(side, side, colours.data(), out.data(), 0), 1);
    // Rows of 4096 pixels take 12288 bytes, a multiple of four, so there is no padding and the
    // image can be checked as one run.
    EXPECT_EQ(FirstWrongPixel(colours.data(), out.data(), size_t(side) * side), -1);
    std::vector<uint8_t> inPlace = colours;
    filter->Process(side, side, inPlace.data(), inPlace.data(), 0);
    EXPECT_TRUE(inPlace == out);
    delete filter;
}

} // namespace
