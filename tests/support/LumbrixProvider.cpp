#include "tests/support/LumbrixProvider.h"

#include "os/foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tltest {

namespace {

// The provider stops when the test run ends, inside main: the web engine's
// network threads outlive the application object and may still send it a
// page's last report, which its server threads must not parse once the exit
// handlers have destroyed the server library's statics. A repeated run
// starts it again.
class ProviderRun : public testing::Environment {
public:
    explicit ProviderRun(demo::LumbrixProvider& provider) : provider_(provider) {}
    void SetUp() override {
        if (provider_.pagePort() < 0) {
            ASSERT_GE(provider_.start(), 0) << "the Lumbrix provider did not start again: " << provider_.lastError();
        }
    }
    void TearDown() override { provider_.stop(); }

private:
    demo::LumbrixProvider& provider_;
};

}  // namespace

demo::LumbrixProvider& LumbrixProvider::shared() {
    static demo::LumbrixProvider* provider = [] {
        auto* started = new demo::LumbrixProvider();
        if (started->start() < 0) {
            ADD_FAILURE() << "the Lumbrix provider did not start: " << started->lastError();
            std::abort();
        }
        // Environments added during the run are torn down at its end too.
        testing::AddGlobalTestEnvironment(new ProviderRun(*started));
        // Used outside a test run: stopped at exit at the latest.
        std::atexit([] { shared().stop(); });
        return started;
    }();
    return *provider;
}

void LumbrixProvider::applySettings() {
    const QJsonObject settings =
        QJsonDocument::fromJson(QByteArray::fromStdString(shared().appSettings())).object();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        os::UserDefaults::standard().setValue(it.key(), it.value().toVariant());
}

QString LumbrixProvider::pageUrl(const QString& path, bool secondary) {
    const std::string host = secondary ? shared().secondaryHost() : shared().primaryHost();
    return "https://" + QString::fromStdString(host) + path;
}

}  // namespace tltest
