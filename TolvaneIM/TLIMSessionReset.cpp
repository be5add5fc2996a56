#include "TolvaneIM/TLIMSessionReset.h"

#include "Helpers/TLSessionResets.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"

void TLIMRegisterSessionReset() {
    TLSessionResets::registerReset(QStringLiteral("TolvaneIM"), [] {
        TLIMDBManager::resetManager();
        TLMessageManager::resetManager();
    });
}
