#pragma once

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/TempDataRoot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Each test gets its own data root and a configuration loaded from it.
class ConfigTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        previousVersion_ = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("2.4.1"));
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
    }
    void TearDown() override {
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        QCoreApplication::setApplicationVersion(previousVersion_);
    }

    static os::UserDefaults& defaults() { return os::UserDefaults::standard(); }

    // A new process on the same data root: the defaults are read from disk again.
    static void restart() {
        TLConfig::resetSharedConfig();
        os::UserDefaults::resetStandard();
    }

    QString previousVersion_;
};
