/*
 * Draws one chat row as either a framed notice or a message with a header and body. setModel picks
 * the form: noticeOf looks for a notice text, and a null result sends the row to buildMessage.
 * Each form creates its views on first use, then refills them and lets arrange put just the needed
 * ones on screen. Layout reads the cell's width at that moment, so the frame must be set before
 * the model. A vote button's tag and title carry what tableViewBtnClicked later passes to the
 * block.
 */
#include "LumbrixClassroom/ChatCell.h"

#include "LumbrixClassroom/LumbrixEmoji.h"
#include "LumbrixClassroom/LumbrixMessageLabel.h"
#include "LumbrixClassroom/LumbrixMessageText.h"
#include "os/foundation/NumberConversion.h"
#include "LumbrixClassroom/LumbrixColors.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {


// Null is what counts as missing: an empty but non-null text is still present, so a notice with no
// words remains a notice.
bool present(const QString& text) { return !text.isNull(); }

// The measured size of a text in the system font of `size` within a box.
os::Rect measure(const QString& text, double size, os::Size box) {
    return LumbrixMessageText::measuredText(text, box, size);
}

struct NoticeKind {
    QString text;
    QStringList highlighted;
    QString icon;
    bool vote = false;
};

// The first match wins, so the order of the tests matters. A row with both vote texts shows the
// published result, and a vote hides any other notice in the same row. The empty return has a null
// text, which setModel reads as "not a notice".
NoticeKind noticeOf(const ChatModel& m) {
    if (present(m.vote_new) || present(m.vote_pub))
        return {present(m.vote_pub) ? m.vote_pub : m.vote_new, {m.nickname}, QStringLiteral("vote"), true};
    if (present(m.lottery_stop))
        return {m.lottery_stop, {m.launch_nickname, m.nickname}, QStringLiteral("notification")};
    if (present(m.broadcast))
        return {m.broadcast, {m.mess}, QStringLiteral("broadcast")};
    if (present(m.chat_disable))
        return {m.chat_disable, {m.nickname}, QStringLiteral("broadcast")};
    if (present(m.member_kick))
        return {m.member_kick, {m.nickname}, QStringLiteral("broadcast")};
    return {};
}

os::Label* label(double fontSize, const QColor& colour) {
    auto* l = new os::Label();
    l->setFont(os::systemFont(fontSize));
    l->setTextColor(colour);
    return l;
}

// Shows exactly `wanted` in `parent`, in that order; views of the cell that
// are no longer wanted leave it (the cell keeps them for later rows).
void arrange(os::View* parent, std::initializer_list<os::View*> wanted) {
    const QList<os::View*> shown = parent->subviews();
    // The same views in the same order need no work, which is the usual case when a reused cell
    // shows another row of the same form.
    if (shown.size() == qsizetype(wanted.size()) && std::equal(wanted.begin(), wanted.end(), shown.cbegin()))
        return;
    // All views are removed before any is added, so the order of the subviews ends up exactly as
    // wanted. The loop walks its own copy of the list, which the removals do not disturb.
    for (os::View* view : shown)
        view->removeFromSuperview();
    for (os::View* view : wanted)
        parent->addSubview(view);
}

}  // namespace

ChatCell::ChatCell() : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
}

ChatCell::~ChatCell() {
    // The views shown go with the content view; those taken out go here
    // (a part's own subviews with it, which its pointer then forgets).
    auto dropIfDetached = [](os::View* part) {
        if (part && !part->parentWidget())
            delete part;
    };
    // Containers go before their parts. If the detached box still holds the icon, deleting the box
    // deletes the icon too and clears m_icon, so its own call does nothing. A vote button left out
    // of the last notice has no parent and is deleted by its own call.
    dropIfDetached(m_box);
    dropIfDetached(m_header);
    dropIfDetached(m_body);
    dropIfDetached(m_icon);
    dropIfDetached(m_noticeLabel);
    dropIfDetached(m_voteButton);
    dropIfDetached(m_headerLabel);
    dropIfDetached(m_badge);
    dropIfDetached(m_nameLabel);
}

void ChatCell::setModel(std::shared_ptr<ChatModel> model) {
    m_model = std::move(model);
    if (!m_model) {
        // Without a model the row is blank, but the views stay with the cell for the next one.
        arrange(contentView(), {});
        return;
    }
    if (!noticeOf(*m_model).text.isNull())
        buildNotice();
    else
        buildMessage();
}

