#pragma once

// The tree's checks (tools/layer-check, tools/readme-check) run as a person
// runs them, on the tree or on a small planted one.

#include "tests/support/SourceTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace treecheck {

struct CheckRun {
    int exitCode = -1;
    std::string output;
};

// Runs tools/<tool> with `arguments`.
inline CheckRun runTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tltest::sourceTreePath(QStringLiteral("tools/") + tool), arguments);
    CheckRun run;
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) {
        run.output = process.errorString().toStdString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll().toStdString();
    return run;
}

// A throw-away tree of the given files (path -> content).
class PlantedTree {
public:
    explicit PlantedTree(const std::map<QString, std::string>& files) {
        for (const auto& [path, content] : files) {
            const QString full = dir_.filePath(path);
            QDir().mkpath(QFileInfo(full).path());
            QFile file(full);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
            file.write(content.data(), qint64(content.size()));
        }
    }
    QString root() const { return dir_.path(); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
};

}  // namespace treecheck
