#include "os/text/IndexedCollation.h"

#include <QtGlobal>

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace os {

namespace {

constexpr int kLetters = 26;

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

}  // namespace

struct IndexedCollation::Icu {
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;
    std::unique_ptr<icu::Collator> collator;
};

const IndexedCollation& IndexedCollation::currentCollation() {
    static const IndexedCollation collation(QStringLiteral("zh"));
    return collation;
}

IndexedCollation::IndexedCollation(const QString& localeName) : m_icu(std::make_unique<Icu>()) {
    for (int letter = 0; letter < kLetters; ++letter)
        m_titles.append(QString(QChar(u'A' + letter)));
    m_titles.append(QStringLiteral("#"));

    const icu::Locale locale(localeName.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    icu::AlphabeticIndex builder(locale, status);
    // Latin letters that no pinyin initial uses (I, U, V) still get their section.
    builder.addLabels(icu::Locale::getEnglish(), status);
    if (U_SUCCESS(status))
        m_icu->index.reset(builder.buildImmutableIndex(status));
    if (U_FAILURE(status) || !m_icu->index)
        qFatal("IndexedCollation: ICU has no alphabetic index for %s (%s)", qPrintable(localeName), u_errorName(status));
    for (int32_t bucket = 0; bucket < m_icu->index->getBucketCount(); ++bucket) {
        const icu::AlphabeticIndex::Bucket* b = m_icu->index->getBucket(bucket);
        const icu::UnicodeString& label = b->getLabel();
        int section = kLetters;
        if (b->getLabelType() == U_ALPHAINDEX_NORMAL && label.length() == 1 && label.charAt(0) >= u'A' &&
            label.charAt(0) <= u'Z')
            section = label.charAt(0) - u'A';
        m_bucketSections.push_back(section);
    }
    status = U_ZERO_ERROR;
    m_icu->collator.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !m_icu->collator)
        qFatal("IndexedCollation: ICU has no collator for %s (%s)", qPrintable(localeName), u_errorName(status));
}

IndexedCollation::~IndexedCollation() = default;

int IndexedCollation::sectionForString(const QString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t bucket = m_icu->index->getBucketIndex(toIcu(text), status);
    if (U_FAILURE(status) || bucket < 0 || size_t(bucket) >= m_bucketSections.size())
        return kLetters;
    return m_bucketSections[size_t(bucket)];
}

int IndexedCollation::compare(const QString& a, const QString& b) const {
    UErrorCode status = U_ZERO_ERROR;
    return m_icu->collator->compare(toIcu(a), toIcu(b), status);
}

QByteArray IndexedCollation::sortKey(const QString& text) const {
    const icu::UnicodeString source = toIcu(text);
    QByteArray key(qsizetype(source.length()) * 4 + 16, Qt::Uninitialized);
    int32_t length = m_icu->collator->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (length > key.size()) {
        key.resize(length);
        length = m_icu->collator->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    // The key ends with a zero byte that the order does not need.
    key.resize(std::max<int32_t>(0, length - 1));
    return key;
}

}  // namespace os
