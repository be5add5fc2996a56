#pragma once

#include "LumbrixClassroom/QuestionModel.h"
#include "os/ui/TableViewCell.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace os {
class View;
}

// The live question row: "n)" with the author's badge, name and clock, the
// question (emoji codes as pictures), then each reply under its own header,
// placed by the heights the list measured. Another member's unanswered
// question is drawn empty. The list empties the content view and sets the
// fields below before `Model`.
class QuestionCell : public os::TableViewCell {
    Q_OBJECT
public:
    static QString reuseIdentifier() { return QStringLiteral("messageCell"); }
    QuestionCell();

    qint64 number = 0;
    const QList<double>* heightArray = nullptr;                   // the list's, read only
    const QHash<qint64, QList<double>>* answerHeightDict = nullptr;  // the list's, read only
    QString xid;

    std::shared_ptr<QuestionModel> Model() const { return m_model; }
    // Draws the row.
    void setModel(std::shared_ptr<QuestionModel> model);

    static QString getUserNameAndTimeWith(const QJsonObject& record);
    static void getImageRange(const QString& text, QStringList& pieces);
    // The emoji view at (20, 23), wrapping at the screen's width,
    // characters left-aligned; the caller owns it.
    static os::View* assembleMessageAtIndex(const QString& text);

private:
    std::shared_ptr<QuestionModel> m_model;
};
