/*
 * Stores cached responses, download records and missing-file lists through a LumbrixDBManager made
 * on first use. To save a response, its address becomes a key, the key's MD5 becomes the cache
 * name, the body is written to a file of that name and the row follows. A lookup goes from row to
 * file, so an entry counts only when both exist. Key and statement reach the manager as it is
 * made, so set them before the first call that needs the store. Methods call one another with
 * lock_ held, hence the recursive mutex; the set of classes on older key forms is process-wide
 * under its own lock.
 */
#include "Lumbrix/LumbrixSaveData.h"

#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "os/foundation/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace {

// Classes whose page was found in the older key forms.
std::mutex olderFormsLock;
// Hands out the set itself, not a copy, so a caller must hold olderFormsLock for as long as it
// uses the reference.
QSet<QString>& olderFormsClasses() {
    static QSet<QString> classes;
    return classes;
}

// Flattens the headers into one compact JSON object, the form the row keeps. Names are compared
// with case: two "Via" fields holding "a" and "b" become "a, b", while "Via" and "via" stay two
// entries.
QByteArray headerJson(const os::net::Response& response) {
    QJsonObject fields;
    for (const auto& [name, value] : response.headers) {
        const QString field = QString::fromLatin1(name);
        const QString text = QString::fromUtf8(value);
        // Repeated fields combine as one, as the platform reports them.
        fields.insert(field, fields.contains(field) ? fields.value(field).toString() + QStringLiteral(", ") + text : text);
    }
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

}  // namespace

void LumbrixSaveData::setKey(const QString& key) {
    std::lock_guard guard(lock_);
    key_ = key;
}

QString LumbrixSaveData::key() const {
    std::lock_guard guard(lock_);
    return key_;
}

void LumbrixSaveData::setSql(const QString& sql) {
    std::lock_guard guard(lock_);
    sql_ = sql;
}

QString LumbrixSaveData::sql() const {
    std::lock_guard guard(lock_);
    return sql_;
}

void LumbrixSaveData::setModelName(const QString& modelName) {
    std::lock_guard guard(lock_);
    if (modelName == modelName_)
        return;
    // Only the two names below choose an entity; with another name entityName_ keeps its earlier
    // value.
    modelName_ = modelName;
    if (modelName == QStringLiteral("LumbrixModel"))
        entityName_ = QStringLiteral("LumbrixCachedURLResponse");
    else if (modelName == QStringLiteral("LumbrixDownloadModel"))
        entityName_ = QStringLiteral("LumbrixDownloadMessage");
}

QString LumbrixSaveData::modelName() const {
    std::lock_guard guard(lock_);
    return modelName_;
}

QString LumbrixSaveData::entityName() const {
    std::lock_guard guard(lock_);
    return entityName_;
}

void LumbrixSaveData::setDownload(bool download) {
    std::lock_guard guard(lock_);
    download_ = download;
}

bool LumbrixSaveData::download() const {
    std::lock_guard guard(lock_);
    return download_;
}

void LumbrixSaveData::setMutableData(const QByteArray& data) {
    std::lock_guard guard(lock_);
    mutableData_ = data;
}

QByteArray LumbrixSaveData::mutableData() const {
    std::lock_guard guard(lock_);
    return mutableData_;
}

// The response and the body set by setMutableData() stay until they are replaced; a save does not
// clear them. Set both again before saving the next address, or it is stored with the previous
// answer.
void LumbrixSaveData::setResponse(const os::net::Response& response) {
    std::lock_guard guard(lock_);
    response_ = response;
    response_->body.clear();  // the body is mutableData's
}

