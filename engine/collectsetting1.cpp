#include "engine/collectsetting1.h"

CCollectSETTING1 *CCollectSETTING1::GetInstance()
{
    static CCollectSETTING1 s_instance;
    return &s_instance;
}

CCollectSETTING1::~CCollectSETTING1()
{
    // The thread calls our virtual operations and reads our members: it
    // must end before any part of this object goes.
    Stop();
}
