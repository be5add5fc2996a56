#include <cstring>
#include <new>

#include "datapackage.h"

CBlobData::CBlobData(uint32_t size) : m_size(size), m_pData(reinterpret_cast<char*>(this + 1)) {}

int CBlobData::Create(CSmartPointer<CBlobData>& aDb, uint32_t aSize, const void* aSource) {
    UC_ASSERTE(!aDb);
    if (aSize == 0) {
        UC_ASSERTE(aSize > 0);
        return RV_ERROR_INVALID_ARG;
    }
    // The data lives right behind the object, in the same allocation.
    void* memory = ::operator new(sizeof(CBlobData) + aSize, std::nothrow);
    if (!memory)
        return RV_ERROR_OUT_OF_MEMORY;
    CBlobData* blob = new (memory) CBlobData(aSize);
    if (aSource)
        memcpy(blob->m_pData, aSource, aSize);
    aDb = blob;
    return RV_OK;
}

void CBlobData::OnReferenceDestroy() {
    this->~CBlobData();
    ::operator delete(static_cast<void*>(this));
}
