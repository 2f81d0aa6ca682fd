// A module that crashes its process on images 13 pixels wide, never returns from Process on
// images 17 pixels wide, and recolours all others through the real module: stand-ins for a
// decoder that crashes on one hostile file of a batch, and for one caught in a loop.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <tarnvik/filter_interface.h>

namespace {

class Misbehaving : public FilterInterface {
public:
    explicit Misbehaving(FilterInterface* real) : real_(real) {}
    ~Misbehaving() override { delete real_; }
    FilterId GetId() override { return real_->GetId(); }
    int32_t Process(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination,
                    int32_t parameter) override
    {
        if (width == 13)
            raise(SIGSEGV);
        while (width == 17)
            pause();
        return real_->Process(width, height, source, destination, parameter);
    }

private:
    FilterInterface* real_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) FilterInterface* CreateInstance()
{
    static void* real = dlopen(TARNVIK_REAL_MODULE, RTLD_NOW | RTLD_LOCAL);
    const auto create = real ? reinterpret_cast<FilterInterface* (*)()>(dlsym(real, "CreateInstance")) : nullptr;
    FilterInterface* object = create ? create() : nullptr;
    return object ? new Misbehaving(object) : nullptr;
}
