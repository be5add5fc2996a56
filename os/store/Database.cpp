/*
 * Runs SQL on SQLite files, with one shared Database per path and one serial queue per Database.
 * open() looks the path up in a registry of weak pointers and otherwise creates, checks and
 * registers a new connection. Public calls wrap their parameters in a span, hop onto the queue and
 * end in Impl::run(), which binds a cached statement, steps it and either collects rows or shows
 * each one to a callback through a Cursor. Transactions hold the queue for their whole block and
 * nest through savepoints. Errors come back as values that carry the SQLite code, message and SQL
 * text.
 */
#include "os/store/Database.h"

#include "os/foundation/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <span>

#include <fcntl.h>
#include <unistd.h>

namespace os::store {

namespace {

// A real as SQLite turns it into text: 15 significant digits, and a whole
// number keeps its ".0".
QString realText(double value) {
    QString out = QString::number(value, 'g', 15);
    // 3 prints as "3" and becomes "3.0", while 2.5 and 1e+20 already look like reals. Infinity and
    // NaN keep their words, with no ".0" added.
    if (std::isfinite(value) && !out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')))
        out += QStringLiteral(".0");
    return out;
}

// An integer's decimal text, written straight into the string: stored
// numbers that records keep as text (ids, times) are read by the thousand.
QString decimalText(qint64 value) {
    // The largest magnitude, 9223372036854775808, has 19 digits. The sign never enters this
    // buffer.
    char16_t digits[20];
    char16_t* end = digits + std::size(digits);
    char16_t* start = end;
    // The magnitude as unsigned, so the lowest value has one too.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    // Digits come out last first, so the buffer fills from its end: 120 writes '0', '2', '1'.
    // Testing after the body gives zero its one digit.
    do {
        *--start = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // The length is exact, so the sign and the copy below overwrite every uninitialised character:
    // -42 takes 2 + 1.
    QString text(qsizetype(end - start) + (value < 0 ? 1 : 0), Qt::Uninitialized);
    QChar* out = text.data();
    if (value < 0)
        *out++ = QLatin1Char('-');
    std::copy(start, end, reinterpret_cast<char16_t*>(out));
    return text;
}

// The message goes under two keys, the general description and the plain "message"; the statement
// key is present only when there is SQL to show.
os::Error sqliteError(int code, const QString& message, const QString& sql = {}) {
    QVariantMap info{{os::kLocalizedDescriptionKey, message}, {QStringLiteral("message"), message}};
    if (!sql.isEmpty())
        info.insert(Database::kStatementKey, sql);
    return os::Error(Database::kErrorDomain, code, info);
}

// Call it straight after the failing SQLite call: the connection remembers just its latest error,
// and another call on it may replace that.
os::Error connectionError(sqlite3* db, const QString& sql = {}) {
    return sqliteError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), sql);
}

// Weak pointers let a Database close when its last user drops it; the registry alone does not keep
// one open. The mutex guards the map.
struct Registry {
    std::mutex mutex;
    QHash<QString, std::weak_ptr<Database>> open;
};

// Allocated once and never destroyed, so a Database released during process exit can still lock
// the mutex in its destructor.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

// Makes different spellings of a path equal: "/tmp/a/../b.db" and "/tmp/b.db" give one key. This
// works on the text alone and does not resolve symbolic links.
QString registryKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

// Owns the connection and everything prepared on it. Once open() has returned, the handle, the
// statement cache, the text buffer and the depth counter are touched on `queue` only, which is
// what stands in for locks here.
struct Database::Impl {
    QString path;
    sqlite3* db = nullptr;
    std::shared_ptr<os::Queue> queue;
    QHash<QString, sqlite3_stmt*> statements;
    int transactionDepth = 0;

    // Statements go before the connection, because sqlite3_close_v2() puts off the real close
    // while any statement is left. `db` can be set even after a failed open, and is released here
    // then too.
    ~Impl() {
        for (sqlite3_stmt* statement : std::as_const(statements))
            sqlite3_finalize(statement);
        if (db)
            sqlite3_close_v2(db);
    }

    // Runs `work` on the queue, waits, and hands its result back; the optional spares the result
    // type a default constructor. `work` must return something, as there is no
    // std::optional<void>. A transaction block calls back into here while already on the queue, so
    // Queue::sync has to run such nested work in place.
    template <class F>
    auto onQueue(F&& work) {
        using R = decltype(work());
        std::optional<R> result;
        queue->sync([&] { result.emplace(work()); });
        return std::move(*result);
    }

