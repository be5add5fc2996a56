#include "tests/support/LumbrixProvider.h"

#include "os/foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tltest {

demo::LumbrixProvider& LumbrixProvider::shared() {
    static demo::LumbrixProvider* provider = [] {
        auto* started = new demo::LumbrixProvider();
        if (started->start() < 0) {
            ADD_FAILURE() << "the Lumbrix provider did not start: " << started->lastError();
            std::abort();
        }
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
