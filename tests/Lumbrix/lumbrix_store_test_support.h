#pragma once

#include "Lumbrix/LumbrixDBManager.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QString>

namespace lumbrixstore {

inline QString offlineFolder() { return LumbrixTools::stringWithDirectory(LumbrixShareData::share().cachePath()); }
inline QString storeFile(const QString& key) { return offlineFolder() + "/" + key + "/offline.sqlite"; }

// What the sqlite3 program prints for `sql` on the store of `key`.
inline QString sqlite3(const QString& key, const QString& sql) {
    const tltest::ProgramOutput out = tltest::runProgram("sqlite3", {storeFile(key), sql});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    return QString::fromUtf8(out.out).trimmed();
}

// A fresh data root, the default offline folder and page hosts of our own.
class StoreTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        LumbrixShareData::shutdown();
        LumbrixSaveData::resetOlderForms();
        os::UserDefaults::standard().setValue("LumbrixPageHosts", QStringList{"127.0.0.1:4431", "127.0.0.2:4431"});
    }
    void TearDown() override { LumbrixSaveData::resetOlderForms(); }
};

}  // namespace lumbrixstore
