#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TLSiteData;
class TLUserData;
class TLVipLevelData;
class TLCourseSettingData;

// The process-wide configuration store: the chosen school, the logged-in
// user, push tokens, the user's network and notification choices and the
// school-wide settings fetched at start-up. Persistent values live in
// os::UserDefaults::standard() and are written through (and synchronised)
// by every setter; the instance mirrors them in memory.
//
// Texts use a null QString for "no value": a setter given a null text
// removes its key. Main thread only.
class TLConfig {
public:
    // User-defaults key of the built-in guest login's token, which join, buy
    // and purchase requests use while nobody is logged in.
    static inline const QString kGuestUserTokenKey = QStringLiteral("guestUserToken");

    // Build number of this app, shown in "appVersion" as "<version> (<build>)".
    static QString bundleVersion();
    // The app's short version (QCoreApplication::applicationVersion()).
    static QString shortVersionString();

    // The singleton, loaded from the user defaults on first use.
    static TLConfig* sharedConfig();
    // Forgets the singleton; the next sharedConfig() loads a new one. An old
    // instance still referenced elsewhere stays valid but is no longer shared.
    static void resetSharedConfig();

    TLConfig(const TLConfig&) = delete;
    TLConfig& operator=(const TLConfig&) = delete;
    ~TLConfig();

    // Read and written straight through the user defaults; the first read
    // of an absent key stores its default (YES / NO).
    bool isFirstTimeOpen();
    void setIsFirstTimeOpen(bool value);
    bool isRegisterSucceed();
    void setIsRegisterSucceed(bool value);

    const QString& apiBaseURLString() const { return apiBaseURLString_; }
    void setApiBaseURLString(const QString& value);  // null removes the key
    const QString& schoolAPIToken() const { return schoolAPIToken_; }
    void setSchoolAPIToken(const QString& value);    // null removes the key
    const QString& deviceToken() const { return deviceToken_; }
    void setDeviceToken(const QString& value);       // null removes the key
    const QString& userToken() const { return userToken_; }
    // The token of join, buy and pay requests: the logged-in user's, else
    // the guest login's from kGuestUserTokenKey (empty when neither).
    QString userOrGuestToken() const;
    void setUserToken(const QString& value);         // null or empty removes the key
    const QString& chooseNetwork() const { return chooseNetwork_; }
    void setChooseNetwork(const QString& value);     // null or empty removes the key

    const std::shared_ptr<TLSiteData>& siteData() const { return siteData_; }
    void setSiteData(std::shared_ptr<TLSiteData> value);
    const std::shared_ptr<TLUserData>& userData() const { return userData_; }
    void setUserData(std::shared_ptr<TLUserData> value);

    // Element 0: sound for arriving IM messages, element 1: vibration ("1"/"0").
    const QStringList& notiSettings() const { return notiSettings_; }
    void setNotiSettings(const QStringList& value);  // empty removes the key

    // Not persisted.
    bool IMEnabled() const { return IMEnabled_; }
    void setIMEnabled(bool value) { IMEnabled_ = value; }
    const std::shared_ptr<TLCourseSettingData>& courseSetting() const { return courseSetting_; }
    void setCourseSetting(std::shared_ptr<TLCourseSettingData> value);
    const QList<std::shared_ptr<TLVipLevelData>>& vipLevels() const { return vipLevels_; }
    void setVipLevels(QList<std::shared_ptr<TLVipLevelData>> value);

    // Start-up housekeeping: re-extracts the HTML bundle after an app update
    // and performs a pending "resetAppData".
    void updateSysSettings();
    // Fetches the VIP levels and the course settings; returns at once.
    void requestSiteGlobalSettings();
    // The first VIP level whose identifier equals `identifier`, or null.
    std::shared_ptr<TLVipLevelData> vipLevelById(const QString& identifier) const;

private:
    TLConfig();
    void load();

    QString apiBaseURLString_;
    QString schoolAPIToken_;
    QString deviceToken_;
    QString userToken_;
    QString chooseNetwork_;
    std::shared_ptr<TLSiteData> siteData_;
    std::shared_ptr<TLUserData> userData_;
    QStringList notiSettings_;
    bool IMEnabled_ = false;
    std::shared_ptr<TLCourseSettingData> courseSetting_;
    QList<std::shared_ptr<TLVipLevelData>> vipLevels_;
};