LumbrixDBManager& LumbrixSaveData::dbManager() {
    std::lock_guard guard(lock_);
    // Statement and key are handed over only here. A later setSql() or setKey() does not reach the
    // manager, yet a later setKey() does move bodyPath() to another class folder, so rows and
    // bodies would part. Configure the facade before anything calls this method.
    if (!dbManager_) {
        dbManager_ = std::make_unique<LumbrixDBManager>();
        if (key_.isEmpty())
            key_ = LumbrixTools::shareTools().playbackID;
        dbManager_->setSql(sql_);
        dbManager_->setKey(key_);
    }
    return *dbManager_;
}

bool LumbrixSaveData::usesOlderForms(const QString& key) {
    std::lock_guard guard(olderFormsLock);
    return olderFormsClasses().contains(key);
}

void LumbrixSaveData::resetOlderForms() {
    std::lock_guard guard(olderFormsLock);
    olderFormsClasses().clear();
}

QString LumbrixSaveData::bodyPath(const QString& cacheName) const {
    std::lock_guard guard(lock_);
    // The offline folder is made once per location, not for every body.
    const int choice = LumbrixShareData::share().cachePath();
    const QString root = os::paths::dataRoot();
    // The folder is worked out again when the chosen location or the data root has changed, and
    // also while it is still empty, so a failed attempt is not remembered. The cached values are
    // mutable because this method is const; lock_ guards them.
    if (choice != offlineChoice_ || root != offlineRoot_ || offlineFolder_.isEmpty()) {
        offlineFolder_ = LumbrixTools::stringWithDirectory(choice);
        offlineChoice_ = choice;
        offlineRoot_ = root;
    }
    // classFolder() may give no folder for the key. The empty path is then passed on instead of
    // "/name", which would point at the root of the file system; callers treat it as no place to
    // store.
    const QString folder = LumbrixOfflineCopy::classFolder(offlineFolder_, key_);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + cacheName;
}

void LumbrixSaveData::saveModelWithUrlString(const QString& url) {
    std::lock_guard guard(lock_);
    LUMBRIX_LOG("LumbrixSaveData", "saving cached response");
    const QString key = url.isEmpty() ? QString() : LumbrixUrlManager::getSaveUrl(url);
    if (key.isEmpty())
        return;
    // Only a 200 answer is a page's response: anything else stays out, body included.
    if (!response_ || response_->status != 200) {
        LUMBRIX_LOG("LumbrixSaveData", "not stored: status %d", response_ ? response_->status : 0);
        return;
    }
    // Must come before bodyPath(): making the manager replaces an empty key_ with the class being
    // played, and bodyPath() picks the folder by key_.
    LumbrixDBManager& manager = dbManager();
    LumbrixUrlCacheModel model;
    model.data = mutableData_;
    // The same hash serves as the row's url and as the body's file name, which is how withBody()
    // gets from a row to its file.
    model.url = LumbrixTools::MD5Hash(key);
    // Seconds with a fraction, so 1500 ms is kept as 1.5.
    model.timestamp = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    model.header = headerJson(*response_);
    model.statusCode = response_->status;
    const QString path = bodyPath(model.url);
    // QSaveFile writes to a temporary file and puts it in place only on commit(). If a step of the
    // chain below fails, the temporary file is dropped and a body stored earlier under this name
    // stays whole. Permissions are narrowed to the owner before the first byte is written, and a
    // short write counts as failure.
    QSaveFile file(path);
    const bool written = !path.isEmpty() && file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(model.data) == model.data.size() && file.commit();
    if (!written) {
        // A row without its body would answer an empty page.
        LUMBRIX_LOG("LumbrixSaveData", "写入文件不成功");
        return;
    }
    // The row goes last, once the body is in place, so a process killed between the two leaves a
    // file without a row, which lookups do not find.
    manager.saveUrlCacheModel(model);
}

QString LumbrixSaveData::bodyPathForUrlString(const QString& url) {
    std::lock_guard guard(lock_);
    const QString key = url.isEmpty() ? QString() : LumbrixUrlManager::getSaveUrl(url);
    if (key.isEmpty())
        return {};
    // An empty key becomes the class played, as the store would make it;
    // a path alone does not open the store.
    if (!dbManager_ && key_.isEmpty())
        key_ = LumbrixTools::shareTools().playbackID;
    return bodyPath(LumbrixTools::MD5Hash(key));
}

