#include "Models/TLConversion.h"

#include "Models/TLFieldTraits.h"

#include <QJsonArray>
#include <QLocale>

#include <array>
#include <cmath>

namespace {

// The decimal text of a JSON number: integers without a fraction, others in
// their shortest exact form.
QString decimalText(double d) {
    if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < 9.2e18)
        return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QString TLConversion::numberText(const QJsonValue& number) {
    if (number.isBool())  // the server's true/false are numbers too
        return number.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return decimalText(number.toDouble());
}

QJsonValue TLConversion::convert(const QJsonValue& raw) const {
    switch (kind_) {
    case Kind::TextFromNumberOrText:
        if (raw.isDouble() || raw.isBool())
            return QJsonValue(numberText(raw));
        return raw;
    case Kind::TextOnly:
        return raw.isString() ? raw : QJsonValue(QJsonValue::Null);
    case Kind::ListOnly:
        return raw.isArray() ? raw : QJsonValue(QJsonValue::Null);
    case Kind::ListFromText:
        if (raw.isString())
            return QJsonArray{raw};
        return raw;
    case Kind::Enumeration: {
        qint64 number = defaultValue_;
        if (raw.isString() && table_) {
            const auto it = table_->constFind(raw.toString());
            if (it != table_->constEnd())
                number = it.value();
        }
        return QJsonValue(static_cast<double>(number));
    }
    case Kind::ByType:
    case Kind::Plain:
    case Kind::Address:
    case Kind::Flag:
    case Kind::Model:
    case Kind::List:
    case Kind::Custom:
        break;
    }
    return raw;
}

namespace {

// Addresses repeat within a reply (a teacher's avatar on each of their
// courses): while a reply is mapped, the last few parsed are shared instead
// of parsed again. Kept per thread, and dropped when the reply is done.
struct AddressMemo {
    struct Recent {
        QString text;
        QUrl url;
    };
    int depth = 0;
    bool used = false;
    std::array<Recent, 64> recent;
};

AddressMemo& addressMemo() {
    thread_local AddressMemo memo;
    return memo;
}

}  // namespace

namespace tl_detail {

SharedAddressScope::SharedAddressScope() { ++addressMemo().depth; }

SharedAddressScope::~SharedAddressScope() {
    AddressMemo& memo = addressMemo();
    if (--memo.depth > 0 || !memo.used)
        return;
    for (AddressMemo::Recent& r : memo.recent)
        r = AddressMemo::Recent();
    memo.used = false;
}

bool parseAddress(const QString& text, QUrl& url) {
    AddressMemo& memo = addressMemo();
    if (memo.depth == 0) {
        QUrl parsed(text, QUrl::StrictMode);
        if (!parsed.isValid())
            return false;
        url = std::move(parsed);
        return true;
    }
    AddressMemo::Recent& slot = memo.recent[qHash(text) % memo.recent.size()];
    if (!slot.text.isNull() && slot.text == text) {
        url = slot.url;
        return true;
    }
    QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    slot.text = text;
    slot.url = parsed;
    memo.used = true;
    url = std::move(parsed);
    return true;
}

}  // namespace tl_detail
