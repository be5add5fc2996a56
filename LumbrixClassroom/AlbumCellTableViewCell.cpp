/*
 * Builds and fills one row of the album list. The constructor creates the subviews once, and
 * setModel() then writes an entry into them, along with the layout and highlight that follow from
 * the row's public fields. Since those fields are read during setModel(), changing one later shows
 * nothing until the entry is set again.
 */
#include "LumbrixClassroom/AlbumCellTableViewCell.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "LumbrixClassroom/PlaybackTabs.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>

namespace {

// Left edge of the texts: the cover's left 10, its width 70 and a gap of 10.
constexpr double kTextX = 90;

QString twoDigits(int value) {
    return value > 9 ? QString::number(value) : QStringLiteral("0%1").arg(value);
}
}  // namespace

AlbumCellTableViewCell::AlbumCellTableViewCell()
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    auto* cover = new os::ImageView(os::Rect(10, 10, 70, 50));
    cover->setContentMode(os::ContentMode::ScaleAspectFill);
    cover->setMasksToBounds(true);
    iconView = cover;
    auto* title = new os::Label(os::Rect(kTextX, 12, 200, 18));
    title->setFont(os::systemFont(15));
    title->setNumberOfLines(0);
    name = title;
    auto* length = new os::Label(os::Rect(kTextX, 40, 200, 16));
    length->setFont(os::systemFont(13));
    length->setTextColor(os::rgb(150, 150, 150));
    time = length;
    auto* unused = new os::Label(os::Rect(kTextX, 40, 0, 0));
    unused->setHidden(true);
    tex = unused;
    for (os::View* view : {static_cast<os::View*>(cover), static_cast<os::View*>(title),
                           static_cast<os::View*>(length), static_cast<os::View*>(unused)})
        contentView()->addSubview(view);
}

// Whole days fall away: 90061 seconds are 25 hours, 1 minute and 1 second, and give "01:01:01".
QString AlbumCellTableViewCell::durationText(qint64 seconds) {
    const int hours = int(seconds / 3600 % 24);
    const int minutes = int(seconds / 60 % 60);
    const int rest = int(seconds % 60);
    return QStringLiteral("%1:%2:%3").arg(twoDigits(hours), twoDigits(minutes), twoDigits(rest));
}

void AlbumCellTableViewCell::setModel(std::shared_ptr<AlbumModel> model) {
    m_model = std::move(model);
    const AlbumModel empty;
    const AlbumModel& shown = m_model ? *m_model : empty;
    // Text that is no number gives 0, and fractions are cut: "125.9" becomes 125 and shows as
    // "00:02:05".
    const qint64 seconds = qint64(shown.duration.toDouble());
    hour = int(seconds / 3600 % 24);
    minute = int(seconds / 60 % 60);
    sec = int(seconds % 60);
    name->setText(shown.title);
    time->setText(durationText(seconds));
    setBackgroundColor(os::clearColor());

    const QUrl cover(shown.img_small);
    if (PlaybackTabs::isWebAddress(cover)) {
        iconView->setImageWithURL(cover);
    } else {
        // A reused row may still be loading its former cover; without the cancel that image could
        // arrive late and show on this entry.
        iconView->cancelImageLoad();
        iconView->setImage({});
        if (!shown.img_small.isEmpty())
            qCWarning(lcClassroom) << "cover address refused: not http(s)";
    }

    const double width = frame().width();
    os::Rect title = name->frame();
    // Leaves a margin of 10 on the right: a width of 320 gives 220. A row narrower than 100 gets 0
    // instead of a negative width.
    title.size.width = std::max(0.0, width - kTextX - 10);
    if (rotated) {
        time->setHidden(true);
        // With the time hidden the title takes over its place: from 12 down to 68, inside the row
        // height of 70. The other branch sets everything back, as a reused row may have been
        // rotated before.
        title.size.height = 56;
        with = 50;
    } else {
        with = width - kTextX;
        title.size.height = 18;
        time->setHidden(false);
    }
    name->setFrame(title);
    os::Rect length = time->frame();
    length.size.width = with;
    time->setFrame(length);
    // value() gives 0 for a row beyond the list, which leaves it clear. The clear colour set
    // earlier takes the grey off a reused row.
    if (selectedArray.value(number) == 1)
        setBackgroundColor(os::rgb(200, 200, 200));
}