    // The UTF-8 texts bound to the running statement, one after another:
    // SQLite reads them in place until the statement is reset, so a bound
    // text costs no allocation and no copy of its own.
    QByteArray boundText;

    // The cached statement for `sql`, bound to `params`.
    sqlite3_stmt* prepare(const QString& sql, std::span<const Value> params, std::optional<os::Error>* error) {
        // The key is the exact SQL text, and entries stay until the connection closes. Passing
        // values as parameters lets calls share one statement; writing them into the text would
        // add an entry for each value.
        sqlite3_stmt* statement = statements.value(sql);
        if (!statement) {
            const QByteArray text = sql.toUtf8();
            // The null last argument drops the tail: only the first statement in the text is
            // compiled.
            if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                   nullptr) != SQLITE_OK) {
                *error = connectionError(db, sql);
                // A failed prepare leaves a null statement, for which finalize does nothing.
                // Nothing has been cached at this point.
                sqlite3_finalize(statement);
                return nullptr;
            }
            // Empty or comment-only SQL compiles without an error but yields no statement.
            // Stopping here keeps null out of the cache.
            if (!statement) {
                *error = sqliteError(SQLITE_MISUSE, QStringLiteral("no statement in the SQL text"), sql);
                return nullptr;
            }
            statements.insert(sql, statement);
        }
        // Every statement is reset and its bindings cleared when its run ends.
        if (qsizetype(params.size()) != sqlite3_bind_parameter_count(statement)) {
            *error = sqliteError(SQLITE_RANGE,
                                 QStringLiteral("%1 parameters given for %2 placeholders")
                                     .arg(params.size())
                                     .arg(sqlite3_bind_parameter_count(statement)),
                                 sql);
            return nullptr;
        }
        // The buffer is sized once for the worst case, so the texts never move.
        qsizetype room = 0;
        // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its
        // two units, within the six reserved.
        for (const Value& value : params) {
            if (const QString* textValue = std::get_if<QString>(&value))
                room += textValue->size() * 3;
        }
        // Grows when needed and is kept for later runs. It must not be resized once binding
        // starts, since SQLite holds pointers into it.
        if (boundText.size() < room)
            boundText.resize(room);
        char* out = boundText.data();
        for (std::size_t i = 0; i < params.size(); ++i) {
            int rc = SQLITE_OK;
            const Value& value = params[i];
            // SQLite counts placeholders from 1, so params[0] binds to index 1.
            const int index = int(i) + 1;
            if (const QString* textValue = std::get_if<QString>(&value)) {
                // An explicit length keeps NUL characters inside the text.
                QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
                char* const start = out;
                // The returned end is where the next text starts: "ab" takes bytes 0 and 1, and a
                // following "c" takes byte 2.
                out = encoder.appendToBuffer(out, *textValue);
                // A non-null pointer even for an empty text: it binds '', not NULL.
                rc = sqlite3_bind_text64(statement, index, start == out ? "" : start, sqlite3_uint64(out - start),
                                         SQLITE_STATIC, SQLITE_UTF8);
            } else if (const qint64* number = std::get_if<qint64>(&value)) {
                rc = sqlite3_bind_int64(statement, index, *number);
            } else if (const double* real = std::get_if<double>(&value)) {
                rc = sqlite3_bind_double(statement, index, *real);
            } else if (const QByteArray* blob = std::get_if<QByteArray>(&value)) {
                // Bound in place: the parameter list outlives the run. An
                // empty blob binds a zero-length blob, not NULL.
                rc = sqlite3_bind_blob64(statement, index, blob->isEmpty() ? "" : blob->constData(),
                                         sqlite3_uint64(blob->size()), SQLITE_STATIC);
            } else {
                // The remaining alternative, std::monostate, stands for SQL NULL.
                rc = sqlite3_bind_null(statement, index);
            }
            if (rc != SQLITE_OK) {
                *error = connectionError(db, sql);
                // Earlier parameters may already be bound, and they point into memory that this
                // cached statement must not keep. The error is read first.
                sqlite3_clear_bindings(statement);
                return nullptr;
            }
        }
        return statement;
    }