void ChatCell::makeNoticeViews() {
    // The box stands for the whole group: these views are created together, so one check is enough
    // to avoid building them twice.
    if (m_box)
        return;
    m_box = new os::View();
    m_box->setBorderColor(os::rgb(255, 208, 133));
    m_box->setBorderWidth(1);
    m_box->setCornerRadius(5);
    m_box->setBackgroundColor(os::rgb(255, 243, 223));
    m_icon = new os::ImageView();
    m_noticeLabel = new os::Label();
    m_noticeLabel->setNumberOfLines(0);
    m_voteButton = new os::Button();
    // The handler is attached once, here; buildNotice changes only the tag and title, so reuse
    // does not stack up handlers.
    m_voteButton->addTarget([this](os::Control& sender) { tableViewBtnClicked(static_cast<os::Button&>(sender)); },
                            os::ControlEventTouchUpInside);
}

void ChatCell::makeMessageViews() {
    if (m_header)
        return;
    m_header = new os::View();
    m_headerLabel = label(12, LumbrixColors::lightGrey());
    m_badge = label(12, os::white());
    m_badge->setTextAlignment(os::TextAlignment::Center);
    m_badge->setCornerRadius(5);
    m_badge->setMasksToBounds(true);
    m_nameLabel = label(12, LumbrixColors::lightGrey());
    m_body = new LumbrixMessageLabel();
}

void ChatCell::buildNotice() {
    const NoticeKind notice = noticeOf(*m_model);
    const double W = frame().width();
    const QString& T = notice.text;

    os::TextAttributes grey;
    grey.font = os::systemFont(12);
    grey.foregroundColor = LumbrixColors::lightGrey();
    os::AttributedString text(T, grey);
    for (const QString& part : notice.highlighted) {
        // Only the first occurrence is made bold. An empty name is ruled out beforehand because
        // indexOf would find it at position 0.
        const qsizetype at = part.isEmpty() ? -1 : T.indexOf(part);
        if (at >= 0) {
            os::TextAttributes bold;
            bold.font = os::boldSystemFont(12);
            bold.foregroundColor = os::black();
            text.setAttributes(bold, {int(at), int(part.size())});
        }
    }
    // These insets, the 14-point measuring size and the minimum of 40 match noticeHeight in the
    // chat list, so the box fits the row height computed there. A text 20 points high gives a row
    // of 40 and a box of 35, placed 2 points down with 3 left below.
    const double measureWidth = notice.vote ? W - 80 : W - 40;
    const os::Rect measured = measure(T, 14, {measureWidth, 9999});
    const double H = std::max(measured.height(), 40.0) - 5;

    makeNoticeViews();
    m_box->setFrame(os::Rect(5, 2, W - 10, H));
    m_icon->setFrame(os::Rect(5, H * 0.5 - 7.5, 15, 15));
    m_icon->setImage(os::Image::named(notice.icon));

    // A vote's label is only as wide as its measured text, so that the button can follow directly
    // after it; other notices use the full width.
    const double labelWidth = notice.vote ? measured.width() : W - 40;
    m_noticeLabel->setFrame(os::Rect(25, 0, labelWidth, H));
    m_noticeLabel->setAttributedText(text);

    if (notice.vote) {
        const bool result = present(m_model->vote_pub);
        const QString title = result ? QStringLiteral("查看结果") : QStringLiteral("投票");
        os::TextAttributes link;
        link.font = os::systemFont(12);
        link.underlineStyle = os::UnderlineStyle::Single;
        link.foregroundColor = LumbrixColors::blue();
        m_voteButton->setFrame(os::Rect(m_noticeLabel->frame().maxX(), 0, result ? 50 : 30, H));
        m_voteButton->setAttributedTitle(os::AttributedString(title, link));
        m_voteButton->setTag(int(os::integerValueOfText(m_model->vid)));
        m_voteButton->setHidden(m_model->isShow == QLatin1String("0"));
        arrange(m_box, {m_icon, m_noticeLabel, m_voteButton});
    } else {
        arrange(m_box, {m_icon, m_noticeLabel});
    }
    arrange(contentView(), {m_box});
}

QString ChatCell::flowerText(double amount) {
    // NaN is handled first because clamp would let it through and converting it to int is
    // undefined. Clamping before the conversion also keeps huge counts from overflowing: 250 gives
    // 99, -3 gives 0 and 2.7 gives 2.
    const int roses = std::isnan(amount) ? 0 : int(std::clamp(amount, 0.0, double(kMaximumRoses)));
    QString text = QStringLiteral("送给老师：");
    for (int i = 0; i < roses; ++i)
        text += QLatin1Char('[') + LumbrixEmoji::flowerName() + QLatin1Char(']');
    return text;
}

