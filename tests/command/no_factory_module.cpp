// A module without CreateInstance, for the host's error handling.
extern "C" __attribute__((visibility("default"))) int NotAFilter() { return 0; }
