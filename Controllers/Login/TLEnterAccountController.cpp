#include "Controllers/Login/TLEnterAccountController.h"

#include "Models/TLUserData.h"

TLEnterAccountController::TLEnterAccountController(int type) : m_type(type) {
    switch (type) {
    case PasswordRecovery:
        setTitle(QStringLiteral("找回密码"));
        break;
    case AccountCompletion:
        setTitle(QStringLiteral("绑定手机"));
        break;
    default:
        setTitle(QStringLiteral("注册"));
        break;
    }
}

TLEnterAccountController* TLEnterAccountController::initWithType(int type) {
    return new TLEnterAccountController(type);
}
