/* Calling Tarnvik.dll's filter objects from C, or from a compiler whose C++ ABI is not
 * Microsoft's (MinGW's g++): through the virtual table by slot index, with the thiscall
 * convention, knowing only the object layout. 32-bit Windows only. */
#ifndef TARNVIK_FILTER_SLOTS_H
#define TARNVIK_FILTER_SLOTS_H

#include <stdint.h>

typedef void* TarnvikObject;
typedef TarnvikObject(__cdecl* CreateInstanceProc)(void);

typedef uint32_t(__attribute__((thiscall)) * GetIdSlot)(TarnvikObject);
typedef int32_t(__attribute__((thiscall)) * ProcessSlot)(TarnvikObject, int32_t, int32_t, const uint8_t*,
                                                          uint8_t*, int32_t);
typedef void*(__attribute__((thiscall)) * DeletingDestructorSlot)(TarnvikObject, unsigned);
typedef const char*(__attribute__((thiscall)) * GetIdListSlot)(TarnvikObject);
typedef const char*(__attribute__((thiscall)) * NextIdInListSlot)(TarnvikObject, const char*);

static inline void* SlotOf(TarnvikObject object, int slot) { return (*(void***)object)[slot]; }

static inline uint32_t CallGetId(TarnvikObject o) { return ((GetIdSlot)SlotOf(o, 0))(o); }
static inline int32_t CallProcess(TarnvikObject o, int32_t width, int32_t height, const uint8_t* source,
                           uint8_t* destination, int32_t parameter)
{
    return ((ProcessSlot)SlotOf(o, 1))(o, width, height, source, destination, parameter);
}
/* Flag 1: run the destructors and free the storage. */
static inline void CallDelete(TarnvikObject o) { ((DeletingDestructorSlot)SlotOf(o, 2))(o, 1); }
static inline const char* CallGetIdList(TarnvikObject o) { return ((GetIdListSlot)SlotOf(o, 3))(o); }
static inline const char* CallNextIdInList(TarnvikObject o, const char* position)
{
    return ((NextIdInListSlot)SlotOf(o, 4))(o, position);
}

/* Members after the virtual table pointer. */
static inline int32_t Reserved1(TarnvikObject o) { return *(int32_t*)((char*)o + 4); }
static inline int32_t Reserved2(TarnvikObject o) { return *(int32_t*)((char*)o + 8); }
static inline const char* IdListMember(TarnvikObject o) { return *(const char**)((char*)o + 12); }

#endif
