#include "TolvaneIM/TLIMDBManager.h"

#include "TolvaneIM/TLIMSessionReset.h"
#include "TolvaneIM/TLIMStoreName.h"

#include <memory>

namespace {
std::unique_ptr<TLIMDBManager>& sharedSlot() {
    static std::unique_ptr<TLIMDBManager> manager;
    return manager;
}
}  // namespace

TLIMDBManager::TLIMDBManager() : m_databaseFileName(TLIMStoreFileName()) {}

TLIMDBManager* TLIMDBManager::sharedManager() {
    if (!sharedSlot()) {
        sharedSlot().reset(new TLIMDBManager);
        TLIMRegisterSessionReset();
    }
    return sharedSlot().get();
}

void TLIMDBManager::resetManager() { sharedSlot().reset(); }