bool LumbrixSaveData::saveLandedModelWithUrlString(const QString& url) {
    std::lock_guard guard(lock_);
    // Also fills an empty key_, as dbManager() would, so the folder checked here and the store
    // opened at the end belong to the same class.
    const QString path = bodyPathForUrlString(url);
    if (path.isEmpty())
        return false;
    if (!response_ || response_->status != 200) {
        LUMBRIX_LOG("LumbrixSaveData", "not stored: status %d", response_ ? response_->status : 0);
        QFile::remove(path);
        return false;
    }
    QFile body(path);
    // The file must already be in place, since a row is written only for an existing body. It also
    // gets the owner-only access that saveModelWithUrlString() gives its own files.
    if (!body.exists() || !body.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        LUMBRIX_LOG("LumbrixSaveData", "写入文件不成功");
        return false;
    }
    // The data member stays unset here: the body is already in its file and need not be read into
    // memory to write the row.
    LumbrixUrlCacheModel model;
    // The last part of the path is the MD5 cache name, so this is the same value
    // saveModelWithUrlString() puts in url.
    model.url = QFileInfo(path).fileName();
    model.timestamp = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    model.header = headerJson(*response_);
    model.statusCode = response_->status;
    return dbManager().saveUrlCacheModel(model);
}

QStringList LumbrixSaveData::cacheKeysOf(const QString& classKey, const QString& url) {
    // The first key is the one getModelWithUrlString() tries first for a facade that is not on the
    // download side; the second is its getHttpUrl() form. A change to either must be made with
    // that method in mind, since it takes the second key from this list.
    const QString key = usesOlderForms(classKey) ? LumbrixUrlManager::getOldVersionSaveString(url)
                                                 : LumbrixUrlManager::getSaveUrl(url);
    if (key.isEmpty())
        return {};
    return {key, LumbrixUrlManager::getHttpUrl(key)};
}

QList<LumbrixUrlCacheModel> LumbrixSaveData::storedResponses() {
    std::lock_guard guard(lock_);
    QList<LumbrixUrlCacheModel> models;
    // A failed search reads as an empty list, so callers can't tell it from an empty store. In
    // each model url is the cache name, not the address, and data is left unset.
    const auto rows = dbManager().search(LumbrixDBManager::kCachedURLResponseTable);
    for (const os::store::Database::Row& row : rows.value_or(os::store::Database::Rows())) {
        LumbrixUrlCacheModel model;
        model.header = row.text(QStringLiteral("header")).value_or(QString()).toUtf8();
        model.statusCode = int(row.integer(QStringLiteral("statusCode")));
        model.timestamp = row.real(QStringLiteral("timeStamps"));
        model.url = row.text(QStringLiteral("url")).value_or(QString());
        models.append(model);
    }
    return models;
}

bool LumbrixSaveData::writeWithoutFlush() {
    std::lock_guard guard(lock_);
    // A value returned by execute() counts as an error here, so success is the absence of one. A
    // store that did not open gives false.
    const std::shared_ptr<os::store::Database> database = dbManager().db();
    // Without a sync per commit SQLite's journal still keeps every commit
    // whole against a kill; only the disk may lag behind.
    return database && !database->execute(QStringLiteral("PRAGMA synchronous=OFF")).has_value();
}

bool LumbrixSaveData::flush() {
    QString path;
    {
        std::lock_guard guard(lock_);
        const std::shared_ptr<os::store::Database> database = dbManager().db();
        if (!database)
            return false;
        path = database->path();
    }
    // The sync runs outside the facade's lock: its other users (the main
    // thread's lookups among them) never wait for the disk.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    LUMBRIX_LOG("LumbrixSaveData", "flush:%d", flushed ? 1 : 0);
    return flushed;
}

