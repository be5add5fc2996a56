#include "utilobj.h"

#include "logwrapper.h"

void CStopFlag::SetStartFlag()
{
    // A flag that is already clear stays clear: the loop is running.
    UC_ASSERTE_AS(UC_AT("utilobj.cpp", 32), m_stoppedFlag, "m_stoppedFlag");
    m_stoppedFlag.store(false, std::memory_order_release);
}
