#pragma once

#include "Models/TLBaseModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One VIP level of the school's VIP plug-in.
class TLVipLevelData : public TLModel<TLVipLevelData> {
public:
    QString icon;
    QString monthPrice;
    QString enabled;
    QString vipLevelIdentifier;
    QString yearPrice;
    QString picture;
    QString createdTime;
    QString vipLevelDescription;
    QString freeLearned;
    QString name;
    QString seq;
    QString maxRate;

    static TLModelSchema buildModelSchema();

    using ListCallback = std::function<void(QList<std::shared_ptr<TLVipLevelData>> levels,
                                            std::optional<os::Error> error)>;
    using Callback = std::function<void(std::shared_ptr<TLVipLevelData> level, std::optional<os::Error> error)>;
    // The school's VIP levels (versioned REST "plugins/vip/vip_levels", no token).
    static void requestVipLevels(ListCallback callback = {});
    // One level (versioned REST "plugins/vip/vip_levels/<id>", no token).
    static void requesetVipLevelWithlevelD(const QString& levelId, Callback callback = {});
};
