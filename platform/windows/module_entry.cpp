// Entry point of Tarnvik.dll. The module needs no start-up of its own; it only declines the
// thread notifications it has no use for.
extern "C" {

__declspec(dllimport) int __stdcall DisableThreadLibraryCalls(void* module);

// The compiler references this symbol from every file that uses floating point; the runtime's
// static start-up code, which this module does not link, would otherwise define it.
int _fltused = 0;

int __stdcall ModuleEntry(void* module, unsigned long reason, void* /*reserved*/)
{
    const unsigned long processAttach = 1;
    if (reason == processAttach)
        DisableThreadLibraryCalls(module);
    return 1;
}

} // extern "C"
