// tarnvik_blue.so loaded the way frei0r hosts load it (dlopen, the f0r_ functions by name) and
// driven directly: frames of every shape, in place and not, and the module missing or broken.
#include <dlfcn.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <frei0r.h>
}

#include "large_allocation_failure.h"
#include "rgba_frames.h"
#include "test_images.h"

namespace {

struct Plugin {
    void* handle = nullptr;
    void (*info)(f0r_plugin_info_t*) = nullptr;
    f0r_instance_t (*construct)(unsigned int, unsigned int) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
};

// Opens the built plug-in and resolves what the tests call; `handle` is null when it cannot.
Plugin OpenPlugin()
{
    Plugin plugin;
    plugin.handle = dlopen(TARNVIK_FREI0R_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (plugin.handle == nullptr)
        return plugin;
    plugin.info = reinterpret_cast<decltype(plugin.info)>(dlsym(plugin.handle, "f0r_get_plugin_info"));
    plugin.construct = reinterpret_cast<decltype(plugin.construct)>(dlsym(plugin.handle, "f0r_construct"));
    plugin.destruct = reinterpret_cast<decltype(plugin.destruct)>(dlsym(plugin.handle, "f0r_destruct"));
    plugin.update = reinterpret_cast<decltype(plugin.update)>(dlsym(plugin.handle, "f0r_update"));
    return plugin;
}

class Frei0rPlugin : public ::testing::Test {
protected:
    Plugin plugin;

    void SetUp() override
    {
        unsetenv("TARNVIK_MODULE");  // the module beside the plug-in, as installed
        plugin = OpenPlugin();
        ASSERT_NE(plugin.handle, nullptr) << dlerror();
        ASSERT_TRUE(plugin.info && plugin.construct && plugin.destruct && plugin.update);
        // Hosts resolve every entry point before they use any.
        for (const char* name : {"f0r_init", "f0r_deinit", "f0r_get_param_info", "f0r_set_param_value",
                                 "f0r_get_param_value"})
            EXPECT_NE(dlsym(plugin.handle, name), nullptr) << name;
    }
    void TearDown() override
    {
        if (plugin.handle != nullptr)
            dlclose(plugin.handle);
    }
};

// Recolours `input` (width x height RGBA) through a new instance, into a separate frame with
// guard bytes after it, or in place; returns the frame.
std::vector<uint8_t> Update(const Plugin& plugin, unsigned width, unsigned height, const std::vector<uint8_t>& input,
                            bool inPlace)
{
    f0r_instance_t instance = plugin.construct(width, height);
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr)
        return {};
    const size_t bytes = size_t(width) * height * 4;
    const size_t guard = 64;
    std::vector<uint8_t> output(bytes + guard, 0x5A);
    if (inPlace)
        std::copy(input.begin(), input.end(), output.begin());
    const uint8_t* source = inPlace ? output.data() : input.data();
    // The same instance twice: the second frame must not depend on the first.
    plugin.update(instance, 0.0, reinterpret_cast<const uint32_t*>(source), reinterpret_cast<uint32_t*>(output.data()));
    if (!inPlace)
        plugin.update(instance, 0.04, reinterpret_cast<const uint32_t*>(source),
                      reinterpret_cast<uint32_t*>(output.data()));
    plugin.destruct(instance);
    for (size_t i = bytes; i < output.size(); ++i)
        EXPECT_EQ(output[i], 0x5A) << "byte " << i - bytes << " after the frame was written";
    output.resize(bytes);
    return output;
}

TEST_F(Frei0rPlugin, DescribesAnRgbaFilterWithoutParameters)
{
    f0r_plugin_info_t info = {};
    plugin.info(&info);
    EXPECT_STREQ(info.name, "tarnvik_blue");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    EXPECT_EQ(info.num_params, 0);
}

// Widths and heights of one, odd sizes, more bands than rows and rows than bands, wide and tall.
TEST_F(Frei0rPlugin, RecoloursFramesOfEveryShapeInPlaceAndNot)
{
    const struct {
        unsigned width, height;
    } sizes[] = {{1, 1}, {1, 2}, {2, 1}, {3, 5}, {17, 9}, {1, 301}, {301, 1}, {333, 67}, {1920, 1080}};
    for (const auto& size : sizes) {
        const size_t pixels = size_t(size.width) * size.height;
        const std::vector<uint8_t> input = rgbaframes::RandomFrame(pixels, size.width * 7919u + size.height);
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                         (inPlace ? " in place" : " into another frame"));
            const std::vector<uint8_t> output = Update(plugin, size.width, size.height, input, inPlace);
            ASSERT_EQ(output.size(), input.size());
            EXPECT_EQ(rgbaframes::FirstWrongPixel(input.data(), output.data(), pixels), -1);
        }
    }
}

// All 2^24 colours, each with another alpha.
TEST_F(Frei0rPlugin, RecoloursEveryColourAndKeepsAlpha)
{
    const std::vector<uint8_t> colours = testimages::AllColours();
    std::vector<uint8_t> input(size_t(4) << 24);
    for (size_t p = 0; p < (size_t(1) << 24); ++p) {
        input[4 * p] = colours[3 * p + 2];
        input[4 * p + 1] = colours[3 * p + 1];
        input[4 * p + 2] = colours[3 * p];
        input[4 * p + 3] = uint8_t(p * 37 >> 3);
    }
    const unsigned side = testimages::kAllColoursSide;
    const std::vector<uint8_t> output = Update(plugin, side, side, input, false);
    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(rgbaframes::FirstWrongPixel(input.data(), output.data(), size_t(side) * side), -1);
}

