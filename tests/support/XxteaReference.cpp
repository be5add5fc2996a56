/*
 * Checks a batch of texts against a JavaScript package by running node once for all of them. The
 * cases go to a script's standard input as one JSON array, and the answers come back on its
 * standard output, matched to the cases by position. Any failure on the way ends the run with a
 * reason and no partial answers.
 */
#include "tests/support/XxteaReference.h"

#include "tests/support/SourceTree.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace tltest {

std::optional<QList<XxteaReferenceAnswer>> runXxteaReference(const QList<XxteaReferenceCase>& cases, QString* error) {
    // Gives every early return the same form; `error` may be null.
    auto failed = [error](const QString& why) -> std::optional<QList<XxteaReferenceAnswer>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        return failed(QStringLiteral("node is not installed: run scripts/setup"));
    const QString package = sourceTreePath(QStringLiteral(".cache/node-test/node_modules/xxtea-node"));
    if (!QFileInfo::exists(package + QStringLiteral("/package.json")))
        return failed(QStringLiteral("xxtea-node is missing from %1: run scripts/setup").arg(package));

    QJsonArray request;
    for (const XxteaReferenceCase& c : cases)
        request.append(QJsonArray{c.text, c.key, c.cipherText});
    QProcess process;
    process.start(node, {sourceTreePath(QStringLiteral("tests/os/foundation/xxtea_reference.js")), package});
    if (!process.waitForStarted(10000))
        return failed(process.errorString());
    process.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // Ends the script's input; a script that reads to the end would otherwise wait until the
    // timeout below.
    process.closeWriteChannel();
    // When this times out, the QProcess destructor kills the node process that is still running.
    if (!process.waitForFinished(30000))
        return failed(QStringLiteral("node did not finish"));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return failed(QString::fromLocal8Bit(process.readAllStandardError()));
    // Output that is not a JSON array parses to an empty one, which the size check then refuses
    // for a batch that is not empty.
    const QJsonArray reference = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    if (reference.size() != cases.size())
        return failed(QStringLiteral("the reference answered %1 of %2 cases").arg(reference.size()).arg(cases.size()));
    QList<XxteaReferenceAnswer> answers;
    for (const QJsonValue& value : reference) {
        const QJsonArray answer = value.toArray();
        XxteaReferenceAnswer a;
        a.cipherText = answer.at(0).toString();
        // Anything but a string leaves `decrypted` unset, which keeps a refusal apart from a
        // decryption to the empty text.
        if (answer.at(1).isString())
            a.decrypted = answer.at(1).toString();
        answers.append(a);
    }
    return answers;
}

}  // namespace tltest