    // Steps the statement to its end. With `rows` it copies each row out, with `each` it shows the
    // row in place, and with neither it just runs the SQL. Must be called on the queue.
    std::optional<os::Error> run(const QString& sql, std::span<const Value> params, Rows* rows,
                                 const std::function<void(const Cursor&)>* each = nullptr) {
        std::optional<os::Error> error;
        sqlite3_stmt* statement = prepare(sql, params, &error);
        if (!statement)
            return error;
        const int columns = sqlite3_column_count(statement);
        // One name list is shared by all rows of the result, so a row costs only its values.
        std::shared_ptr<QList<QString>> names;
        if (rows) {
            names = std::make_shared<QList<QString>>();
            names->reserve(columns);
            for (int c = 0; c < columns; ++c)
                names->append(QString::fromUtf8(sqlite3_column_name(statement, c)));
        }
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                // Captured before the cleanup calls below. Leaving the loop instead of returning
                // lets the reset and the clearing still happen. Rows read so far stay in `rows`
                // for the caller to drop.
                error = connectionError(db, sql);
                break;
            }
            // The cursor looks at the statement's current row, which the next step replaces, so
            // the callback must copy whatever it wants to keep.
            if (each)
                (*each)(Cursor(statement));
            if (!rows)
                continue;
            Row row;
            row.names_ = names;
            row.values_.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                // The type is asked for each value, not each column: SQLite lets one column hold
                // an integer in one row and text in the next.
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    row.values_.append(Value());
                    break;
                case SQLITE_INTEGER:
                    row.values_.append(Value(qint64(sqlite3_column_int64(statement, c))));
                    break;
                case SQLITE_FLOAT:
                    row.values_.append(Value(sqlite3_column_double(statement, c)));
                    break;
                case SQLITE_BLOB: {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, c));
                    const int size = sqlite3_column_bytes(statement, c);
                    // A zero-length blob comes back as a null pointer; the "" keeps it an empty
                    // value, distinct from NULL.
                    row.values_.append(Value(QByteArray(data ? data : "", size)));
                    break;
                }
                default: {
                    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    // Asked for after the text pointer, since sqlite3_column_text() may convert
                    // the value and so change its length.
                    const int size = sqlite3_column_bytes(statement, c);
                    row.values_.append(Value(QString::fromUtf8(data, size)));
                    break;
                }
                }
            }
            rows->append(std::move(row));
        }
        // Reset at once: a finished statement holds no read lock, and no
        // binding outlives the texts it points into.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return error;
    }

    // For fixed SQL without parameters, such as transaction control; it bypasses the statement
    // cache. It does not hop onto the queue itself, so callers must already be there or, as in
    // open(), be the connection's only user.
    std::optional<os::Error> plain(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return std::nullopt;
        // sqlite3_exec() may fail without supplying a message, in which case the connection's own
        // text is used. The copy is made before the buffer is freed.
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_free(message);
        return sqliteError(sqlite3_extended_errcode(db), text, QString::fromUtf8(sql));
    }
};

// Keeps null and empty apart: a null QString becomes SQL NULL, while "" stays a text. Wrapping a
// null QString in a Value directly would bind ''.
Database::Value Database::text(const QString& value) {
    if (value.isNull())
        return Value();
    return Value(value);
}

int Database::Cursor::columnCount() const { return sqlite3_column_count(statement_); }

bool Database::Cursor::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// Turns any stored type into text: integer 7 reads "7", real 7 reads "7.0", and blob bytes are
// decoded as UTF-8. Only SQL NULL gives nullopt.
std::optional<QString> Database::Cursor::text(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return decimalText(sqlite3_column_int64(statement_, column));
    case SQLITE_FLOAT:
        return realText(sqlite3_column_double(statement_, column));
    case SQLITE_BLOB: {
        // A zero-length blob has no data pointer; it reads as "", not NULL.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return QString::fromUtf8(data ? data : "", sqlite3_column_bytes(statement_, column));
    }
    default: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(statement_, column));
    }
    }
}

// SQLite does the conversion here: NULL reads as 0 and the text "12ab" as 12. Use isNull() to tell
// NULL from a stored 0.
qint64 Database::Cursor::integer(int column) const { return qint64(sqlite3_column_int64(statement_, column)); }

