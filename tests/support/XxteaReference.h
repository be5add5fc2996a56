#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tltest {

// The reference XXTEA package (xxtea-node, installed by scripts/setup into
// .cache/node-test) run by node on a batch of texts.
struct XxteaReferenceCase {
    QString text;  // encrypted by the reference
    QString key;
    QString cipherText;  // ours (Base64), decrypted by the reference
};
struct XxteaReferenceAnswer {
    QString cipherText;                // the reference's cipher text of `text`
    std::optional<QString> decrypted;  // its decryption of ours; nullopt when it refused
};

// The reference's answers, one per case; nullopt with `error` set when node
// or the package is missing or the run failed.
std::optional<QList<XxteaReferenceAnswer>> runXxteaReference(const QList<XxteaReferenceCase>& cases, QString* error);

}  // namespace tltest
