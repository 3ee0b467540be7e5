#include "engine/collectsetting4.h"

CCollectSETTING4 *CCollectSETTING4::GetInstance()
{
    // A function-local static is built once, even if two threads make the first call together.
    static CCollectSETTING4 s_instance;
    return &s_instance;
}

CCollectSETTING4::~CCollectSETTING4()
{
    // The thread calls our virtual operations and reads our members: it
    // must end before any part of this object goes.
    Stop();
}