// Lends SQLite's own bytes without a copy, so the view ends with the current row. Numbers and
// blobs give nullopt as NULL does, because nothing is converted.
std::optional<QByteArrayView> Database::Cursor::textBytes(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(data ? data : "", sqlite3_column_bytes(statement_, column));
}

Database::Cursor::Field Database::Cursor::field(int column) const {
    // The column's value, looked up once: the connection is only ever used
    // by one thread at a time (its queue), so its unprotected value may be
    // read in place.
    sqlite3_value* value = sqlite3_column_value(statement_, column);
    // NULL leaves the field as constructed. For text and blobs `bytes` borrows SQLite's memory and
    // must not be kept past the callback.
    Field field;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        field.kind = Kind::Integer;
        field.integer = qint64(sqlite3_value_int64(value));
        break;
    case SQLITE_FLOAT:
        field.kind = Kind::Real;
        field.real = sqlite3_value_double(value);
        break;
    case SQLITE_BLOB: {
        field.kind = Kind::Blob;
        const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
        field.bytes = QByteArrayView(data ? data : "", sqlite3_value_bytes(value));
        break;
    }
    default: {
        field.kind = Kind::Text;
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
        field.bytes = QByteArrayView(data ? data : "", sqlite3_value_bytes(value));
        break;
    }
    }
    return field;
}

// A null result means the row has no such column; a column holding SQL NULL yields a Value with
// std::monostate. Names compare case-sensitively, and for "select 1 as a, 2 as a" the name "a"
// finds 2. The pointer leads into this row and lives no longer than it.
const Database::Value* Database::Row::find(const QString& column) const {
    if (!names_)
        return nullptr;
    // A few columns: a scan beats hashing. The last of equal names wins.
    for (qsizetype c = names_->size() - 1; c >= 0; --c) {
        if (names_->at(c) == column)
            return &values_.at(c);
    }
    return nullptr;
}

// A missing column and SQL NULL both come back as nullopt; other types convert as Cursor::text()
// does.
std::optional<QString> Database::Row::text(const QString& column) const {
    const Value* it = find(column);
    if (!it)
        return std::nullopt;
    if (const QString* textValue = std::get_if<QString>(it))
        return *textValue;
    if (const qint64* number = std::get_if<qint64>(it))
        return QString::number(*number);
    if (const double* real = std::get_if<double>(it))
        return realText(*real);
    if (const QByteArray* blob = std::get_if<QByteArray>(it))
        return QString::fromUtf8(*blob);
    return std::nullopt;
}

