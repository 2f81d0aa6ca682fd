// The id list every filter inherits: built once from the object's own id, owned by the object.
#include <stdlib.h>
#include <string.h>

#include <tarnvik/filter_interface.h>

FilterBase::~FilterBase()
{
    if (idList != 0) {
        free(idList);
        idList = 0;
    }
}

const char* FilterBase::GetIdList()
{
    if (idList != 0)
        return idList;
    char* list = static_cast<char*>(malloc(6));
    if (list == 0)
        return 0;  // nothing made: idList stays null and the next call tries again
    const FilterId id = GetId();  // virtual: the most derived filter's id
    for (int i = 0; i < 4; ++i)
        list[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    list[4] = ';';
    list[5] = '\0';
    idList = list;
    return idList;
}

const char* FilterBase::NextIdInList(const char* position)
{
    if (position == 0)
        return 0;
    const char* separator = strchr(position, ';');
    if (separator == 0 || separator[1] == '\0')
        return 0;
    return separator;  // the ';' itself: hosts step one character past it to the next id
}
