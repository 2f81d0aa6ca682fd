/* Calling a Tarnvik filter object the way a foreign 32-bit Windows host does: through its
 * virtual table by slot index, with the thiscall convention, knowing only the object layout. */
#ifndef TARNVIK_FILTER_SLOTS_H
#define TARNVIK_FILTER_SLOTS_H

#include <stdint.h>

typedef void* FilterObject;
typedef FilterObject(__cdecl* CreateInstanceProc)(void);

typedef uint32_t(__attribute__((thiscall)) * GetIdSlot)(FilterObject);
typedef int32_t(__attribute__((thiscall)) * ProcessSlot)(FilterObject, int32_t, int32_t, const uint8_t*,
                                                          uint8_t*, int32_t);
typedef void*(__attribute__((thiscall)) * DeletingDestructorSlot)(FilterObject, unsigned);
typedef const char*(__attribute__((thiscall)) * GetIdListSlot)(FilterObject);
typedef const char*(__attribute__((thiscall)) * NextIdInListSlot)(FilterObject, const char*);

static void* SlotOf(FilterObject object, int slot) { return (*(void***)object)[slot]; }

static uint32_t CallGetId(FilterObject o) { return ((GetIdSlot)SlotOf(o, 0))(o); }
static int32_t CallProcess(FilterObject o, int32_t width, int32_t height, const uint8_t* source,
                           uint8_t* destination, int32_t parameter)
{
    return ((ProcessSlot)SlotOf(o, 1))(o, width, height, source, destination, parameter);
}
/* Flag 1: run the destructors and free the storage. */
static void CallDelete(FilterObject o) { ((DeletingDestructorSlot)SlotOf(o, 2))(o, 1); }
static const char* CallGetIdList(FilterObject o) { return ((GetIdListSlot)SlotOf(o, 3))(o); }
static const char* CallNextIdInList(FilterObject o, const char* position)
{
    return ((NextIdInListSlot)SlotOf(o, 4))(o, position);
}

/* Members after the virtual table pointer. */
static int32_t Reserved1(FilterObject o) { return *(int32_t*)((char*)o + 4); }
static int32_t Reserved2(FilterObject o) { return *(int32_t*)((char*)o + 8); }
static const char* IdListMember(FilterObject o) { return *(const char**)((char*)o + 12); }

#endif
