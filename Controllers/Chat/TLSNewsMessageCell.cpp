/*
 * Turns a message's JSON body into articles and shows up to three of them as one card. The tl_news
 * functions read the articles and derive room, row height and reuse identifier from the message's
 * uId, which the table's owner uses as well. setNewsMessage fills or hides the parts and records
 * the shown ids, layoutSubviews sizes the card from that record, and tapped looks up an id in it
 * by place. Fill and layout thus depend on the same two values, the room and the list of shown
 * ids.
 */
#include "Controllers/Chat/TLSNewsMessageCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace tl_news {

QList<QJsonObject> articlesOf(const TLMessage& message) {
    const std::shared_ptr<TLMessageBody> body = message.messageBody();
    if (!body)
        return {};
    QJsonValue value = body->body;
    if (value.isString()) {
        // Text holds a list, or one article, as JSON.
        const QByteArray text = value.toString().toUtf8();
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // Text that does not parse gives a document that is neither array nor object, so value
        // becomes null and the result is an empty list.
        value = document.isArray() ? QJsonValue(document.array())
                                   : document.isObject() ? QJsonValue(document.object()) : QJsonValue();
    }
    QList<QJsonObject> articles;
    if (value.isObject()) {
        articles.append(value.toObject());
    } else if (value.isArray()) {
        for (const QJsonValue entry : value.toArray())
            if (entry.isObject())
                articles.append(entry.toObject());
    }
    return articles;
}

int articleRoom(const QString& uId) {
    if (uId.isEmpty() || uId == QLatin1String("1"))
        return 1;
    // Any longer count shares the largest room: "3" and "7" both give 3, and so does text that is
    // no number.
    return uId == QLatin1String("2") ? 2 : kMaxArticles;
}

double rowHeight(const QString& uId) {
    switch (articleRoom(uId)) {
    case 1: return kOneArticleHeight;
    case 2: return kTwoArticlesHeight;
    default: return kThreeArticlesHeight;
    }
}

QString reuseIdentifier(const QString& uId) {
    // Cells are pooled by the raw uId, not by room, so "3" and "7" use separate identifiers
    // although their rows are equally high.
    return QStringLiteral("newsMessageCell_%1").arg(uId.isEmpty() ? QStringLiteral("1") : uId);
}

QString articleId(const QJsonObject& article) {
    const QJsonValue id = article.value(QStringLiteral("id"));
    // Format 'f' without decimals keeps long ids whole: 12345678 stays "12345678", where the
    // default format would give "1.23457e+07". An id that is neither number nor text comes out
    // empty.
    if (id.isDouble())
        return QString::number(id.toDouble(), 'f', 0);
    return id.toString();
}

}  // namespace tl_news

namespace {

const QColor kGrey = os::rgb(246, 246, 246);
const QColor kDividerColor = os::rgb(230, 230, 230);
const QString kPlaceholder = QStringLiteral("PlaceholderImage");

os::Label* summaryLabel(bool overPicture) {
    auto* label = new os::Label();
    label->setFont(os::systemFont(overPicture ? 15 : 14));
    label->setTextColor(overPicture ? os::white() : os::rgb(43, 51, 59));
    label->setNumberOfLines(overPicture ? 1 : 2);
    label->setUserInteractionEnabled(true);
    return label;
}

os::View* divider() {
    auto* view = new os::View();
    view->setBackgroundColor(kDividerColor);
    return view;
}

os::ImageView* picture() {
    auto* view = new os::ImageView();
    view->setContentMode(os::ContentMode::ScaleAspectFill);
    view->setMasksToBounds(true);
    return view;
}

void showArticlePicture(os::ImageView* view, const QJsonObject& article, bool fades) {
    view->setFadesInImages(fades);
    view->setImageWithURL(QUrl(article.value(QStringLiteral("image")).toString()), os::Image::named(kPlaceholder));
}

}  // namespace

