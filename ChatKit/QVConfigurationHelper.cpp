#include "ChatKit/QVConfigurationHelper.h"

QVConfigurationHelper* QVConfigurationHelper::appearance() {
    static QVConfigurationHelper helper;
    return &helper;
}
