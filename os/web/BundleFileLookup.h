#pragma once

#include <QByteArray>
#include <QString>

namespace os::web {

// Where a bundle request's file is, decided before anything is read.
struct BundleFileLookup {
    enum class Outcome {
        Serve,    // `filePath` is a readable file inside the folder
        Missing,  // no such file inside the folder: the network answers
        Refused,  // the path leads outside the folder ("..", encoded or not, links)
    };
    Outcome outcome = Outcome::Refused;
    QString filePath;  // absolute, resolved (Serve only)
    QByteArray mimeType;

    // `relativePath` is taken as decoded text, relative to `folder`.
    static BundleFileLookup find(const QString& folder, const QString& relativePath);
};

}  // namespace os::web
