// A module whose factory never makes an object, for the host's error handling.
extern "C" __attribute__((visibility("default"))) void* CreateInstance() { return nullptr; }
