#include "TolvaneIM/TLIMSessionReset.h"

#include "Helpers/TLSessionResets.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"

void TLIMRegisterSessionReset() {
    TLSessionResets::registerReset(QStringLiteral("TolvaneIM"), [] {
        // The manager first: it waits for filing under way on the store's
        // queue and lets none start, so no filing outlives the store object.
        TLMessageManager::resetManager();
        TLIMDBManager::resetManager();
    });
}
