/*
 * Mirrors the app's stored settings in one shared object and writes each persistent change
 * straight back to the user defaults. sharedConfig() creates the object on demand and load() fills
 * it by passing the stored values through the ordinary setters, so defaults for missing values are
 * stored as well. Resetting retires the object without destroying it, because replies to running
 * requests write into the instance that sent them. updateSysSettings() compares the version stored
 * by the previous run before it records the current one.
 */
#include "Helpers/TLConfig.h"

#include "Helpers/TLTools.h"
#include "Models/TLCourseSettingData.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "Models/TLVipLevelData.h"
#include "os/foundation/UserDefaults.h"
#include "os/foundation/Version.h"

#include <QCoreApplication>

#include <vector>

#ifndef TL_BUNDLE_VERSION
// Used when the build does not define the number.
#define TL_BUNDLE_VERSION "1"
#endif

namespace {

// These keys name values already stored on devices; after renaming one, the old value is no longer
// found.
const QString kIsFirstTimeOpen = QStringLiteral("isFirstTimeOpen");
const QString kIsRegisterSucceed = QStringLiteral("isRegisterSucceed");
const QString kApiBaseURLString = QStringLiteral("apiBaseURLString");
const QString kSchoolAPIToken = QStringLiteral("schoolAPIToken");
const QString kDeviceToken = QStringLiteral("deviceToken");
const QString kUserToken = QStringLiteral("userToken");
const QString kChooseNetwork = QStringLiteral("chooseNetwork");
const QString kSiteDataStorage = QStringLiteral("siteDataStorage");
const QString kUserDataStorage = QStringLiteral("userDataStorage");
const QString kNotiSettings = QStringLiteral("notiSettings");
const QString kCurrentSchool = QStringLiteral("currentSchool");
const QString kCurrentUser = QStringLiteral("currentUser");
const QString kAppVersion = QStringLiteral("appVersion");
const QString kResetAppData = QStringLiteral("resetAppData");

os::UserDefaults& defaults() { return os::UserDefaults::standard(); }

// The stored text under `key`, or a null text when there is none (or the
// stored value is not text).
QString storedText(const QString& key) {
    const QVariant value = defaults().value(key);
    // A value of another type counts as missing and is not converted to text.
    if (value.typeId() != QMetaType::QString)
        return QString();
    QString text = value.toString();
    // The key exists, so the answer must not be null: load() hands it to a setter, and a null text
    // there would remove the key.
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

// Null removes the key in any case. An empty text is stored as a value of its own unless
// removeWhenEmpty is set.
void storeText(const QString& key, const QString& value, bool removeWhenEmpty) {
    if (value.isNull() || (removeWhenEmpty && value.isEmpty()))
        defaults().remove(key);
    else
        defaults().setValue(key, value);
    defaults().synchronize();
}

// The first read writes the fallback, so changing a fallback later has no effect where the flag
// has already been read.
bool flagWithDefault(const QString& key, bool fallback) {
    if (!defaults().contains(key)) {
        defaults().setValue(key, fallback);
        defaults().synchronize();
        return fallback;
    }
    return defaults().boolValue(key);
}

void storeFlag(const QString& key, bool value) {
    defaults().setValue(key, value);
    defaults().synchronize();
}

std::unique_ptr<TLConfig>& sharedInstance() {
    static std::unique_ptr<TLConfig> instance;
    return instance;
}

// Instances forgotten by resetSharedConfig(): callers and pending requests
// may still hold them.
std::vector<std::unique_ptr<TLConfig>>& retiredInstances() {
    // Allocated on the heap and not deleted, so retired instances outlive the destruction of
    // statics at exit. Each reset adds one that stays until the process ends.
    static auto* retired = new std::vector<std::unique_ptr<TLConfig>>;
    return *retired;
}

}  // namespace

QString TLConfig::bundleVersion() {
    return QStringLiteral(TL_BUNDLE_VERSION);
}

QString TLConfig::shortVersionString() {
    return QCoreApplication::applicationVersion();
}

TLConfig* TLConfig::sharedConfig() {
    auto& instance = sharedInstance();
    if (!instance) {
        // The instance is stored before load() runs, so a sharedConfig() call made during loading
        // gets this object and does not start a second load. The constructor is private, which
        // rules out std::make_unique.
        instance.reset(new TLConfig());
        instance->load();
    }
    return instance.get();
}

// Moving the pointer out leaves it null, which makes the next sharedConfig() load again. The user
// defaults are untouched, and the persistent setters of an old instance still write to them.
void TLConfig::resetSharedConfig() {
    auto& instance = sharedInstance();
    if (instance)
        retiredInstances().push_back(std::move(instance));
}

TLConfig::TLConfig() = default;
TLConfig::~TLConfig() = default;

// Each value read is written back by its setter, so loading also tidies the store: an empty user
// token, for example, loses its key.
void TLConfig::load() {
    setApiBaseURLString(storedText(kApiBaseURLString));
    setSchoolAPIToken(storedText(kSchoolAPIToken));
    setDeviceToken(storedText(kDeviceToken));
    setUserToken(storedText(kUserToken));

    const QString network = storedText(kChooseNetwork);
    // The setter also stores this "0", so the key exists after the first load.
    setChooseNetwork(network.isNull() ? QStringLiteral("0") : network);

    TLSiteData::modelSchema();  // registers the classes before unarchiving
    TLUserData::modelSchema();
    // A null result takes the setter's clearing branch, which removes the archive and blanks the
    // stored school name.
    setSiteData(TLSiteData::fromArchivedValue(TLTools::unarchiveDataFromDefaultsWithKey(kSiteDataStorage)));
    setUserData(TLUserData::fromArchivedValue(TLTools::unarchiveDataFromDefaultsWithKey(kUserDataStorage)));

    if (defaults().contains(kNotiSettings)) {
        QStringList settings;
        for (const QVariant& v : defaults().list(kNotiSettings))
            settings.append(v.toString());
        setNotiSettings(settings);
    } else {
        // Both choices start switched on. As setNotiSettings() removes the key for an empty list,
        // clearing the list brings these values back at the next load.
        setNotiSettings({QStringLiteral("1"), QStringLiteral("1")});
    }

    IMEnabled_ = false;
    vipLevels_.clear();
    courseSetting_.reset();
}

bool TLConfig::isFirstTimeOpen() { return flagWithDefault(kIsFirstTimeOpen, true); }
void TLConfig::setIsFirstTimeOpen(bool value) { storeFlag(kIsFirstTimeOpen, value); }
bool TLConfig::isRegisterSucceed() { return flagWithDefault(kIsRegisterSucceed, false); }
void TLConfig::setIsRegisterSucceed(bool value) { storeFlag(kIsRegisterSucceed, value); }

// Passing false keeps an empty address stored, distinct from having none.
void TLConfig::setApiBaseURLString(const QString& value) {
    apiBaseURLString_ = value;
    storeText(kApiBaseURLString, value, false);
}

void TLConfig::setSchoolAPIToken(const QString& value) {
    schoolAPIToken_ = value;
    storeText(kSchoolAPIToken, value, false);
}

void TLConfig::setDeviceToken(const QString& value) {
    deviceToken_ = value;
    storeText(kDeviceToken, value, false);
}

// Passing true makes an empty token count as none: it stays empty in memory, but the next load
// gives null.
void TLConfig::setUserToken(const QString& value) {
    userToken_ = value;
    storeText(kUserToken, value, true);
}

void TLConfig::setChooseNetwork(const QString& value) {
    chooseNetwork_ = value;
    storeText(kChooseNetwork, value, true);
}

// The archive is a snapshot taken here. Changing a field of the shared object afterwards does not
// reach the user defaults until this setter is called again.
void TLConfig::setSiteData(std::shared_ptr<TLSiteData> value) {
    siteData_ = std::move(value);
    if (siteData_) {
        TLTools::archiveDataToDefaults(TLSiteData::archivedValue(siteData_), kSiteDataStorage);
        // The name is also kept as plain text beside the archive, with a null name stored as an
        // empty text.
        defaults().setValue(kCurrentSchool, siteData_->name.isNull() ? QLatin1String("") : siteData_->name);
    } else {
        TLTools::removeArchivedDataWithKey(kSiteDataStorage);
        defaults().setValue(kCurrentSchool, QLatin1String(""));
    }
    defaults().synchronize();
}

// Works like setSiteData(), with the nickname as the plain text. The user token is separate, so
// logging out has to clear both, as updateSysSettings() does.
void TLConfig::setUserData(std::shared_ptr<TLUserData> value) {
    userData_ = std::move(value);
    if (userData_) {
        TLTools::archiveDataToDefaults(TLUserData::archivedValue(userData_), kUserDataStorage);
        defaults().setValue(kCurrentUser, userData_->nickname.isNull() ? QLatin1String("") : userData_->nickname);
    } else {
        TLTools::removeArchivedDataWithKey(kUserDataStorage);
        defaults().setValue(kCurrentUser, QLatin1String(""));
    }
    defaults().synchronize();
}

void TLConfig::setNotiSettings(const QStringList& value) {
    notiSettings_ = value;
    if (value.isEmpty())
        defaults().remove(kNotiSettings);
    else
        defaults().setValue(kNotiSettings, value);
    defaults().synchronize();
}

void TLConfig::setCourseSetting(std::shared_ptr<TLCourseSettingData> value) {
    courseSetting_ = std::move(value);
}

void TLConfig::setVipLevels(QList<std::shared_ptr<TLVipLevelData>> value) {
    vipLevels_ = std::move(value);
}

void TLConfig::updateSysSettings() {
    const QString shortVersion = shortVersionString();
    const QString build = bundleVersion();

    // Without a stored version there is nothing to compare, so a first launch does not reset the
    // HTML files here.
    if (defaults().contains(kAppVersion)) {
        const QString stored = storedText(kAppVersion);
        // A stored "2.1.0 (7)" splits into "2.1.0" and "(7)", and only the first is compared. A
        // new build number alone therefore triggers nothing.
        const QStringList words = stored.split(QLatin1Char(' '));
        if (!words.isEmpty() && os::compareVersions(words.first(), shortVersion) != 0)
            TLTools::resetHtmlFiles();
    }

    if (defaults().boolValue(kResetAppData)) {
        // Going through the setters clears the values in memory together with the stored ones, so
        // the running instance does not keep the old school or user.
        setApiBaseURLString(QString());
        setSiteData(nullptr);
        setUserData(nullptr);
        setUserToken(QString());
        TLTools::clearExistCacheWithReset(true);
        TLTools::resetHtmlFiles();
    }

    // Cleared only after the work above, so a reset cut short before this point is still pending
    // at the next launch.
    defaults().setValue(kResetAppData, false);
    defaults().synchronize();

    // Written last because the comparison above needs the version left by the previous run.
    defaults().setValue(kAppVersion, QStringLiteral("%1 (%2)").arg(shortVersion, build));
    defaults().synchronize();
}

void TLConfig::requestSiteGlobalSettings() {
    // The replies land in this instance (kept alive after a reset), not in a
    // configuration loaded for another school meanwhile.
    TLVipLevelData::requestVipLevels(
        [this](QList<std::shared_ptr<TLVipLevelData>> levels, std::optional<os::Error> error) {
            // An error empties the list and does not keep earlier levels, so vipLevelById() then
            // finds nothing. The two requests are independent, and their replies may come in
            // either order.
            setVipLevels(error ? QList<std::shared_ptr<TLVipLevelData>>() : std::move(levels));
        });
    TLCourseSettingData::requestCourseSettingDataCallback(
        [this](std::shared_ptr<TLCourseSettingData> settings, std::optional<os::Error> error) {
            setCourseSetting(error ? nullptr : std::move(settings));
        });
}

// Null entries are skipped. QString treats null and empty as equal, so an empty identifier matches
// a level whose own identifier is empty.
std::shared_ptr<TLVipLevelData> TLConfig::vipLevelById(const QString& identifier) const {
    for (const auto& level : vipLevels_)
        if (level && level->vipLevelIdentifier == identifier)
            return level;
    return nullptr;
}

// The presence of user data decides, not the token: a logged-in user with an empty token gets that
// empty token, not the guest's. The guest token is read from the user defaults on each call, so a
// newly stored one counts at once.
QString TLConfig::userOrGuestToken() const {
    if (userData())
        return userToken();
    return os::UserDefaults::standard().string(kGuestUserTokenKey);
}
