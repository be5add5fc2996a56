#pragma once

// The answering flows driven as the user drives them: navigation stacks
// presented as the lesson screens present them, taps on question rows,
// alerts, and hand-ins through the demo school.

#include "Controllers/Exam/TLTPSubjectView.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "os/ui/AlertController.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "tests/Controllers/Exam/exam_screen_support.h"

#include <QJsonValue>

namespace examtest {

class ExamFlowTest : public ExamScreenTest {
protected:
    // A navigation stack presented over the window's root with `root` (a
    // lesson screen stand-in when none) at its bottom.
    os::NavigationController* presentStack(os::ViewController* root = nullptr) {
        navigation_ = new os::NavigationController(root ? root : new os::ViewController);
        window()->rootViewController()->presentViewController(navigation_, false);
        tltest::drainEvents();
        return navigation_;
    }
    void push(os::ViewController* controller) {
        navigation_->pushViewController(controller, false);
        tltest::drainEvents();
    }
    os::ViewController* top() const { return navigation_ ? navigation_->topViewController() : nullptr; }
    template <class T>
    T* topAs() const {
        return qobject_cast<T*>(top());
    }
    // The front-most presented controller over the window's root.
    os::ViewController* frontmost() const {
        os::ViewController* front = window()->rootViewController();
        while (front && front->presentedViewController())
            front = front->presentedViewController();
        return front;
    }
    os::AlertController* alert() const { return qobject_cast<os::AlertController*>(frontmost()); }
    void tapAlertButton(int index) {
        ASSERT_NE(alert(), nullptr);
        alert()->tapAction(index);
        tltest::drainEvents();
    }
    // One second at a time, so a repeating timer fires for each.
    void passSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock_.advanceSeconds(1);
            tltest::drainEvents();
        }
    }

    // Rows laid out and measured, then a tap on one (a choice is in section 1).
    static void settleQuestion(TLTPSubjectView* view) {
        for (int i = 0; i < 4; ++i) {
            view->tableView()->layoutIfNeeded();
            tltest::drainEvents();
        }
    }
    static void tapRow(TLTPSubjectView* view, int section, int row) {
        settleQuestion(view);
        os::TableView* table = view->tableView();
        table->scrollToRowAtIndexPath(os::IndexPath{section, row}, os::TableViewScrollPosition::None, false);
        table->layoutIfNeeded();
        os::TableViewCell* cell = table->cellForRowAtIndexPath(os::IndexPath{section, row});
        ASSERT_NE(cell, nullptr) << "no row " << section << "/" << row;
        ASSERT_NE(os::synth::tap(cell, os::Point{cell->bounds().width() - 20, cell->bounds().height() / 2}), nullptr);
        tltest::drainEvents();
    }
    // Answers a question of any kind as a user would: the given choice rows,
    // the right/wrong button, each blank, the essay text.
    static void answer(TLTPSubjectView* view, const QString& kind, const QStringList& values) {
        settleQuestion(view);
        if (TLAnswerForm::isChoiceKind(kind)) {
            for (const QString& row : values)
                tapRow(view, 1, row.toInt());
        } else if (kind == QLatin1String("determine")) {
            os::synth::tap(values.value(0) == QLatin1String("1") ? view->rightButton() : view->wrongButton());
        } else if (kind == QLatin1String("fill")) {
            for (int blank = 0; blank < values.size(); ++blank) {
                auto* field = qobject_cast<os::TextField*>(
                    view->tobeAnsweredCell()->viewWithTag(TLTPSubjectView::kFillFieldTagBase + blank));
                ASSERT_NE(field, nullptr);
                ASSERT_TRUE(field->becomeFirstResponder());
                field->insertText(values[blank]);
            }
        } else if (kind == QLatin1String("essay")) {
            ASSERT_TRUE(view->essayTextView()->becomeFirstResponder());
            view->essayTextView()->insertText(values.value(0));
        }
        tltest::drainEvents();
    }

    // The circles' sheet submit button, tapped.
    static void submit(TLTPAnswerSheetController* sheet) {
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(sheet->submitItem(), nullptr);
        sheet->submitItem()->trigger();
    }

    QPointer<os::NavigationController> navigation_;
};

}  // namespace examtest
