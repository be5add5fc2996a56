#include "TolvaneIM/TLMessageManager.h"

#include "TolvaneIM/TLIMStoreName.h"

#include <memory>

namespace {
std::unique_ptr<TLMessageManager>& sharedSlot() {
    static std::unique_ptr<TLMessageManager> manager;
    return manager;
}
}  // namespace

TLMessageManager::TLMessageManager() : m_storeFileName(TLIMStoreFileName()) {}

TLMessageManager* TLMessageManager::sharedManager() {
    if (!sharedSlot())
        sharedSlot().reset(new TLMessageManager);
    return sharedSlot().get();
}

void TLMessageManager::resetManager() { sharedSlot().reset(); }
