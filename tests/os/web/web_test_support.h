#pragma once

#include "os/web/HybridViewController.h"
#include "os/web/LocalProtocol.h"
#include "os/web/Plugin.h"
#include "tests/support/DemoServer.h"

#include <QJsonValue>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace webtest {

// Time bound of a page load or script round trip on a loaded machine.
constexpr int kWaitMs = 20000;

// A local protocol over a temporary bundle folder: takes GET requests
// tagged "iOS-pavlek" whose path begins with "/main/" or is "/start" (the
// bundle's index), unless handled.
class TestProtocol : public os::web::LocalProtocol {
public:
    explicit TestProtocol(QString folder) : m_folder(std::move(folder)) {}
    bool canInitWithRequest(const os::web::UrlRequest& request) const override;
    QString bundleFolder() const override { return m_folder; }
    std::optional<QString> bundleRelativePath(const QUrl& url) const override;

private:
    QString m_folder;
};

// A plug-in answering each command the way its name says ("okText" ...),
// recording the calls it got.
class EchoPlugin : public os::web::Plugin {
public:
    EchoPlugin();
    QList<os::web::PluginCall> calls;
};

// Writes `bytes` to `folder`/`relative`, making folders on the way.
void writeFile(const QString& folder, const QString& relative, const QByteArray& bytes);

// One container, one bundle folder and one demo school shared by the suite
// (a web view costs a renderer process: the tests share it).
class WebSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Loads `url` and waits for the load to end; true when it finished well.
    static bool load(const QUrl& url);
    static bool loadBundleStart(const QString& fragment = {});
    // Runs `script` and waits for its result.
    static QVariant eval(const QString& script);
    // Runs `script` and waits until `window.__done` holds; returns `window.__result`.
    static QVariant evalAsync(const QString& script);

    static QTemporaryDir* s_bundle;
    static tltest::DemoServer* s_server;
    static os::web::HybridViewController* s_controller;
    static EchoPlugin* s_plugin;
};

}  // namespace webtest