TLSNewsMessageCell::TLSNewsMessageCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    contentView()->setBackgroundColor(kGrey);
    m_boardView = new os::View();
    m_boardView->setBackgroundColor(os::white());
    m_boardView->setBorderWidth(1);
    m_boardView->setBorderColor(kGrey);
    contentView()->addSubview(m_boardView);

    m_bigImageView = picture();
    m_bigImageView->setUserInteractionEnabled(true);
    m_boardView->addSubview(m_bigImageView);
    // The first title lies on a dark band over the foot of the big picture.
    m_firstSummary = summaryLabel(true);
    m_firstSummary->setBackgroundColor(os::black(0.5));
    // summaryLabel turned interaction on; it goes off again here so that a tap on the band reaches
    // the big picture beneath and opens the first article.
    m_firstSummary->setUserInteractionEnabled(false);
    m_boardView->addSubview(m_firstSummary);
    m_firstDivider = divider();
    m_boardView->addSubview(m_firstDivider);
    m_secondSummary = summaryLabel(false);
    m_boardView->addSubview(m_secondSummary);
    m_secondImage = picture();
    m_boardView->addSubview(m_secondImage);
    m_secondDivider = divider();
    m_boardView->addSubview(m_secondDivider);
    m_thirdSummary = summaryLabel(false);
    m_boardView->addSubview(m_thirdSummary);
    m_thirdImage = picture();
    m_boardView->addSubview(m_thirdImage);

    // The numbers are places in m_shownIds, in the same order as the arrays in setNewsMessage.
    m_bigImageView->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { tapped(0); }));
    m_secondSummary->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { tapped(1); }));
    m_thirdSummary->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { tapped(2); }));
}

void TLSNewsMessageCell::setNewsMessage(std::shared_ptr<TLMessage> message) {
    m_newsMessage = std::move(message);
    m_shownIds.clear();
    const QList<QJsonObject> articles = m_newsMessage ? tl_news::articlesOf(*m_newsMessage) : QList<QJsonObject>{};
    // Room comes from uId and the number shown from the body, so they can differ: uId "3" with two
    // articles gives room 3 and shown 2.
    m_room = tl_news::articleRoom(m_newsMessage ? m_newsMessage->uId : QString());
    const int shown = int(std::min<qsizetype>(articles.size(), m_room));
    os::Label* summaries[] = {m_firstSummary, m_secondSummary, m_thirdSummary};
    os::ImageView* pictures[] = {m_bigImageView, m_secondImage, m_thirdImage};
    for (int place = 0; place < tl_news::kMaxArticles; ++place) {
        const bool has = place < shown;
        summaries[place]->setHidden(!has);
        pictures[place]->setHidden(!has);
        if (!has) {
            summaries[place]->setText(QString());
            pictures[place]->setImage(os::Image());
            continue;
        }
        const QJsonObject& article = articles.at(place);
        // Appended in step with place, so an article's index in m_shownIds equals its place on the
        // card.
        m_shownIds.append(tl_news::articleId(article));
        summaries[place]->setText(article.value(QStringLiteral("title")).toString());
        showArticlePicture(pictures[place], article, place < 2);
    }
    m_firstDivider->setHidden(shown < 2);
    m_secondDivider->setHidden(shown < 3);
    setNeedsLayout();
}

void TLSNewsMessageCell::tapped(int place) {
    if (place < m_shownIds.size() && m_newsMessageTapped)
        m_newsMessageTapped(m_shownIds.at(place));
}

void TLSNewsMessageCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width() - 2 * kMargin;
    // The big picture takes what the row leaves beside the further
    // articles it has room for; a card with fewer ends early.
    const double rowHeight = tl_news::rowHeight(m_newsMessage ? m_newsMessage->uId : QString());
    // One article: 224 - 20 - 0 = 204. Two: 266 - 20 - 50 = 196. Three: 324 - 20 - 100 = 204.
    const double pictureHeight = rowHeight - 2 * kMargin - (m_room - 1) * kArticleRowHeight;
    // Room 3 with two articles shown gives extra 1 and a board of 204 + 50 = 254; with none shown
    // the bound keeps extra at 0 rather than -1.
    const int extra = std::max(0, int(m_shownIds.size()) - 1);
    m_boardView->setFrame({kMargin, kMargin, width, pictureHeight + extra * kArticleRowHeight});
    m_bigImageView->setFrame({0, 0, width, pictureHeight});
    m_firstSummary->setFrame({kSummaryInset, pictureHeight - kTitleHeight, width - 2 * kSummaryInset, kTitleHeight});
    os::View* dividers[] = {m_firstDivider, m_secondDivider};
    os::Label* summaries[] = {m_secondSummary, m_thirdSummary};
    os::ImageView* pictures[] = {m_secondImage, m_thirdImage};
    for (int i = 0; i < 2; ++i) {
        const double top = pictureHeight + i * kArticleRowHeight;
        dividers[i]->setFrame({0, top, width, 0.5});
        const double thumbLeft = width - kSummaryInset - kThumbSide;
        // On a board 355 wide the thumbnail starts at 355 - 8 - 40 = 307 and the title is 307 - 16
        // = 291 wide, from 8 to 299, which leaves a gap of 8 before the picture.
        summaries[i]->setFrame({kSummaryInset, top, thumbLeft - 2 * kSummaryInset, kArticleRowHeight});
        pictures[i]->setFrame({thumbLeft, top + (kArticleRowHeight - kThumbSide) / 2, kThumbSide, kThumbSide});
    }
}
