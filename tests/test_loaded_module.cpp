// Tarnvik.so as a host sees it: loaded with dlopen, one symbol resolved by name, every colour
// through the interface.
#include <dlfcn.h>
#include <elf.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tarnvik/filter_interface.h>
#include "test_images.h"

namespace {

// Opens the built module as a host would and checks it from outside. The fixture loads the file
// for each test and resolves the factory by name; one test then reads the file's own symbol table
// to see what it exports, and the other runs every 24-bit colour through an instance from the
// factory.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW binds every function at load, so an unresolved one fails here and not in a
        // later call.
        handle_ = dlopen(TARNVIK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        create_ = reinterpret_cast<CreateInstanceFunction>(dlsym(handle_, "CreateInstance"));
        ASSERT_NE(create_, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp failed, and the handle is then null.
        if (handle_)
            dlclose(handle_);
    }
    void* handle_ = nullptr;
    CreateInstanceFunction create_ = nullptr;
};

// The symbols the module defines in its dynamic symbol table, read from the file as the dynamic
// loader reads it: whatever a rename makes of the others' names, they show here.
std::set<std::string> DefinedDynamicSymbols(const char* path)
{
    std::set<std::string> names;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An unreadable, short or non-64-bit ELF file gives an empty set, which cannot equal the
    // expected one.
    if (bytes.size() < sizeof(Elf64_Ehdr) || memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64)
        return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // A symbol table's sh_link is the index of its string section, and each st_name is an
        // offset into that.
        const char* strings = bytes.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sections[i].sh_offset);
        for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
            const unsigned binding = ELF64_ST_BIND(symbols[k].st_info);
            // Undefined entries are imports, and local ones are not visible to other modules.
            if (symbols[k].st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                names.insert(strings + symbols[k].st_name);
        }
    }
    return names;
}

TEST_F(LoadedModule, HidesEverythingButTheFactory)
{
    // Exact equality catches an extra export as well as a missing factory.
    EXPECT_EQ(DefinedDynamicSymbols(TARNVIK_MODULE_PATH), std::set<std::string>{"CreateInstance"});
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
    // A row is 4096 * 3 = 12288 bytes, a multiple of 4, so the packed image has no padding.
    EXPECT_EQ(filter->Process(side, side, colours.data(), out.data(), 0), 1);
    EXPECT_EQ(FirstWrongPixel(colours.data(), out.data(), size_t(side) * side), -1);
    std::vector<uint8_t> inPlace = colours;
    filter->Process(side, side, inPlace.data(), inPlace.data(), 0);
    // The separate output was compared with the model above, so matching it covers the in-place
    // run.
    EXPECT_TRUE(inPlace == out);
    // Must come before TearDown closes the module that holds the object's code.
    delete filter;
}

} // namespace