// Short memory in an update: the host gets the input frame back, and the reason on stderr.
TEST_F(Frei0rPlugin, ShortMemoryInAnUpdateGivesTheInputFrameBack)
{
    const unsigned width = 640, height = 480;
    f0r_instance_t instance = plugin.construct(width, height);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> input = rgbaframes::RandomFrame(size_t(width) * height, 5);
    std::vector<uint8_t> output(input.size(), 0);
    testing::internal::CaptureStderr();
    {
        allocation::LargeAllocationsFail fail(10000);  // a pass of 51 packed rows needs 97,920 bytes
        plugin.update(instance, 0.0, reinterpret_cast<const uint32_t*>(input.data()),
                      reinterpret_cast<uint32_t*>(output.data()));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(output == input) << "the output frame is not the input";
    EXPECT_NE(said.find("tarnvik_blue: not enough memory"), std::string::npos) << said;
    // With memory back, the same instance recolours.
    plugin.update(instance, 0.04, reinterpret_cast<const uint32_t*>(input.data()),
                  reinterpret_cast<uint32_t*>(output.data()));
    EXPECT_EQ(rgbaframes::FirstWrongPixel(input.data(), output.data(), size_t(width) * height), -1);
    plugin.destruct(instance);
}

// No usable module: no instance, and no crash. (The reason goes to stderr for the host's log.)
TEST_F(Frei0rPlugin, ConstructGivesNullWithoutAUsableModule)
{
    const std::string modules[] = {"/nonexistent/Tarnvik.so", TARNVIK_NULL_MODULE};
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        setenv("TARNVIK_MODULE", module.c_str(), 1);
        testing::internal::CaptureStderr();
        f0r_instance_t instance = plugin.construct(16, 16);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(instance, nullptr);
        EXPECT_NE(said.find("tarnvik_blue: "), std::string::npos) << said;
        EXPECT_NE(said.find(module), std::string::npos) << said;
        if (instance != nullptr)
            plugin.destruct(instance);
    }
    unsetenv("TARNVIK_MODULE");
    EXPECT_EQ(plugin.construct(0, 16), nullptr);
    EXPECT_EQ(plugin.construct(16, 0), nullptr);
}

// MLT ignores a null from f0r_construct and calls the instance's entry points with it: each
// one returns without touching the frames, and the first update says why once.
TEST_F(Frei0rPlugin, EveryInstanceEntryPointAcceptsNull)
{
    auto set = reinterpret_cast<void (*)(f0r_instance_t, f0r_param_t, int)>(dlsym(plugin.handle, "f0r_set_param_value"));
    auto get = reinterpret_cast<void (*)(f0r_instance_t, f0r_param_t, int)>(dlsym(plugin.handle, "f0r_get_param_value"));
    ASSERT_TRUE(set && get);
    double value = 0.5;
    set(nullptr, &value, 0);
    get(nullptr, &value, 0);
    EXPECT_EQ(value, 0.5);
    const std::vector<uint32_t> in(16 * 16, 0x11223344);
    std::vector<uint32_t> out(in.size(), 0x5A5A5A5A);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame)
        plugin.update(nullptr, frame * 0.04, in.data(), out.data());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, std::vector<uint32_t>(in.size(), 0x5A5A5A5A));
    EXPECT_NE(said.find("tarnvik_blue: the host runs an instance that could not be made"), std::string::npos) << said;
    EXPECT_EQ(said.find("tarnvik_blue", 1), std::string::npos) << "said more than once: " << said;
    plugin.destruct(nullptr);
}

// Hosts may update different instances on different threads at once (frei0r allows it). The
// instances are made and destroyed on this thread: dlopen and dlclose take the loader's own
// lock, which ThreadSanitizer does not see.
TEST(Frei0rConcurrency, InstancesUpdatedOnSeveralThreadsAtOnce)
{
    unsetenv("TARNVIK_MODULE");
    const Plugin plugin = OpenPlugin();
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    // Enough rows for several passes, so that each update also runs on its pool's threads.
    const unsigned width = 1001, height = 301;
    const size_t pixels = size_t(width) * height;
    std::vector<std::vector<uint8_t>> inputs, outputs;
    std::vector<f0r_instance_t> instances;
    for (uint32_t t = 0; t < 4; ++t) {
        inputs.push_back(rgbaframes::RandomFrame(pixels, t + 1));
        outputs.push_back(t % 2 == 1 ? inputs.back() : std::vector<uint8_t>(inputs.back().size()));  // odd: in place
        instances.push_back(plugin.construct(width, height));
        ASSERT_NE(instances.back(), nullptr);
    }
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const uint8_t* source = t % 2 == 1 ? outputs[t].data() : inputs[t].data();
            plugin.update(instances[t], 0.0, reinterpret_cast<const uint32_t*>(source),
                          reinterpret_cast<uint32_t*>(outputs[t].data()));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < 4; ++t) {
        plugin.destruct(instances[t]);
        EXPECT_EQ(rgbaframes::FirstWrongPixel(inputs[t].data(), outputs[t].data(), pixels), -1) << "instance " << t;
    }
    dlclose(plugin.handle);
}

} // namespace
