#include "os/text/IndexedCollation.h"

#include <QtGlobal>

#include <string>
#include <string_view>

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

    // ICU's bucket of a name, -1 when the index fails.
    int32_t bucketOf(const QString& text) const {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t bucket = index->getBucketIndex(toIcu(text), status);
        return U_FAILURE(status) ? -1 : bucket;
    }

    // Appends the sort key of `text` (its closing zero byte left out) to
    // `bytes` and gives its length.
    size_t appendSortKey(const QString& text, std::string& bytes) const {
        const size_t offset = bytes.size();
        const auto* source = reinterpret_cast<const UChar*>(text.utf16());
        const auto length = int32_t(text.size());
        int32_t capacity = length * 4 + 16;
        bytes.resize(offset + size_t(capacity));
        int32_t written = collator->getSortKey(source, length, reinterpret_cast<uint8_t*>(&bytes[offset]), capacity);
        if (written > capacity) {
            capacity = written;
            bytes.resize(offset + size_t(capacity));
            written = collator->getSortKey(source, length, reinterpret_cast<uint8_t*>(&bytes[offset]), capacity);
        }
        const size_t keyLength = size_t(std::max<int32_t>(0, written - 1));
        bytes.resize(offset + keyLength);
        return keyLength;
    }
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

int IndexedCollation::sectionOfBucket(int32_t bucket) const {
    if (bucket < 0 || size_t(bucket) >= m_bucketSections.size())
        return kLetters;
    return m_bucketSections[size_t(bucket)];
}

int IndexedCollation::sectionForString(const QString& text) const { return sectionOfBucket(m_icu->bucketOf(text)); }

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

std::vector<qsizetype> IndexedCollation::sortedOrder(const std::vector<QString>& names) const {
    // All keys in one buffer: the sort compares bytes, with no allocation per name.
    struct Entry {
        size_t offset;
        size_t length;
        qsizetype position;
    };
    std::string bytes;
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t offset = bytes.size();
        entries.push_back({offset, m_icu->appendSortKey(names[i], bytes), qsizetype(i)});
    }
    const auto key = [&bytes](const Entry& e) { return std::string_view(bytes.data() + e.offset, e.length); };
    // Ties go by position, so equal names keep their order.
    std::sort(entries.begin(), entries.end(), [&key](const Entry& a, const Entry& b) {
        const int order = key(a).compare(key(b));
        return order != 0 ? order < 0 : a.position < b.position;
    });
    std::vector<qsizetype> order;
    order.reserve(entries.size());
    for (const Entry& e : entries)
        order.push_back(e.position);
    return order;
}

IndexedCollation::Sectioned IndexedCollation::sectioned(const std::vector<QString>& names) const {
    const std::vector<qsizetype> order = sortedOrder(names);
    Sectioned result;
    result.sectionOfName.assign(names.size(), kLetters);
    result.namesOfSection.resize(size_t(m_titles.size()));
    // The index's buckets never decrease along the collation order (a bucket
    // is the last one whose first name sorts at or before the name), so each
    // bucket is one run of the sorted names: find where each run ends.
    const auto bucketAt = [&](size_t sorted) { return m_icu->bucketOf(names[size_t(order[sorted])]); };
    size_t start = 0;
    while (start < order.size()) {
        const int32_t bucket = bucketAt(start);
        // Gallop past the run, then bisect: `low` is in it, `high` is the end
        // or a name beyond it.
        size_t low = start;
        size_t high = start + 1;
        for (size_t step = 1; high < order.size() && bucketAt(high) == bucket; step *= 2) {
            low = high;
            high = low + step;
        }
        high = std::min(high, order.size());
        while (high - low > 1) {
            const size_t middle = low + (high - low) / 2;
            (bucketAt(middle) == bucket ? low : high) = middle;
        }
        const int section = sectionOfBucket(bucket);
        for (size_t sorted = start; sorted < high; ++sorted) {
            result.sectionOfName[size_t(order[sorted])] = section;
            result.namesOfSection[size_t(section)].push_back(order[sorted]);
        }
        start = high;
    }
    return result;
}

}  // namespace os
