#pragma once

#include "LumbrixClassroom/AlbumModel.h"
#include "os/ui/TableViewCell.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

namespace os {
class ImageView;
class Label;
}  // namespace os

// The album list's row: the cover, the title and the length as
// "hh:mm:ss" (hours counted within a day), grey on the class being played.
// The list sets the row, the highlight flags and the orientation, then the
// entry. Covers load over http and https only.
class AlbumCellTableViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    static QString reuseIdentifier() { return QStringLiteral("album"); }
    // Rows are this high.
    static constexpr double kRowHeight = 70;
    AlbumCellTableViewCell();

    // Outlets; `tex` is not shown.
    QPointer<os::Label> tex;
    QPointer<os::Label> name;
    QPointer<os::Label> time;
    QPointer<os::ImageView> iconView;
    // The width the time text is given: 50 in landscape, the cell's width
    // less 90 in portrait.
    double with = 0;

    // The length split for display.
    int hour = 0;
    int minute = 0;
    int sec = 0;
    qint64 number1 = 0;
    qint64 number = 0;
    bool rotated = false;
    QList<int> selectedArray;

    std::shared_ptr<AlbumModel> Model() const { return m_model; }
    void setModel(std::shared_ptr<AlbumModel> model);

    // "hh:mm:ss" of a length in whole seconds, hours within a day.
    static QString durationText(qint64 seconds);

private:
    std::shared_ptr<AlbumModel> m_model;
};
