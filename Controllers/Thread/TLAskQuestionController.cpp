#include "Controllers/Thread/TLAskQuestionController.h"

#include "os/ui/NavigationController.h"

TLAskQuestionController::TLAskQuestionController(const QString& targetID, int publishSource, int publishType)
    : m_targetID(targetID), m_publishSource(publishSource), m_publishType(publishType) {
    setTitle(publishType == 0 ? QStringLiteral("提问题") : QStringLiteral("发话题"));
}

void TLAskQuestionController::cancel() {
    // The block may release this page: keep it before closing.
    std::function<void()> block = m_dismissBlock;
    auto runBlock = [block] {
        if (block)
            block();
    };
    os::NavigationController* navigation = navigationController();
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, runBlock);
        return;
    }
    if (navigation && navigation->topViewController() == this && navigation->viewControllers().size() > 1)
        navigation->popViewControllerAnimated(true);
    runBlock();
}