// Turns a found row into a usable answer, or into nothing if its body can't be opened. Callers can
// therefore go on to the next key form after a missing file just as after a missing row. An empty
// body file still counts as found.
std::optional<LumbrixUrlCacheModel> LumbrixSaveData::withBody(std::optional<LumbrixUrlCacheModel> model) {
    if (!model)
        return std::nullopt;
    // The body lies under the cache name of the key its row was found by.
    QFile file(bodyPath(model->url));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    model->data = file.readAll();
    return model;
}

std::optional<LumbrixUrlCacheModel> LumbrixSaveData::getModelWithUrlString(const QString& url) {
    std::lock_guard guard(lock_);
    if (url.isEmpty())
        return std::nullopt;
    LumbrixDBManager& manager = dbManager();
    // A class is marked only after its room page was found by the older search. Until then its
    // lookups start with the current key; afterwards they start with the older one. The download
    // side ignores the mark because it looks only for what it saved itself.
    const bool older = !download_ && usesOlderForms(key_);
    const QString key = older ? LumbrixUrlManager::getOldVersionSaveString(url) : LumbrixUrlManager::getSaveUrl(url);
    if (key.isEmpty())
        return std::nullopt;
    // A download facade stops here whatever the result, so the fallbacks below run for playback
    // lookups only.
    std::optional<LumbrixUrlCacheModel> model = withBody(manager.getUrlCacheModelWithString(key));
    if (model || download_)
        return model;
    if (url.contains(QStringLiteral("/playback.php"))) {
        // The room page of a class an older app version stored.
        model = getModelWithTempUrlStr(url, std::nullopt);
        if (model) {
            // Taken while lock_ is held. Keep this order, lock_ first and olderFormsLock second,
            // because the reverse order elsewhere could deadlock. By now dbManager() has filled an
            // empty key_, so the mark goes to the class whose store was searched.
            std::lock_guard olderGuard(olderFormsLock);
            olderFormsClasses().insert(key_);
            LumbrixTools::shareTools().isOldVersion = true;
        }
        return model;
    }
    // The first key was already tried above, so only the second is looked up. The list is empty
    // when the address yields no key, hence the size check.
    const QStringList keys = cacheKeysOf(key_, url);
    return keys.size() > 1 ? withBody(manager.getUrlCacheModelWithString(keys.at(1))) : std::nullopt;
}

bool LumbrixSaveData::hasLandedModelWithUrlString(const QString& url) {
    std::lock_guard guard(lock_);
    const QString key = url.isEmpty() ? QString() : LumbrixUrlManager::getSaveUrl(url);
    if (key.isEmpty())
        return false;
    // The row is found by the key, then its url names the file to check. A row whose body was
    // deleted counts as not landed, so the answer matches what getModelWithUrlString() could
    // deliver.
    const auto model = dbManager().getUrlCacheModelWithString(key);
    return model && QFileInfo(bodyPath(model->url)).isFile();
}

std::optional<LumbrixUrlCacheModel> LumbrixSaveData::getModelWithTempUrlStr(
    const QString& url, const std::optional<LumbrixUrlCacheModel>& model) {
    // A model passed in is returned as it is, before the lock is taken or the store opened.
    if (model)
        return model;
    std::lock_guard guard(lock_);
    LumbrixDBManager& manager = dbManager();
    // Each search tries the five forms itself: searches of other facades
    // running meanwhile do not move its turn.
    for (const QString& form : LumbrixUrlManager::compatibleStrings(url)) {
        const QString key = LumbrixUrlManager::getOldVersionSaveString(form);
        if (key.isEmpty())
            continue;
        // A row without a readable body does not end the search; the next form still gets its
        // turn, and the first complete entry wins.
        if (auto found = withBody(manager.getUrlCacheModelWithString(key)))
            return found;
    }
    return std::nullopt;
}

