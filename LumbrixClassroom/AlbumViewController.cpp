/*
 * Shows the classes of one album and moves through them. A "GetPlayAlbum" notice fills m_albums
 * and the data source and lights the playing class; a tap or a "VodStop" notice leads to open,
 * which lights the row and passes its access token to setAlbumBlock. The highlight lives in
 * selectedArray, which holds one flag per album here because this list has no spacer row. While
 * the album stays the same, later notices leave the list and its highlight as they are.
 */
#include "LumbrixClassroom/AlbumViewController.h"

#include "LumbrixClassroom/AlbumCellTableViewCell.h"
#include "LumbrixClassroom/PlaybackTabs.h"

#include <QJsonArray>

#include <algorithm>

namespace {
// Writes a number without an exponent or needless decimals, so 1234567 becomes "1234567" and can
// be compared with an id sent as text. A value that is neither number nor text gives an empty
// string.
QString albumText(const QJsonValue& value) {
    return value.isDouble() ? QString::number(value.toDouble(), 'f', -1) : value.toString();
}
}  // namespace

AlbumViewController::AlbumViewController() = default;
AlbumViewController::~AlbumViewController() = default;

void AlbumViewController::viewDidLoad() {
    BaseTableViewController::viewDidLoad();
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    tableView()->setBounces(false);
    dataSource()->clear();
    m_albums.clear();
    // The base class leaves one flag for its spacer row. This list has no spacer, and vodStop
    // takes an empty flag list to mean that no album has arrived yet.
    selectedArray().clear();
    observe(QStringLiteral("GetPlayAlbum"), &AlbumViewController::chapter);
    observe(QStringLiteral("VodStop"), &AlbumViewController::vodStop);
}

void AlbumViewController::removeAllData() {}

void AlbumViewController::chapter(const os::Notification& notification) {
    const QJsonObject information = PlaybackTabs::messOf(notification).toObject();
    const QJsonArray album = information.value(QLatin1String("album")).toArray();
    const QString liveid = albumText(information.value(QLatin1String("liveid")));
    // The album counts as the same when it still contains the class the list was built for. If the
    // list was built for 7 out of 7, 8 and 9, a notice for 8 still finds 7 and keeps the rows.
    const bool sameAlbum = std::any_of(album.cbegin(), album.cend(), [this](const QJsonValue& entry) {
        return albumText(entry.toObject().value(QLatin1String("id"))) == playbackID;
    });
    if (liveid != playbackID && !sameAlbum) {
        // Another album: the list is built anew for the class now playing.
        playbackID = liveid;
        dataSource()->clear();
        m_albums.clear();
    }
    dataDict().clear();
    heightArray().clear();
    answerHeightDict().clear();
    sum = 0;
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::SingleLine);
    // Rows still present here belong to the same album, so the highlight set by open stays.
    if (!dataSource()->isEmpty())
        return;
    qsizetype playing = 0;
    for (const QJsonValue& value : album) {
        const QJsonObject entry = value.toObject();
        // An entry without a model is left out of both lists, which keeps row numbers equal in the
        // data source, m_albums and the flags.
        auto model = AlbumModel::modelWithDictionary(entry);
        if (!model)
            continue;
        dataSource()->append(entry);
        m_albums.append(std::move(model));
    }
    // The class that plays is lit, the first one when the album does not list it.
    for (qsizetype i = 0; i < m_albums.size(); ++i) {
        if (m_albums.at(i)->ID == liveid) {
            playing = i;
            break;
        }
    }
    // fill also resizes the list: three classes with the second one playing give 0, 1, 0.
    selectedArray().fill(0, m_albums.size());
    if (!m_albums.isEmpty())
        selectedArray()[playing] = 1;
    tableView()->reloadData();
}

// Moves on from the lit row: flags 0, 1, 0 open row 2, while 0, 0, 1 only lose their highlight
// because no class follows. With no flag lit, row 0 counts as the current one.
void AlbumViewController::vodStop(const os::Notification&) {
    QList<int>& flags = selectedArray();
    if (flags.isEmpty())
        return;
    qsizetype current = flags.indexOf(1);
    if (current < 0)
        current = 0;
    flags[current] = 0;
    if (current + 1 >= flags.size() || current + 1 >= m_albums.size())
        return;
    open(current + 1);
}

// The base method of this name is not virtual, so a call through a base pointer runs that one
// instead. This one clears flag 0 as well, since row 0 is a class here, and scrolls even when the
// row is off screen.
void AlbumViewController::refreshUIWithIndex(qint32 row) {
    QList<int>& flags = selectedArray();
    if (row < 0 || row >= flags.size())
        return;
    flags.fill(0);
    flags[row] = 1;
    tableView()->reloadData();
    if (!m_albums.isEmpty())
        tableView()->scrollToRowAtIndexPath(os::IndexPath::forRow(row, 0), os::TableViewScrollPosition::Middle, true);
}

int AlbumViewController::numberOfRowsInSection(os::TableView*, int) { return int(m_albums.size()); }

os::TableViewCell* AlbumViewController::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) {
    table->setSeparatorStyle(os::TableViewCellSeparatorStyle::SingleLine);
    auto* cell = qobject_cast<AlbumCellTableViewCell*>(
        table->dequeueReusableCellWithIdentifier(AlbumCellTableViewCell::reuseIdentifier()));
    if (!cell)
        cell = new AlbumCellTableViewCell;
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    os::Rect frame = cell->frame();
    frame.size = {table->frame().width(), AlbumCellTableViewCell::kRowHeight};
    cell->setFrame(frame);
    if (indexPath.row < m_albums.size()) {
        // A reused cell still carries another row's values, so all of them are set again.
        cell->number = indexPath.row;
        cell->selectedArray = selectedArray();
        cell->rotated = rotated;
        cell->setModel(m_albums.at(indexPath.row));
    }
    return cell;
}

std::optional<double> AlbumViewController::heightForRowAtIndexPath(os::TableView*, const os::IndexPath&) {
    return AlbumCellTableViewCell::kRowHeight;
}

void AlbumViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= m_albums.size())
        return;
    open(indexPath.row);
}

// The row must lie within m_albums, because at() does not accept an index out of range; both
// callers check it first.
void AlbumViewController::open(qsizetype row) {
    refreshUIWithIndex(qint32(row));
    if (setAlbumBlock)
        setAlbumBlock(m_albums.at(row)->access_token);
}