// Missing columns and NULL read as 0, and other types are converted.
qint64 Database::Row::integer(const QString& column) const {
    const Value* it = find(column);
    if (!it)
        return 0;
    if (const qint64* number = std::get_if<qint64>(it))
        return *number;
    if (const QString* textValue = std::get_if<QString>(it)) {
        // Like SQLite: the leading digits, else 0.
        const QByteArray bytes = textValue->toUtf8();
        // "12ab" gives 12 and "abc" gives 0. A number too large for 64 bits is held to the nearest
        // limit by strtoll().
        return std::strtoll(bytes.constData(), nullptr, 10);
    }
    if (const double* real = std::get_if<double>(it)) {
        // Like SQLite: truncated, and held to the integer range.
        if (std::isnan(*real))
            return 0;
        // As a double this constant rounds up to 2^63, one past the largest qint64, so >= is
        // needed: converting such a value would be undefined behaviour. Within range, 3.9 becomes
        // 3 and -3.9 becomes -3.
        if (*real >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (*real <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(*real);
    }
    if (const QByteArray* blob = std::get_if<QByteArray>(it))
        return std::strtoll(QByteArray(*blob).constData(), nullptr, 10);
    return 0;
}

double Database::Row::real(const QString& column) const {
    const Value* it = find(column);
    if (!it)
        return 0;
    if (const double* real = std::get_if<double>(it))
        return *real;
    if (const qint64* number = std::get_if<qint64>(it))
        return double(*number);
    // Like SQLite: the leading number, else 0.
    QByteArray bytes;
    if (const QString* textValue = std::get_if<QString>(it))
        bytes = textValue->toUtf8();
    else if (const QByteArray* blob = std::get_if<QByteArray>(it))
        bytes = *blob;
    // For NULL `bytes` is still empty, and an empty QByteArray yields a valid empty C string, so
    // the result is 0.
    return std::strtod(bytes.constData(), nullptr);
}

// Blobs come back as stored. Other values go through text() first, so integer 5 gives the single
// byte "5"; a missing column or NULL gives nullopt.
std::optional<QByteArray> Database::Row::bytes(const QString& column) const {
    const Value* it = find(column);
    if (!it || std::holds_alternative<std::monostate>(*it))
        return std::nullopt;
    if (const QByteArray* blob = std::get_if<QByteArray>(it))
        return *blob;
    return text(column).value_or(QString()).toUtf8();
}

// A column the query did not return counts as null too, so a misspelt name looks the same as a
// stored NULL.
bool Database::Row::isNull(const QString& column) const {
    const Value* it = find(column);
    return !it || std::holds_alternative<std::monostate>(*it);
}

// The registry lock is held for the whole opening, so two threads asking for one path cannot end
// up with two connections: the second waits, then finds the first one's Database.
std::shared_ptr<Database> Database::open(const QString& path, std::optional<os::Error>* error) {
    const QString key = registryKey(path);
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (std::shared_ptr<Database> existing = reg.open.value(key).lock())
        return existing;

    // Remembered from before anything is created, so that a failed open removes only a file that
    // was not there at the start.
    const bool existed = QFileInfo::exists(key);
    auto impl = std::make_unique<Impl>();
    impl->path = key;
    const QByteArray file = QFile::encodeName(key);
    // A new file is made private before SQLite opens it (SQLite would make
    // it 0644); its journals take the same mode.
    if (!existed) {
        // O_EXCL makes this create a new file or fail, never alter one that appeared meanwhile.
        // Failure is not reported here; the SQLite open below decides the outcome.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // NOMUTEX turns off SQLite's own locking of the connection, so use from two threads at once is
    // ruled out only by the queue.
    const int rc = sqlite3_open_v2(file.constData(), &impl->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::optional<os::Error> failure;
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle to ask for details. Without one, only the
        // return code can be described.
        failure = impl->db ? connectionError(impl->db)
                           : sqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    } else {
        sqlite3_extended_result_codes(impl->db, 1);
        // Another process reading the file (the sqlite3 program, a backup)
        // holds its lock only briefly: a write waits for it instead of
        // failing, and rolling back what it belonged to.
        sqlite3_busy_timeout(impl->db, 5000);
        // SQLite opens lazily: reading the schema proves the file is a
        // database we can use.
        failure = impl->plain("select count(*) from sqlite_master");
    }
    if (failure) {
        if (!existed)
            QFile::remove(key);
        if (error)
            *error = failure;
        return nullptr;
    }
    impl->queue = os::makeSerialQueue(QStringLiteral("os.store.Database"));
    std::shared_ptr<Database> database(new Database(std::move(impl)));
    // Replaces an expired entry left under this key. The map holds a weak pointer, so the caller
    // receives the owning reference.
    reg.open.insert(key, database);
    if (error)
        error->reset();
    return database;
}

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

void Database::setBusyTimeout(int milliseconds) {
    // The return value is there for onQueue(), which needs one. The new time replaces the 5000 ms
    // set in open().
    impl_->onQueue([&] { return sqlite3_busy_timeout(impl_->db, milliseconds); });
}

Database::~Database() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto it = reg.open.constFind(impl_->path);
    // Between the last release and this lock, another thread may have reopened the path and
    // registered a new Database. Erasing only an expired entry leaves that one registered.
    if (it != reg.open.constEnd() && it->expired())
        reg.open.erase(it);
}

const QString& Database::path() const { return impl_->path; }

namespace {
// The span borrows the list, as do the blobs bound from it. That holds because the calls using it
// wait for the queue before returning.
std::span<const Database::Value> spanOf(const QList<Database::Value>& params) {
    return {params.constData(), std::size_t(params.size())};
}
std::span<const Database::Value> spanOf(std::initializer_list<Database::Value> params) {
    return {params.begin(), params.size()};
}
}  // namespace

std::optional<os::Error> Database::execute(const QString& sql, const QList<Value>& params) {
    return executeSpan(sql, spanOf(params));
}

std::optional<os::Error> Database::execute(const QString& sql, std::initializer_list<Value> params) {
    return executeSpan(sql, spanOf(params));
}

Database::Result<Database::Rows> Database::query(const QString& sql, const QList<Value>& params) {
    return querySpan(sql, spanOf(params));
}

Database::Result<Database::Rows> Database::query(const QString& sql, std::initializer_list<Value> params) {
    return querySpan(sql, spanOf(params));
}

std::optional<os::Error> Database::executeSpan(const QString& sql, std::span<const Value> params) {
    // With neither rows nor a callback, anything the SQL returns is stepped over and dropped.
    return impl_->onQueue([&] { return impl_->run(sql, params, nullptr); });
}

Database::Result<Database::Rows> Database::querySpan(const QString& sql, std::span<const Value> params) {
    return impl_->onQueue([&] {
        Result<Rows> result;
        Rows rows;
        result.error = impl_->run(sql, params, &rows);
        // A query that fails midway returns the error alone, without the rows already read.
        if (!result.error)
            result.value = std::move(rows);
        return result;
    });
}

std::optional<os::Error> Database::forEachRow(const QString& sql, const QList<Value>& params,
                                              const std::function<void(const Cursor&)>& row) {
    return forEachRowSpan(sql, spanOf(params), row);
}

std::optional<os::Error> Database::forEachRow(const QString& sql, std::initializer_list<Value> params,
                                              const std::function<void(const Cursor&)>& row) {
    return forEachRowSpan(sql, spanOf(params), row);
}

std::optional<os::Error> Database::forEachRowSpan(const QString& sql, std::span<const Value> params,
                                                  const std::function<void(const Cursor&)>& row) {
    // The callback runs on the queue, row by row, before this call returns; nothing is collected,
    // so memory does not grow with the result.
    return impl_->onQueue([&] { return impl_->run(sql, params, nullptr, &row); });
}

void Database::async(std::function<void(Database&)> block) {
    // Returns without waiting. The captured shared pointer keeps the Database alive until the
    // block has run, and shared_from_this() requires that a shared_ptr already owns it.
    impl_->queue->async([self = shared_from_this(), block = std::move(block)] { block(*self); });
}

qint64 Database::changes() {
    // Counts the most recent insert, update or delete on the connection. Another thread's write
    // can come between an execute() and this call; doing both inside one transaction() block keeps
    // them together.
    return impl_->onQueue([&] { return qint64(sqlite3_changes64(impl_->db)); });
}

qint64 Database::lastInsertRowId() {
    return impl_->onQueue([&] { return qint64(sqlite3_last_insert_rowid(impl_->db)); });
}

// Runs the block as a unit: no error commits it, an error undoes it. Since the whole block
// occupies the queue, other threads' calls on this Database wait until it ends.
std::optional<os::Error> Database::transaction(const std::function<std::optional<os::Error>(Database&)>& block) {
    return impl_->onQueue([&]() -> std::optional<os::Error> {
        // Depth 0 opens a real transaction; a call inside it sees depth 1 and uses savepoint
        // tl_savepoint_1 instead, as SQLite does not nest "begin".
        const int depth = impl_->transactionDepth;
        const QByteArray savepoint = "tl_savepoint_" + QByteArray::number(depth);
        // "immediate" takes the write lock now, so waiting for another process happens before the
        // block has done any work. If this fails the block is not run.
        if (auto error = impl_->plain(depth == 0 ? "begin immediate" : ("savepoint " + savepoint).constData()))
            return error;
        ++impl_->transactionDepth;
        std::optional<os::Error> outcome = block(*this);
        --impl_->transactionDepth;
        if (!outcome) {
            // The commit itself can fail, for instance while another process holds the file. Its
            // error then becomes the outcome and the work is rolled back below.
            outcome = impl_->plain(depth == 0 ? "commit" : ("release " + savepoint).constData());
            if (!outcome)
                return std::nullopt;
        }
        // Whatever went wrong, nothing of the block stays.
        if (depth == 0) {
            // Results of the undo steps are ignored, so the caller gets the error that caused
            // them.
            impl_->plain("rollback");
        } else {
            impl_->plain(("rollback to " + savepoint).constData());
            // "rollback to" undoes the changes but leaves the savepoint open; the release removes
            // it. The outer transaction carries on, and its own block decides whether to pass the
            // error up.
            impl_->plain(("release " + savepoint).constData());
        }
        return outcome;
    });
}

}  // namespace os::store