bool LumbrixSaveData::saveDownloadListModel(const LumbrixDownloadListModel& model, const QString& playbackID) {
    std::lock_guard guard(lock_);
    LUMBRIX_LOG("LumbrixSaveData", "saving cached response");
    if (playbackID.isEmpty())
        return false;
    return dbManager().saveOrUpdateDownloadListModel(model, playbackID);
}

bool LumbrixSaveData::updateDownloadListModel(const LumbrixDownloadListModel& model, const QString& playbackID) {
    std::lock_guard guard(lock_);
    if (playbackID.isEmpty())
        return false;
    return dbManager().updataDownloadListModel(model, playbackID);
}

std::optional<LumbrixDownloadListModel> LumbrixSaveData::getDownloadListModelWithPlaybackID(const QString& playbackID) {
    std::lock_guard guard(lock_);
    return dbManager().getDownloadListModelWithPlaybackID(playbackID);
}

QList<LumbrixDownloadListModel> LumbrixSaveData::getDownloadList() {
    std::lock_guard guard(lock_);
    // As in storedResponses(), a failed search gives an empty list.
    return getModelsWithResultSet(dbManager().search(LumbrixDBManager::kDownloadListTable).value_or(os::store::Database::Rows()));
}

QList<LumbrixDownloadListModel> LumbrixSaveData::getModelsWithResultSet(const os::store::Database::Rows& rows) {
    QList<LumbrixDownloadListModel> models;
    models.reserve(rows.size());
    for (const os::store::Database::Row& row : rows)
        models.append(LumbrixDownloadListModel::fromRow(row));
    return models;
}

bool LumbrixSaveData::deleteDownloadListModelWithPlaybackID(const QString& playbackID) {
    std::lock_guard guard(lock_);
    if (playbackID.isEmpty())
        return false;
    return dbManager().deleteFrom(LumbrixDBManager::kDownloadListTable, playbackID);
}

bool LumbrixSaveData::saveUrlString(const QString& url, const QString& playbackID) {
    // Empty input is refused before dbManager() is called, so it does not cause the store object
    // to be made.
    if (url.isEmpty() || playbackID.isEmpty())
        return false;
    const bool added = dbManager().saveDeficiencyUrlString(url, playbackID);
    LUMBRIX_LOG("LumbrixSaveData", "result:%d", added ? 1 : 0);
    return added;
}

std::optional<QStringList> LumbrixSaveData::getDeficiencyListWithPlaybackID(const QString& playbackID) {
    std::lock_guard guard(lock_);
    return dbManager().getDeficiencyListWithPlaybackID(playbackID);
}

QMap<QString, QStringList> LumbrixSaveData::getDeficiencyDict() {
    std::lock_guard guard(lock_);
    QMap<QString, QStringList> lists;
    const auto rows = dbManager().search(LumbrixDBManager::kDeficiencyListTable);
    for (const os::store::Database::Row& row : rows.value_or(os::store::Database::Rows())) {
        // A row with no urlList is handed to the decoder as empty bytes, and the decoder decides
        // whether that is a list. Should two rows carry the same playback id, the later one
        // replaces the earlier in the map.
        const auto urls = LumbrixDBManager::decodeUrlList(row.bytes(QStringLiteral("urlList")).value_or(QByteArray()));
        if (urls)
            lists.insert(row.text(QStringLiteral("playbackID")).value_or(QString()), *urls);
    }
    return lists;
}

bool LumbrixSaveData::deleteDeficiencyFile(const QString& playbackID) {
    if (playbackID.isEmpty())
        return false;
    return dbManager().deleteFrom(LumbrixDBManager::kDeficiencyListTable, playbackID);
}

bool LumbrixSaveData::deleteDeficiencyUrlStrings(const QStringList& urls, const QString& playbackID) {
    if (playbackID.isEmpty())
        return false;
    return dbManager().removeDeficiencyUrlStrings(urls, playbackID);
}
