#pragma once

#include "os/foundation/Error.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <variant>

struct sqlite3_stmt;

namespace os::store {

// An SQLite database file (sqlite3 C API).
//
// One connection per file in the process: open() on a path already open
// hands out the same database. The connection belongs to the database's
// serial queue; every call, from any thread (that queue's own blocks
// included), runs there synchronously, so calls never interleave and each
// sees the effects of every call that returned before it.
//
// Statements take bound parameters only (text, NULL, integer): outside
// input never becomes SQL text. Prepared statements are cached by their
// SQL text. Errors are os::Error values of kErrorDomain whose code is
// SQLite's extended result code and whose localized description is
// SQLite's message.
class Database : public std::enable_shared_from_this<Database> {
public:
    static inline const QString kErrorDomain = QStringLiteral("os.store.Database");
    // The user-info key of the statement that failed (our own SQL text,
    // never a bound value).
    static inline const QString kStatementKey = QStringLiteral("statement");

    // A bound parameter or a column value: NULL, text, integer, real or blob.
    using Value = std::variant<std::monostate, QString, qint64, double, QByteArray>;
    static Value text(const QString& value);  // a null QString binds NULL
    static Value integer(qint64 value) { return Value(value); }
    static Value real(double value) { return Value(value); }
    static Value blob(const QByteArray& value) { return Value(value); }
    static Value null() { return Value(); }

    // One result row, columns by name.
    class Row {
    public:
        // The column as text; nullopt for NULL or a missing column. Texts come
        // back verbatim (quotes, ";" and NUL included).
        std::optional<QString> text(const QString& column) const;
        // The column as an integer (SQLite's conversion); 0 for NULL or a
        // missing column.
        qint64 integer(const QString& column) const;
        // The column as a real (SQLite's conversion); 0 for NULL or a
        // missing column.
        double real(const QString& column) const;
        // The column's bytes (texts as UTF-8); nullopt for NULL or a missing
        // column.
        std::optional<QByteArray> bytes(const QString& column) const;
        bool isNull(const QString& column) const;

    private:
        friend class Database;
        const Value* find(const QString& column) const;
        // The statement's column names, shared by every row of one query.
        std::shared_ptr<const QList<QString>> names_;
        QList<Value> values_;
    };
    using Rows = QList<Row>;

    // The current row of a running query, read in place by column index
    // (0 first, in the order of the select list) with the conversions of
    // Row; valid only inside the callback of forEachRow().
    class Cursor {
    public:
        int columnCount() const;
        bool isNull(int column) const;
        // nullopt for NULL; texts verbatim, integers in decimal, reals as
        // SQLite writes them, blobs as UTF-8.
        std::optional<QString> text(int column) const;
        // SQLite's conversion; 0 for NULL.
        qint64 integer(int column) const;
        // The UTF-8 bytes of a column that holds a text, in place until the
        // next row; nullopt for any other value (NULL included).
        std::optional<QByteArrayView> textBytes(int column) const;
        // The column's value in place with one look at its type: an integer,
        // a real, or the bytes of a text (UTF-8) or a blob, valid until the
        // next row. A reader that compares a row with one it read before
        // reads each column once this way.
        enum class Kind : unsigned char { Null, Integer, Real, Text, Blob };
        struct Field {
            Kind kind = Kind::Null;
            qint64 integer = 0;
            double real = 0;
            QByteArrayView bytes;
        };
        Field field(int column) const;

    private:
        friend class Database;
        explicit Cursor(sqlite3_stmt* statement) : statement_(statement) {}
        sqlite3_stmt* statement_;
    };

    template <class T>
    struct Result {
        std::optional<T> value;
        std::optional<os::Error> error;
        explicit operator bool() const { return value.has_value(); }
    };

    // Opens (creating when missing, mode 0600) the file at `path`, or hands
    // out the database already open on it. Null with `error` set when the
    // file cannot be opened as a database.
    static std::shared_ptr<Database> open(const QString& path, std::optional<os::Error>* error = nullptr);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const;

    // How long a statement waits for another process's lock on the file
    // before it fails with SQLITE_BUSY (5 s unless set).
    void setBusyTimeout(int milliseconds);

    // Runs one statement that returns no rows (rows it does return are
    // dropped). nullopt on success.
    std::optional<os::Error> execute(const QString& sql, const QList<Value>& params);
    std::optional<os::Error> execute(const QString& sql, std::initializer_list<Value> params = {});
    // Runs one query; all rows, in SQLite's order.
    Result<Rows> query(const QString& sql, const QList<Value>& params);
    Result<Rows> query(const QString& sql, std::initializer_list<Value> params = {});
    // Runs one query and hands each of its rows, in SQLite's order, to `row`
    // on the database's queue, straight from the statement: a reader maps
    // columns into its records without a copy of the row between.
    std::optional<os::Error> forEachRow(const QString& sql, const QList<Value>& params,
                                        const std::function<void(const Cursor&)>& row);
    std::optional<os::Error> forEachRow(const QString& sql, std::initializer_list<Value> params,
                                        const std::function<void(const Cursor&)>& row);
    // Rows changed by the last execute() on this database.
    qint64 changes();
    qint64 lastInsertRowId();

    // Queues `block` on the database's serial queue and returns at once: it
    // runs after every call and block handed over before it, and the calls
    // it makes run inside it. The database stays open until it has run.
    void async(std::function<void(Database&)> block);

    // Runs `block` with this database inside one transaction: committed when
    // the block returns nullopt, rolled back whole when it returns an error
    // (which is handed back). Calls inside the block join the transaction;
    // a nested transaction() is a savepoint of the outer one.
    std::optional<os::Error> transaction(const std::function<std::optional<os::Error>(Database&)>& block);

private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::optional<os::Error> executeSpan(const QString& sql, std::span<const Value> params);
    Result<Rows> querySpan(const QString& sql, std::span<const Value> params);
    std::optional<os::Error> forEachRowSpan(const QString& sql, std::span<const Value> params,
                                            const std::function<void(const Cursor&)>& row);
    std::unique_ptr<Impl> impl_;
};

}  // namespace os::store
