#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

// The recorded-lecture login chain: one to three GETs to the provider's
// site ("<service>/site/accessVodInfo", then "site/loginVod" or
// "site/loginVodEnhanced", then the record XML when VodGlobaleConfig's
// vodTimeFlag is set) and exactly one result.
//
// Result codes: 1 success; 14 a request failed (no answer, a transport or
// certificate error, a reply that is not a JSON object, a record XML that
// cannot be fetched or read); 18 the lecture may not be played on a mobile
// device; any other value is the site's own "result", passed on unchanged.

// What the chain reports. On a failure only `code` is set (texts null,
// numbers 0). The storage and times are set only when the record XML was
// read.
struct VodLoginResult {
    int code = 0;
    QString streamurl;  // the record XML's address
    QString vodId;
    QString subject;
    int64_t siteId = 0;
    int64_t userId = 0;
    QString loginName;
    QString albServer;  // the load balancer
    QString tid;
    QString storage;
    QString starttime;
    QString endtime;
    int64_t sc = 0;  // the service code
    int64_t hostId = 0;
    QString cdnList;  // JSON text
};

// The login parameters, the values the replies deliver, and the request
// addresses. Every query value is escaped on its own, so a password holding
// "&" or "=" arrives whole.
class vodItem {
public:
    static constexpr int kDevice = 136;
    static constexpr int64_t kSmallestCustomUserID = 1000000000;

    static vodItem init(const QString& domain, const QString& number, const QString& logname, const QString& vodPwd,
                        const QString& lpwd, const QString& serType, bool oldVersion, const QString& kToken,
                        int64_t customUserID, int downFlag);
    static vodItem init(const QString& domain, const QString& number, const QString& logname,
                        const QString& nickName, const QString& vodPwd, const QString& lpwd, const QString& serType,
                        bool oldVersion, const QString& kToken, int64_t customUserID, int downFlag);

    QUrl GetStringOfAccessVodInfo() const;
    // The login after the access reply: passwords only where it asks for them.
    QUrl GetStringOfVodLogin() const;
    // The login with a known lecture id: every password is sent.
    QUrl GetStringOfVodLoginEx() const;
    // The address with its secret values ("loginPassword", "password", "k")
    // shown as "***": what a log line may hold.
    static QString redacted(const QUrl& url);

    // Inputs.
    QString domain;
    QString number;
    QString loginName;
    QString vodPassword;
    QString loginPassword;
    QString serverType;  // the service's path word
    QString nickName;
    // From the replies.
    bool loginRequired = false;
    bool pwdRequired = false;
    QString subject;
    QString vodId;  // an input when known
    QString userId;
    QString tid;
    QString siteId;
    QString httpUrl;  // the record XML's address without its last component
    QString confId;
    QString albServer;
    QString streamurl;
    QString audioonlyurl;  // never filled
    // More inputs.
    bool oldVersion = false;
    QString token;
    int64_t customUserID = 0;
    int downFlag = 0;
    // More from the login reply.
    QString cdnList;
    int64_t hostId = 0;

private:
    QUrl loginUrl(bool allPasswords) const;
};

// One run of the login chain. It starts on creation, sends its requests one
// after another, each with its own completion, and reports once through
// `mBlock` on the main thread; it keeps itself alive until then, so the
// caller need not hold it.
class VodItem : public std::enable_shared_from_this<VodItem> {
public:
    using Block = std::function<void(const VodLoginResult&)>;

    // Without lecture id or nick name: the chain starts with the access
    // request.
    static std::shared_ptr<VodItem> initVod(const QString& domain, const QString& number, const QString& loginName,
                                            const QString& vodPassword, const QString& loginPassword,
                                            const QString& serType, Block block, bool oldVersion,
                                            const QString& kToken, int64_t customUserID, int downFlag);
    // With a lecture id: a non-empty one logs in directly.
    static std::shared_ptr<VodItem> initVod(const QString& domain, const QString& number, const QString& loginName,
                                            const QString& vodPassword, const QString& loginPassword,
                                            const QString& serType, const QString& vodid, Block block,
                                            bool oldVersion, const QString& kToken, int64_t customUserID,
                                            int downFlag);
    // With nick name, box flag and lecture id (null or empty: the access
    // request first).
    static std::shared_ptr<VodItem> initVod(const QString& domain, const QString& number, const QString& loginName,
                                            const QString& nickName, const QString& vodPassword,
                                            const QString& loginPassword, const QString& serType, bool isBox,
                                            Block block, bool oldVersion, const QString& kToken,
                                            int64_t customUserID, int downFlag, const QString& vodid);

    const vodItem& item() const { return vodItem_; }
    int64_t sc() const { return sc_; }
    bool isBox() const { return isBox_; }

    // The steps.
    void login();
    void checkVodDomain(const QVariantMap& accessReply);
    void checkVodDomainEx();
    void requireMoreByXml(const QString& xmlUrl);
    void anyniseXml(const QString& xml);
    void showErrorMsg(int code);
    // Indented JSON text of a value; null for none.
    static QString dictionaryToJson(const QVariant& value);

private:
    VodItem(vodItem item, bool isBox, Block block);
    void loginReplied(bool ok, const QVariant& reply, bool direct);
    void readCommonPart(const QVariantMap& reply);
    void report(VodLoginResult result);
    int64_t serviceCode(const QVariantMap& reply) const;

    int64_t sc_ = 0;
    bool isBox_ = false;
    vodItem vodItem_;
    Block mBlock;
    bool reported_ = false;
};
