#include "os/text/IndexedCollation.h"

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
    const Case cases[] = {
        {"张三", "Z"},  {"李四", "L"},  {"吕布", "L"},   {"安然", "A"},    {"alice", "A"}, {"Bob", "B"},
        {"ivan", "I"},  {"Ursula", "U"}, {"Émile", "E"}, {"1班长", "#"}, {"😀笑", "#"},  {"_x", "#"},
        {"", "#"},      {"Дима", "#"},
    };
    for (const Case& c : cases) {
        const int section = collation().sectionForString(QString::fromUtf8(c.name));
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
    const auto sorted = collation().sortedArray(items, [](const auto& item) { return item.first; });
    QList<int> order;
    for (const auto& item : sorted)
        order.append(item.second);
    EXPECT_EQ(order, (QList<int>{2, 4, 1, 3}));
}

TEST(IndexedCollation, SortKeysOrderLikeCompare) {
    const QStringList names = {"王五", "wang", "Wang", "1", "😀", "赵六"};
    for (const QString& a : names)
        for (const QString& b : names)
            EXPECT_EQ(collation().sortKey(a) < collation().sortKey(b), collation().compare(a, b) < 0)
                << a.toStdString() << " " << b.toStdString();
}

}  // namespace
