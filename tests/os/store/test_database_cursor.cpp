// Rows read in place by column index (Database::forEachRow) give every value
// as the whole rows of query() do, on the database's queue, and fail as it
// fails.
#include "os/store/Database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

using os::store::Database;

namespace {

class DatabaseCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = Database::open(dir_.filePath(QStringLiteral("store.sqlite")));
        ASSERT_TRUE(db_);
        // The columns differ in affinity: a keeps a value as it is given, b turns numbers into
        // text, and c turns texts that look like numbers into numbers.
        ASSERT_FALSE(db_->execute(QStringLiteral("create table t (id integer primary key, a, b text, c integer)")));
    }

    QTemporaryDir dir_;
    std::shared_ptr<Database> db_;
};

// Keeps three results apart that are easily confused: no value, a null QString and an empty text.
// Qt treats a null and an empty QString as equal, so comparing the strings directly would hide the
// difference.
std::string shown(const std::optional<QString>& text) {
    if (!text)
        return "<null>";
    // A text read is never a null QString: "" is a value.
    return text->isNull() ? std::string("<null QString>") : "\"" + text->toStdString() + "\"";
}

TEST_F(DatabaseCursorTest, EveryTypeReadsAsTheWholeRowReadsIt) {
    // Each value in a column without a type, a text column and an integer one.
    const char* const values[] = {"NULL",       "''",     "'text'", "'网校 ; '' \"'", "x''",   "x'e4bda0'",
                                  "0",          "-7",     "9223372036854775807",      "-9223372036854775808",
                                  "2.5",        "1.0",    "1e300",  "-0.1",          "'12'",  "' 12x'",
                                  "'2.9'",      "char(97, 0, 98)"};
    // The values are pasted in as SQL literals, not bound, so SQLite itself decides their type.
    // One literal can end up as different types: '12' stays a text in a and b but is the integer
    // 12 in c, while 2.5 is a real in a and a text in b.
    for (const char* value : values) {
        const QString v = QString::fromLatin1(value);
        ASSERT_FALSE(db_->execute(QStringLiteral("insert into t (a, b, c) values (%1, %1, %1)").arg(v))) << value;
    }
    const auto rows = db_->query(QStringLiteral("select a, b, c from t order by id"));
    ASSERT_TRUE(rows);
    // typeof reports the type as stored, after any conversion by the column. It is the reference
    // for the kind that the cursor reports.
    const auto types = db_->query(QStringLiteral("select typeof(a) a, typeof(b) b, typeof(c) c from t order by id"));
    ASSERT_TRUE(types);
    const QString names[] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Index of the current row. The literals, the whole rows and the types are all in order of id,
    // so one index fits all three.
    qsizetype n = 0;
    std::thread::id readOn;
    const auto error = db_->forEachRow(QStringLiteral("select a, b, c from t order by id"), {},
                                       [&](const Database::Cursor& row) {
                                           readOn = std::this_thread::get_id();
                                           // A fatal assertion leaves just this callback, not the
                                           // test, and n is then not advanced. The check of n
                                           // after the loop fails too, so rows can't be lost
                                           // quietly.
                                           ASSERT_LT(n, rows.value->size());
                                           const Database::Row& whole = rows.value->at(n);
                                           // Names the literal, and further down the column, in
                                           // any failure message; otherwise the many comparisons
                                           // in these loops would look alike.
                                           SCOPED_TRACE(values[n]);
                                           ASSERT_EQ(row.columnCount(), 3);
                                           for (int c = 0; c < 3; ++c) {
                                               SCOPED_TRACE(c);
                                               // Compared through shown(), so that a NULL read as
                                               // an empty text counts as a difference.
                                               EXPECT_EQ(shown(row.text(c)), shown(whole.text(names[c])));
                                               EXPECT_EQ(row.integer(c), whole.integer(names[c]));
                                               EXPECT_EQ(row.isNull(c), whole.isNull(names[c]));
                                               // One look at the column: its kind and its value in place.
                                               const Database::Cursor::Field field = row.field(c);
                                               const QString type = types.value->at(n).text(names[c]).value_or(QString());
                                               using Kind = Database::Cursor::Kind;
                                               switch (field.kind) {
                                               case Kind::Null:
                                                   EXPECT_EQ(type.toStdString(), "null");
                                                   break;
                                               case Kind::Integer:
                                                   EXPECT_EQ(type.toStdString(), "integer");
                                                   EXPECT_EQ(field.integer, whole.integer(names[c]));
                                                   break;
                                               case Kind::Real:
                                                   EXPECT_EQ(type.toStdString(), "real");
                                                   EXPECT_EQ(field.real, whole.real(names[c]));
                                                   break;
                                               case Kind::Text:
                                                   EXPECT_EQ(type.toStdString(), "text");
                                                   // The field gives the text as UTF-8 bytes, which
                                                   // have to be decoded before they can be compared
                                                   // with the row's QString.
                                                   EXPECT_EQ(shown(QString::fromUtf8(field.bytes)), shown(whole.text(names[c])));
                                                   break;
                                               case Kind::Blob:
                                                   EXPECT_EQ(type.toStdString(), "blob");
                                                   EXPECT_EQ(field.bytes.toByteArray(), whole.bytes(names[c]).value_or("-"));
                                                   break;
                                               }
                                           }
                                           ++n;
                                       });
    EXPECT_FALSE(error);
    // As many rows were read to the end as there are literals, so none was skipped and no callback
    // broke off early.
    EXPECT_EQ(n, qsizetype(std::size(values)));
    // On the database's queue, not the caller's thread.
    EXPECT_NE(readOn, std::this_thread::get_id());
}

