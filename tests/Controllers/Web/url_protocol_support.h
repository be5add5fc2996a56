/*
 * Gives the HTML bundle tests two file helpers and a fixture. Before a test the fixture drops the
 * shared config and API client, points the config at its own demo server and registers the
 * bundle's URL protocol; afterwards it undoes this in reverse order.
 */
#pragma once

#include "Controllers/Web/TLURLProtocol.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLHtmlBundle.h"
#include "Helpers/TLNetAPIClient.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace bundletest {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString bundleFile(const QString& relative) { return QDir(TLHtmlBundle::folderPath()).filePath(relative); }

// A private data root, the demo school as the configured school and the
// bundle's protocol in place.
class BundleSchoolTest : public tltest::DataRootTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.isRunning());
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        // Set after the reset, which would drop the address.
        TLConfig::sharedConfig()->setApiBaseURLString(server_.urlString(QStringLiteral("mapi_v2")));
        TLURLProtocol::registerClass();
    }
    void TearDown() override
    {
        TLURLProtocol::unregisterClass();
        TLNetAPIClient::resetSharedClient();
        TLConfig::resetSharedConfig();
    }

    tltest::DemoServer server_;
};

}  // namespace bundletest
