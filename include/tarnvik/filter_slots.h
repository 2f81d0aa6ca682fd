/* Calling a Tarnvik module's filter objects from C, or from a C++ compiler whose ABI is not the
 * module's: through the virtual table by slot index, knowing only the object layout. */
#ifndef TARNVIK_FILTER_SLOTS_H
#define TARNVIK_FILTER_SLOTS_H

#include <stdint.h>

typedef void* TarnvikObject;

/* The members after the virtual table pointer, laid out as every build lays them out: at offsets
 * 4, 8 and 12 in the 32-bit Tarnvik.dll, 8, 12 and 16 in the 64-bit Tarnvik.dll and Tarnvik.so. */
struct TarnvikObjectLayout {
    void** table;
    int32_t reserved1;
    int32_t reserved2;
    const char* idList;
};

#if defined(_WIN32)
/* Tarnvik.dll (Microsoft C++ ABI): one destructor slot, the scalar deleting destructor, takes a
 * flag (1: free the storage). The 32-bit DLL's methods take `this` by thiscall; x64 has one
 * calling convention, with `this` as the first argument. */
#if defined(__i386__)
#define TARNVIK_METHOD __attribute__((thiscall))
#else
#define TARNVIK_METHOD
#endif
typedef TarnvikObject(__cdecl* CreateInstanceProc)(void);
enum { kTarnvikGetIdSlot = 0, kTarnvikProcessSlot = 1, kTarnvikDeleteSlot = 2, kTarnvikGetIdListSlot = 3,
       kTarnvikNextIdInListSlot = 4 };
typedef void*(TARNVIK_METHOD* DeletingDestructorSlot)(TarnvikObject, unsigned);
#define TARNVIK_CALL_DELETE(o, slot) ((DeletingDestructorSlot)(slot))(o, 1)
#else
/* Tarnvik.so (Itanium C++ ABI, the one g++ and clang use on Linux): `this` is the first ordinary
 * argument, and the destructor takes two slots, the complete object destructor and then the
 * deleting destructor. */
#define TARNVIK_METHOD
typedef TarnvikObject (*CreateInstanceProc)(void);
enum { kTarnvikGetIdSlot = 0, kTarnvikProcessSlot = 1, kTarnvikDeleteSlot = 3, kTarnvikGetIdListSlot = 4,
       kTarnvikNextIdInListSlot = 5 };
typedef void(TARNVIK_METHOD* DeletingDestructorSlot)(TarnvikObject);
#define TARNVIK_CALL_DELETE(o, slot) ((DeletingDestructorSlot)(slot))(o)
#endif

typedef uint32_t(TARNVIK_METHOD* GetIdSlot)(TarnvikObject);
typedef int32_t(TARNVIK_METHOD* ProcessSlot)(TarnvikObject, int32_t, int32_t, const uint8_t*, uint8_t*, int32_t);
typedef const char*(TARNVIK_METHOD* GetIdListSlot)(TarnvikObject);
typedef const char*(TARNVIK_METHOD* NextIdInListSlot)(TarnvikObject, const char*);

static inline void* SlotOf(TarnvikObject object, int slot) { return ((struct TarnvikObjectLayout*)object)->table[slot]; }

static inline uint32_t CallGetId(TarnvikObject o) { return ((GetIdSlot)SlotOf(o, kTarnvikGetIdSlot))(o); }
static inline int32_t CallProcess(TarnvikObject o, int32_t width, int32_t height, const uint8_t* source,
                                  uint8_t* destination, int32_t parameter)
{
    return ((ProcessSlot)SlotOf(o, kTarnvikProcessSlot))(o, width, height, source, destination, parameter);
}
/* Runs the destructors and frees the storage through the module's own runtime. */
static inline void CallDelete(TarnvikObject o) { TARNVIK_CALL_DELETE(o, SlotOf(o, kTarnvikDeleteSlot)); }
static inline const char* CallGetIdList(TarnvikObject o) { return ((GetIdListSlot)SlotOf(o, kTarnvikGetIdListSlot))(o); }
static inline const char* CallNextIdInList(TarnvikObject o, const char* position)
{
    return ((NextIdInListSlot)SlotOf(o, kTarnvikNextIdInListSlot))(o, position);
}

static inline int32_t Reserved1(TarnvikObject o) { return ((struct TarnvikObjectLayout*)o)->reserved1; }
static inline int32_t Reserved2(TarnvikObject o) { return ((struct TarnvikObjectLayout*)o)->reserved2; }
static inline const char* IdListMember(TarnvikObject o) { return ((struct TarnvikObjectLayout*)o)->idList; }

#endif