TEST_F(DatabaseCursorTest, TextBytesAreOnlyThoseOfTexts) {
    ASSERT_FALSE(db_->execute(QStringLiteral("insert into t (a, b, c) values ('网校', '', 5)")));
    // None of these is stored as a text. The blob stays a blob in the text column, and 2.5 stays a
    // real in the integer column because it can't become an integer without loss.
    ASSERT_FALSE(db_->execute(QStringLiteral("insert into t (a, b, c) values (NULL, x'41', 2.5)")));
    QList<QByteArray> seen;
    ASSERT_FALSE(db_->forEachRow(QStringLiteral("select a, b, c from t order by id"), {},
                                 [&](const Database::Cursor& row) {
                                     for (int c = 0; c < 3; ++c) {
                                         // The brackets mark that a value was given, so the empty
                                         // text shows as [] and a column that holds no text as a
                                         // dash.
                                         const auto bytes = row.textBytes(c);
                                         seen.append(bytes ? "[" + bytes->toByteArray() + "]" : QByteArray("-"));
                                     }
                                 }));
    EXPECT_EQ(seen, (QList<QByteArray>{"[网校]", "[]", "-", "-", "-", "-"}));
}

TEST_F(DatabaseCursorTest, BoundParametersAndFailuresAreThoseOfQuery) {
    ASSERT_FALSE(db_->execute(QStringLiteral("insert into t (b, c) values ('x', 1), ('y', 2), ('x', 3)")));
    QList<qint64> found;
    // Parameters are bound in the order of the question marks. The rows with x have c 1 and 3,
    // both below 9, and the descending order gives 3 first.
    ASSERT_FALSE(db_->forEachRow(QStringLiteral("select c from t where b=? and c<? order by c desc"),
                                 {Database::text(QStringLiteral("x")), Database::integer(9)},
                                 [&](const Database::Cursor& row) { found.append(row.integer(0)); }));
    EXPECT_EQ(found, (QList<qint64>{3, 1}));

    // Shared by both failing calls: an error must come back before the callback has seen a row.
    int calls = 0;
    // The statement has one parameter and gets none. That is refused as an error, where a silent
    // NULL would look like a query without matches.
    const auto wrongCount = db_->forEachRow(QStringLiteral("select c from t where b=?"), {},
                                            [&](const Database::Cursor&) { ++calls; });
    ASSERT_TRUE(wrongCount);
    EXPECT_EQ(wrongCount->domain(), Database::kErrorDomain);
    const auto badTable = db_->forEachRow(QStringLiteral("select * from missing"), {},
                                          [&](const Database::Cursor&) { ++calls; });
    ASSERT_TRUE(badTable);
    EXPECT_EQ(badTable->userInfo().value(Database::kStatementKey).toString(), QStringLiteral("select * from missing"));
    EXPECT_EQ(calls, 0);
    // The statement was reset: the table is free for a write at once.
    EXPECT_FALSE(db_->execute(QStringLiteral("delete from t")));
}

}  // namespace
