/* Redirects one imported function of a loaded module by rewriting its import address table, the
 * way debugging hosts inject faults into a plug-in's runtime calls. */
#ifndef TARNVIK_IMPORT_PATCH_H
#define TARNVIK_IMPORT_PATCH_H

#include <string.h>
#include <windows.h>

/* Points `module`'s import of `function` from `dll` at `replacement`; returns the previous
 * target, or NULL when the module does not import it. */
static void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement)
{
    BYTE* base = (BYTE*)module;
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    IMAGE_IMPORT_DESCRIPTOR* descriptor = (IMAGE_IMPORT_DESCRIPTOR*)(base + imports.VirtualAddress);
    for (; imports.VirtualAddress && descriptor->Name; ++descriptor) {
        IMAGE_THUNK_DATA* names;
        IMAGE_THUNK_DATA* addresses;
        if (lstrcmpiA((const char*)(base + descriptor->Name), dll) != 0)
            continue;
        names = (IMAGE_THUNK_DATA*)(base + descriptor->OriginalFirstThunk);
        addresses = (IMAGE_THUNK_DATA*)(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            IMAGE_IMPORT_BY_NAME* byName;
            DWORD oldProtection;
            void* previous;
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            byName = (IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
            if (strcmp((const char*)byName->Name, function) != 0)
                continue;
            previous = (void*)addresses->u1.Function;
            VirtualProtect(&addresses->u1.Function, sizeof(void*), PAGE_READWRITE, &oldProtection);
            addresses->u1.Function = (ULONG_PTR)replacement;
            VirtualProtect(&addresses->u1.Function, sizeof(void*), oldProtection, &oldProtection);
            return previous;
        }
    }
    return NULL;
}

#endif
