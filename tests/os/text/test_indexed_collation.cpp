/*
 * Checks how names are put under the titles A to Z and # and how they are ordered. Small fixed
 * lists pin the section of a name, the order of Chinese and Latin names, stable sorting and the
 * agreement of sort keys with compare. The last test uses generated names to hold the bulk call
 * sectioned to the results of sectionForString and sortedArray, so a change to one path without
 * the other shows up there.
 */
#include "os/text/IndexedCollation.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

const os::IndexedCollation& collation() { return os::IndexedCollation::currentCollation(); }

TEST(IndexedCollation, TitlesAreTheLettersThenHash) {
    const QStringList titles = collation().sectionTitles();
    ASSERT_EQ(titles.size(), 27);
    EXPECT_EQ(titles.first(), "A");
    EXPECT_EQ(titles.at(25), "Z");
    EXPECT_EQ(titles.last(), "#");
    EXPECT_EQ(collation().sectionIndexTitles(), titles);
    EXPECT_EQ(collation().sectionForSectionIndexTitleAtIndex(3), 3);
}

TEST(IndexedCollation, NamesFallUnderTheirInitial) {
    struct Case {
        const char* name;
        const char* title;
    };
    // Chinese names go by their pinyin initial (吕 is lü, so L) and accented Latin letters by their
    // base letter. Digits, symbols, emoji, Cyrillic and the empty name fall under #.
    const Case cases[] = {
        {"张三", "Z"},  {"李四", "L"},  {"吕布", "L"},   {"安然", "A"},    {"alice", "A"}, {"Bob", "B"},
        {"ivan", "I"},  {"Ursula", "U"}, {"Émile", "E"}, {"1班长", "#"}, {"😀笑", "#"},  {"_x", "#"},
        {"", "#"},      {"Дима", "#"},
    };
    for (const Case& c : cases) {
        const int section = collation().sectionForString(QString::fromUtf8(c.name));
        // Both bounds end the test when broken, since QList::at below needs a valid index.
        ASSERT_GE(section, 0) << c.name;
        ASSERT_LT(section, 27) << c.name;
        EXPECT_EQ(collation().sectionTitles().at(section), QString::fromUtf8(c.title)) << c.name;
    }
}

// The Chinese collation puts Chinese names (in pinyin order) before Latin ones.
TEST(IndexedCollation, SortsInPinyinThenLetterOrderLowerCaseFirst) {
    const QStringList names = {"张三", "bob", "Alice", "李四", "alice", "Bob", "安然"};
    const QStringList sorted = collation().sortedArray(names, [](const QString& n) { return n; });
    const QStringList expected = {"安然", "李四", "张三", "alice", "Alice", "bob", "Bob"};
    EXPECT_EQ(sorted, expected);
    EXPECT_LT(collation().compare("李四", "张三"), 0);
    EXPECT_LT(collation().compare("张三", "alice"), 0);
    EXPECT_EQ(collation().compare("x", "x"), 0);
}

TEST(IndexedCollation, EqualKeysKeepTheirOrder) {
    const QList<std::pair<QString, int>> items = {{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}};
    // The key is only the letter, so the numbers reveal the original places: the a items come
    // first as 2, 4, then the b items as 1, 3.
    const auto sorted = collation().sortedArray(items, [](const auto& item) { return item.first; });
    QList<int> order;
    for (const auto& item : sorted)
        order.append(item.second);
    EXPECT_EQ(order, (QList<int>{2, 4, 1, 3}));
}

TEST(IndexedCollation, SortKeysOrderLikeCompare) {
    const QStringList names = {"王五", "wang", "Wang", "1", "😀", "赵六"};
    // All 36 ordered pairs are tried, including a name with itself, where neither side may be
    // less.
    for (const QString& a : names)
        for (const QString& b : names)
            EXPECT_EQ(collation().sortKey(a) < collation().sortKey(b), collation().compare(a, b) < 0)
                << a.toStdString() << " " << b.toStdString();
}

// Names of every kind the sections tell apart: Chinese, Latin of either
// case and with accents, digits, symbols, emoji, other scripts, repeats.
QStringList mixedNames(int count) {
    // The fixed seed yields the same names on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    const QStringList parts = {"张", "王", "李", "吕", "安", "欧阳", "a", "B", "ivan", "Ursula", "Émile", "zoë",
                               "1", "42", "_", "😀", "Дима", "Ωμέγα", "한", "x", "X", " ", ""};
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name;
        // One to three parts; a name drawn only from the empty part is itself empty.
        const int length = 1 + int(random.bounded(3));
        for (int p = 0; p < length; ++p)
            name += parts.at(int(random.bounded(parts.size())));
        names.append(name);
    }
    return names;
}

// The whole list at once gives what asking name by name gives.
TEST(IndexedCollation, SectionedAtOnceMatchesSectionAndSortPerName) {
    for (int count : {0, 1, 2, 17, 3000}) {
        const QStringList names = mixedNames(count);
        const std::vector<QString> list(names.begin(), names.end());
        // sectionOfName is indexed by name and holds sections; namesOfSection is indexed by
        // section and holds positions in the list, not the names.
        const os::IndexedCollation::Sectioned sectioned = collation().sectioned(list);
        ASSERT_EQ(sectioned.sectionOfName.size(), list.size());
        ASSERT_EQ(sectioned.namesOfSection.size(), size_t(collation().sectionTitles().size()));
        QList<QList<qsizetype>> expected(collation().sectionTitles().size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            const int section = collation().sectionForString(names[i]);
            EXPECT_EQ(sectioned.sectionOfName[size_t(i)], section) << names[i].toStdString();
            expected[section].append(i);
        }
        for (qsizetype section = 0; section < expected.size(); ++section) {
            // The positions were appended in ascending order and sortedArray is stable, so
            // repeated names must keep their list order in the bulk result too.
            const QList<qsizetype> sorted = collation().sortedArray(
                expected[section], [&names](qsizetype i) { return names[i]; });
            const std::vector<qsizetype>& got = sectioned.namesOfSection[size_t(section)];
            EXPECT_EQ(QList<qsizetype>(got.begin(), got.end()), sorted) << "section " << section << " of " << count;
            for (size_t k = 1; k < got.size(); ++k)
                EXPECT_LE(collation().compare(names[got[k - 1]], names[got[k]]), 0);
        }
    }
}

}  // namespace
