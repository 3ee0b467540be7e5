#include "engine/collectsetting2.h"

CCollectSETTING2 *CCollectSETTING2::GetInstance()
{
    static CCollectSETTING2 s_instance;
    return &s_instance;
}

CCollectSETTING2::~CCollectSETTING2()
{
    // The thread calls our virtual operations and reads our members: it
    // must end before any part of this object goes.
    Stop();
}
