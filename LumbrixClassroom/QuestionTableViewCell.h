#pragma once

#include "LumbrixClassroom/PlaybackQuestionModel.h"
#include "os/ui/TableViewCell.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace os {
class View;
}

// The recorded class's question row: the live row's design with the
// recording's clock, the row number as given (row 0 of its list is a
// spacer), alias codes shown as pictures, and the play position's grey.
class QuestionTableViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    static QString reuseIdentifier() { return QStringLiteral("playbackCell"); }
    QuestionTableViewCell();

    qint64 number = 0;
    const QList<double>* heightArray = nullptr;
    const QHash<qint64, QList<double>>* answerHeightDict = nullptr;
    QHash<QString, QString> expressionDict;
    QList<int> selectedArray;

    // The role names the record's role is compared with (the first two).
    const QString LumbrixMemberRoleSpadmin = QStringLiteral("spadmin");
    const QString LumbrixMemberRoleAdmin = QStringLiteral("admin");
    const QString LumbrixMemberRoleUser = QStringLiteral("user");
    const QString LumbrixMemberRoleGuest = QStringLiteral("guest");

    std::shared_ptr<PlaybackQuestionModel> Model() const { return m_model; }
    void setModel(std::shared_ptr<PlaybackQuestionModel> model);

    static QString getUserNameAndTimeWith(const QJsonObject& record);
    static void getImageRange(const QString& text, QStringList& pieces);
    // The emoji view at (20, 25), characters centred; the caller owns it.
    static os::View* assembleMessageAtIndex(const QString& text);

private:
    std::shared_ptr<PlaybackQuestionModel> m_model;
};