QString ChatCell::getUserNameAndTimeWith(const QJsonObject& row) const {
    QString name = row.value(QLatin1String("nickname")).toString();
    if (m_isPrivate)
        name += QStringLiteral(" 私聊你");
    const QJsonValue time = row.value(QLatin1String("time"));
    QString clock;
    if (row.contains(QLatin1String("amount"))) {
        // Fifteen digits keep a time in seconds whole: 1234567890 stays as it is, where the
        // default six digits would give 1.23457e+09.
        clock = time.isDouble() ? QString::number(time.toDouble(), 'g', 15) : time.toString();
    } else {
        const double seconds = time.isDouble() ? time.toDouble() : time.toString().toDouble();
        clock = QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime().toString(QStringLiteral("HH:mm"));
    }
    // Passing both values in one call fills the two places in a single pass, so a nickname that
    // contains "%2" is shown as written.
    return QStringLiteral("%1:(%2)").arg(name, clock);
}

QString ChatCell::headerText() const {
    QString name = m_model->nickname;
    if (m_isPrivate)
        name += QStringLiteral(" 私聊你");
    // A flower gift carries its time as the room wrote it.
    const QString clock = !m_model->amount.isUndefined()
                              ? m_model->time
                              : QDateTime::fromSecsSinceEpoch(qint64(m_model->time.toDouble()))
                                    .toLocalTime()
                                    .toString(QStringLiteral("HH:mm"));
    return QStringLiteral("%1:(%2)").arg(name, clock);
}

void ChatCell::buildMessage() {
    makeMessageViews();
    const double W = frame().width();
    const QString T = headerText();
    const bool teacher = m_model->role == QLatin1String("spadmin");
    const bool assistant = m_model->role == QLatin1String("admin");
    const QString roleWord = teacher ? QStringLiteral("老师") : assistant ? QStringLiteral("助教") : QString();
    const QString P = roleWord + T;

    const os::Rect whole = measure(P, 13, {W, 9999});
    m_header->setFrame(os::Rect(5, 5, whole.width() + 30, 20));
    if (roleWord.isEmpty()) {
        m_headerLabel->setFrame(os::Rect(0, 0, whole.width(), whole.height()));
        m_headerLabel->setText(P);
        arrange(m_header, {m_headerLabel});
    } else {
        const QString prefix = P.left(P.indexOf(roleWord));
        const os::Rect p0 = prefix.isEmpty() ? os::Rect() : measure(prefix, 13, {W, 20});
        m_headerLabel->setFrame(os::Rect(0, 0, p0.width(), p0.height()));
        m_headerLabel->setText(prefix);
        // Both role words share the width of this one, so teacher and assistant badges are equally
        // wide.
        const double badgeWidth = measure(QStringLiteral("老师"), 13, {W, 20}).width();
        m_badge->setFrame(os::Rect(p0.width() + 5, 0, badgeWidth, 20));
        m_badge->setText(roleWord);
        m_badge->setBackgroundColor(teacher ? os::rgb(255, 0, 0) : os::rgb(255, 127, 0));
        const double nameWidth = measure(T, 13, {W, 20}).width();
        // With nothing before the badge and a badge width of 26, the badge spans 5 to 31 and the
        // name starts at 36.
        m_nameLabel->setFrame(os::Rect(p0.width() + badgeWidth + 10, 0, nameWidth, 20));
        m_nameLabel->setText(T);
        arrange(m_header, {m_headerLabel, m_badge, m_nameLabel});
    }

    // A null message text, not the amount, makes the row a gift. An undefined amount then counts
    // as 0 and leaves only the opening words.
    const bool gift = m_model->msg.isNull();
    const QString body = gift ? flowerText(m_model->amount.toDouble(0)) : m_model->msg;
    // Bracketed names stand for images, so only a body with both brackets needs the mixed layout.
    // A gift of at least one rose takes that path, since flowerText writes each rose in brackets.
    if (!body.contains(QLatin1Char('[')) || !body.contains(QLatin1Char(']'))) {
        const os::Rect size = measure(body, 14, {W - 20, 9999});
        m_body->showPlainText(body, os::Rect(20, 25, size.width(), size.height()));
    } else {
        LumbrixMessageText::ViewOptions options;
        options.origin = {20, 23};
        options.wrapWidth = os::Screen::main().bounds().width();
        options.color = gift ? LumbrixColors::lightGrey() : os::black();
        options.images = LumbrixEmoji::ImageSet::Emoji;
        m_body->showMessage(body, options);
    }
    arrange(contentView(), {m_header, m_body});
}

void ChatCell::tableViewBtnClicked(os::Button& button) {
    if (!m_btnBlock)
        return;
    const QString voteId = QString::number(button.tag());
    const auto attributed = button.attributedTitleForState(os::ControlStateNormal);
    const QString title = attributed ? attributed->string() : button.titleForState(os::ControlStateNormal);
    // The title tells the two actions apart, so these words must stay identical to those set in
    // buildNotice; any other title does nothing.
    if (title == QStringLiteral("投票"))
        m_btnBlock(false, voteId);
    else if (title == QStringLiteral("查看结果"))
        m_btnBlock(true, voteId);
}
