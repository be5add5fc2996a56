#pragma once

#include "LumbrixClassroom/ChapterModel.h"
#include "os/ui/TableViewCell.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace os {
class ImageView;
class Label;
namespace net {
class HttpClient;
}
}  // namespace os

// The chapter list's row: the slide thumbnail, the course title, the page
// (in both orientations) and a rounded chapter badge that reads "播放中" in blue on the row being
// played. The list sets the row number, the highlight flags and the
// orientation, then the chapter. Thumbnails (http and https only) come from
// the file cache when fresh, else from the network; one that arrives after
// the cell went on to another chapter is only cached.
class ChapterTableViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    static QString reuseIdentifier() { return QStringLiteral("playbackCell"); }
    ChapterTableViewCell();
    ~ChapterTableViewCell() override;

    // Outlets.
    QPointer<os::ImageView> thumb;
    QPointer<os::Label> course;
    QPointer<os::Label> page;
    QPointer<os::Label> chapter;

    // Landscape: the texts stack in the narrow column beside the thumbnail.
    bool rotated = false;
    // The row, from 1; also the chapter number shown.
    qint64 number = 0;
    // The list's flags: entry `number` is 1 on the chapter being played.
    QList<int> selectedArray;

    std::shared_ptr<ChapterModel> Model() const { return m_model; }
    void setModel(std::shared_ptr<ChapterModel> model);

    // The thumbnail cache (ChapterThumbnailCache): store, fresh look-up, date.
    static bool saveData(const QByteArray& data, const QString& key, const QString& folder);
    static std::optional<QByteArray> getDataWithUrlStringAndParams(const QString& key, std::chrono::seconds maxAge,
                                                                   const QString& folder);
    static std::optional<std::chrono::system_clock::time_point> calculateTimeIntervalWithString(const QString& key,
                                                                                                const QString& folder);

    void layoutSubviews() override;

private:
    void layOutTexts();
    bool isPlaying() const;
    void applyPlayingColours();
    void loadThumbnail(const QString& address);
    void fetchThumbnail(const QString& address);
    void showThumbnail(const QString& address, const QByteArray& bytes);

    std::shared_ptr<ChapterModel> m_model;
    std::unique_ptr<os::net::HttpClient> m_http;
};
