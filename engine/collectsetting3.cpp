#include "engine/collectsetting3.h"

CCollectSETTING3 *CCollectSETTING3::GetInstance()
{
    static CCollectSETTING3 s_instance;
    return &s_instance;
}

CCollectSETTING3::~CCollectSETTING3()
{
    // The thread calls our virtual operations and reads our members: it
    // must end before any part of this object goes.
    Stop();
}
