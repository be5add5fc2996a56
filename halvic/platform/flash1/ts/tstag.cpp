/*
 * Stores duplicates of the packages handed in, so the unit's destructor releases its own copies
 * and callers stay responsible for theirs.
 */
#include "tstag.h"

CTsTag::CTsTag(int inType, int64_t inTimeStamp, const CDataPackage* inPackage)
    : m_type(inType), m_timeStamp(inTimeStamp), m_package(inPackage ? inPackage->DuplicatePackage() : nullptr)
{
}

CTsTag::~CTsTag()
{
    if (m_package)
        m_package->DestroyPackage();
}

void CTsTag::AppendPackage(const CDataPackage& inPackage)
{
    CDataPackage* copy = inPackage.DuplicatePackage();
    if (m_package)
        m_package->Append(copy);
    else
        m_package = copy;
}
