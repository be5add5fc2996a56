/*
 * Opens the homework or the exercise of one lesson from a popover of two entries. showFromView()
 * has the course page load both descriptions and builds the popover in the callback. The chosen
 * entry runs doAssignment() or doExercise(), which read the description back from the course page
 * and push a screen on its navigation stack. Page, anchor and popover are held weakly, so each
 * step checks again that they still exist.
 */
#include "Controllers/Explore/Lesson/V9TLPopoverActionView.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLPopoverView.h"
#include "Controllers/Common/routes/ExamRoutes.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "os/ui/NavigationController.h"

namespace {
constexpr unsigned kHomework = 0;
constexpr unsigned kExercise = 1;
}  // namespace

V9TLPopoverActionView::V9TLPopoverActionView(V9TLCourseViewController* coursePage, const QString& lessonId,
                                             QObject* owner)
    : QObject(owner), m_coursePage(coursePage), m_lessonId(lessonId) {}

void V9TLPopoverActionView::showFromView(os::View* anchor) {
    if (!m_coursePage)
        return;
    m_anchor = anchor;
    QPointer<V9TLPopoverActionView> self(this);
    // The error is left aside here: the popover shows either way, and showMissing() reports the
    // stored error once its entry is chosen.
    m_coursePage->homeworkAndexerciseWithLessonId(m_lessonId, [self](std::optional<os::Error>) {
        if (!self || !self->m_anchor)
            return;
        auto* popover = new TLPopoverView(self->m_anchor, {QStringLiteral("作业"), QStringLiteral("练习")}, {});
        // Same order as the titles and as the indexes below: homework 0, exercise 1.
        popover->setMaskRedArray({V9TLCourseViewController::homeworkMaskRed(self->m_lessonId),
                                  V9TLCourseViewController::exerciseMaskRed(self->m_lessonId)});
        popover->setSelectRowAtIndex([self](int index) {
            if (!self)
                return;
            if (index == 0)
                self->doAssignment();
            else if (index == 1)
                self->doExercise();
        });
        self->m_popover = popover;
        popover->show();
    });
}

// Takes over `page`: it goes to the navigation controller or, without one, is deleted here.
void V9TLPopoverActionView::push(os::ViewController* page) {
    if (!page)
        return;
    os::NavigationController* navigation = m_coursePage ? m_coursePage->navigationController() : nullptr;
    if (navigation)
        navigation->pushViewController(page, true);
    else
        delete page;
}

void V9TLPopoverActionView::showMissing(const std::optional<os::Error>& error, const QString& none) {
    if (error)
        TLHUDView::sharedInstance()->showError(*error);
    else
        TLHUDView::sharedInstance()->showErrorMessage(none);
}

void V9TLPopoverActionView::doAssignment() {
    if (!m_coursePage)
        return;
    const std::shared_ptr<TLBaseModel> description = m_coursePage->homeworkDescription();
    if (!description) {
        showMissing(m_coursePage->homeworkDescriptionError(), kNoHomework);
        return;
    }
    V9TLCourseViewController::markDescriptionOpened(kHomework, m_lessonId);
    QPointer<V9TLPopoverActionView> self(this);
    // The captured description keeps its object alive, so a later load on the course page cannot
    // change what opens.
    ExamRoutes::requestHomeworkStatusOf(m_lessonId, [self, description](const QString& status) {
        if (!self)
            return;
        // Any other status, an empty one included, goes on to the description.
        if (status == QLatin1String("finished") || status == QLatin1String("reviewing")) {
            // Without an installed result route nothing opens; a finished homework does not fall
            // back to its description.
            if (const auto& make = ExamRoutes::installed().makeHomeworkResult)
                self->push(make(self->m_lessonId));
            return;
        }
        if (const auto& make = ExamRoutes::installed().makeV9Description)
            self->push(make(description, kHomework));
    });
}

void V9TLPopoverActionView::doExercise() {
    if (!m_coursePage)
        return;
    const std::shared_ptr<TLBaseModel> description = m_coursePage->exerciseDescription();
    if (!description) {
        showMissing(m_coursePage->exerciseDescriptionError(), kNoExercise);
        return;
    }
    V9TLCourseViewController::markDescriptionOpened(kExercise, m_lessonId);
    if (const auto& make = ExamRoutes::installed().makeV9Description)
        push(make(description, kExercise));
}
