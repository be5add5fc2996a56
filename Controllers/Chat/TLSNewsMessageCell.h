#pragma once

#include "TolvaneIM/TLMessage.h"
#include "os/ui/TableViewCell.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace os {
class ImageView;
class Label;
class View;
}  // namespace os

// The articles of a news message and the row they take. A news message's
// body carries one article object, or the JSON text of a list of them
// ("title", "image", "id", "content", "type"); its uId the article count.
namespace tl_news {

// Articles of a news card: at most three.
constexpr int kMaxArticles = 3;
// Row heights of cards of one, two and three articles.
constexpr double kOneArticleHeight = 224;
constexpr double kTwoArticlesHeight = 266;
constexpr double kThreeArticlesHeight = 324;

// The article objects of the message, in order; entries that are not
// objects are left out, and a body that is neither gives none.
QList<QJsonObject> articlesOf(const TLMessage& message);
// How many articles the row of this uId has room for: 1 for none or "1",
// 2 for "2", 3 for any other text.
int articleRoom(const QString& uId);
double rowHeight(const QString& uId);
// "newsMessageCell_<uId>", "1" standing for no uId.
QString reuseIdentifier(const QString& uId);
// An article's "id" as text, a number as its decimal text.
QString articleId(const QJsonObject& article);

}  // namespace tl_news

// One news message as a card: the first article's big picture with its
// title, then up to two further articles, each a title beside a small
// picture. A card shows the articles it has, as many as its row has room
// for (its uId); the parts of articles it does not show are hidden, so a
// reused cell never keeps what an earlier message showed. A tap on the big
// picture or on a further title hands that article's id to
// newsMessageTapped.
class TLSNewsMessageCell : public os::TableViewCell {
    Q_OBJECT
public:
    static constexpr double kMargin = 10;
    static constexpr double kTitleHeight = 40;
    static constexpr double kArticleRowHeight = 50;
    static constexpr double kThumbSide = 40;
    static constexpr double kSummaryInset = 8;

    using Tapped = std::function<void(const QString& articleId)>;

    explicit TLSNewsMessageCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                const QString& reuseIdentifier = {});

    const std::shared_ptr<TLMessage>& newsMessage() const { return m_newsMessage; }
    void setNewsMessage(std::shared_ptr<TLMessage> message);
    const Tapped& newsMessageTapped() const { return m_newsMessageTapped; }
    void setNewsMessageTapped(Tapped tapped) { m_newsMessageTapped = std::move(tapped); }

    // How many articles the card shows.
    int shownArticles() const { return int(m_shownIds.size()); }

    os::View* boardView() const { return m_boardView; }
    os::ImageView* bigImageView() const { return m_bigImageView; }
    os::Label* firstSummary() const { return m_firstSummary; }
    os::View* firstDivider() const { return m_firstDivider; }
    os::Label* secondSummary() const { return m_secondSummary; }
    os::ImageView* secondImage() const { return m_secondImage; }
    os::View* secondDivider() const { return m_secondDivider; }
    os::Label* thirdSummary() const { return m_thirdSummary; }
    os::ImageView* thirdImage() const { return m_thirdImage; }

    void layoutSubviews() override;

private:
    // The tap on the article shown at `place` (0-2).
    void tapped(int place);

    std::shared_ptr<TLMessage> m_newsMessage;
    Tapped m_newsMessageTapped;
    QStringList m_shownIds;
    int m_room = 1;
    QPointer<os::View> m_boardView;
    QPointer<os::ImageView> m_bigImageView;
    QPointer<os::Label> m_firstSummary;
    QPointer<os::View> m_firstDivider;
    QPointer<os::Label> m_secondSummary;
    QPointer<os::ImageView> m_secondImage;
    QPointer<os::View> m_secondDivider;
    QPointer<os::Label> m_thirdSummary;
    QPointer<os::ImageView> m_thirdImage;
};
