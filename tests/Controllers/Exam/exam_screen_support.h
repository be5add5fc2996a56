#pragma once

// Shared set-up of the question view and answer sheet tests: a private data
// root, the demo school (with its exam routes) as the configured school, the
// demo student's token, a reachable network, the manual clock, animations
// off, and an application whose window shows the screen under test; with
// builders of questions and a log of the question view's messages.

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLHEContentData.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPSubjectView.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "demo/Accounts.h"
#include "os/foundation/NotificationCenter.h"
#include "os/net/Reachability.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/KeyWindowDelegate.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/QtText.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace examtest {

using tltest::str;
using Form = TLAnswerForm::Form;

class ExamScreenTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isRunning());
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        TLHUDView::resetSharedInstance();
        os::ImageCache::resetShared();
        TLConfig::sharedConfig()->setApiBaseURLString(server_.urlString(QStringLiteral("mapi_v2")));
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
    }
    void TearDown() override {
        tltest::settle();
        os::ImageCache::resetShared();
        os::net::Reachability::shared().setOverride(std::nullopt);
        TLHUDView::resetSharedInstance();
        app_.reset();
        tltest::drainEvents();
        TLNetAPIClient::resetSharedClient();
        TLConfig::resetSharedConfig();
    }

    os::Window* window() const { return delegate_->window(); }
    // The HUD message on the window now, empty when none.
    QString hudText() const {
        os::ProgressHUD* hud = os::ProgressHUD::HUDForView(window());
        return hud && hud->isShowing() ? hud->labelText() : QString();
    }
    // Lets the HUD's message time out (at most 5 s).
    void letMessagesGo() {
        clock_.advanceSeconds(6);
        tltest::drainEvents();
    }

    tltest::DemoServer server_;
    tltest::ManualClockScope clock_;
    os::AnimationsEnabledScope animationsOff_{false};
    tltest::KeyWindowDelegate* delegate_ = new tltest::KeyWindowDelegate;
    std::unique_ptr<os::Application> app_ =
        std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));
};

// A testpaper item of `kind` with its question.
inline std::shared_ptr<TLTPSubjectData> subjectOf(const QString& kind, const QString& questionId, const QString& stem,
                                                  const QStringList& metas = {}, const QStringList& answer = {},
                                                  const QString& parentId = {}) {
    auto item = std::make_shared<TLTPSubjectData>();
    item->questionId = questionId;
    item->questionType = kind;
    item->parentId = parentId;
    item->score = QStringLiteral("2");
    item->question = std::make_shared<TLTPQuestionData>();
    item->question->questionIdentifier = questionId;
    item->question->type = kind;
    item->question->stem = stem;
    item->question->metas = metas;
    item->question->answer = answer;
    return item;
}

// A homework or exercise question of `kind`.
inline std::shared_ptr<TLHEQuestionData> questionOf(const QString& kind, const QString& id, const QString& stem,
                                                    const QStringList& metas = {}, const QStringList& answer = {},
                                                    const QString& parentId = {}) {
    auto question = std::make_shared<TLHEQuestionData>();
    question->Id = id;
    question->type = kind;
    question->stem = stem;
    question->metas = metas;
    question->answer = answer;
    question->parentId = parentId;
    return question;
}

// The user's answer and verdict of a homework or exercise question.
inline void giveResult(TLHEQuestionData& question, const QStringList& answer, const QString& status,
                       const QString& teacherSay = {}) {
    question.result = std::make_shared<TLHEResultData>();
    question.result->answer = answer;
    question.result->status = status;
    question.result->teacherSay = teacherSay;
}

// What a question view reported, in order.
struct MessageLog {
    QList<Form> changes;
    QList<std::pair<QString, Form>> clears;
    int nextPages = 0;

    void attach(TLTPSubjectView* view, bool withNextPage = true) {
        view->subjectAnswerChange = [this](const Form& message) { changes << message; };
        view->subjectAnswerClear = [this](const QString& key, const Form& remaining) { clears << std::pair{key, remaining}; };
        if (withNextPage)
            view->singleChoiceScrollviewToNextPage = [this] { ++nextPages; };
    }
};

inline Form entry(const QString& key, const QString& value) { return Form{{key, value}}; }

// The notifications of one name posted while it lives.
struct Posted {
    explicit Posted(const QString& name)
        : token(os::NotificationCenter::defaultCenter().addObserver(
              name, [this](const os::Notification& n) { objects << n.object; })) {}
    ~Posted() { os::NotificationCenter::defaultCenter().removeObserver(token); }
    QVariantList objects;
    os::NotificationCenter::Token token;
};

}  // namespace examtest
