// The module's one export. No exception may leave it, so allocation never throws: a failed
// allocation returns null.
#include "blue_filter.h"
#include "platform_runtime.h"

extern "C" TARNVIK_EXPORT FilterInterface* CreateInstance()
{
    void* storage = tarnvik::AllocateObject(sizeof(BlueFilter));
    if (storage == 0)
        return 0;
    return new (storage) BlueFilter();
}
