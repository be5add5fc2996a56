#pragma once

#include "Controllers/Common/TLPopoverView.h"
#include "os/ui/View.h"

#include "os/foundation/Error.h"

#include <QPointer>
#include <QString>

#include <optional>

class TLPopoverView;
class V9TLCourseViewController;

// The action popover of a lesson row of the second generation: "作业" and
// "练习" on a TLPopoverView, each with a red dot while its description was
// never opened. The course page loads the lesson's two descriptions first;
// the chosen entry opens on the course page's navigation stack.
class V9TLPopoverActionView : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoHomework = QStringLiteral("没有作业");
    static inline const QString kNoExercise = QStringLiteral("没有练习");

    V9TLPopoverActionView(V9TLCourseViewController* coursePage, const QString& lessonId, QObject* owner = nullptr);

    const QString& lessonId() const { return m_lessonId; }
    // Loads the descriptions, then shows the popover at `anchor`.
    void showFromView(os::View* anchor);
    // The popover on show (null before the descriptions came, and after it went).
    TLPopoverView* popover() const { return m_popover; }

    // The homework entry: its result when handed in, otherwise its description.
    void doAssignment();
    // The exercise entry: its description.
    void doExercise();

private:
    void push(os::ViewController* page);
    // A missing description: the error that kept it away, or `none`.
    static void showMissing(const std::optional<os::Error>& error, const QString& none);

    QPointer<V9TLCourseViewController> m_coursePage;
    QString m_lessonId;
    QPointer<TLPopoverView> m_popover;
    QPointer<os::View> m_anchor;
};
