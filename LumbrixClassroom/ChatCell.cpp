#include "LumbrixClassroom/ChatCell.h"

#include "LumbrixClassroom/LumbrixEmoji.h"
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


bool present(const QString& text) { return !text.isNull(); }

// The measured size of a text in the system font of `size` within a box.
os::Rect measure(const QString& text, double size, os::Size box) {
    return os::boundingRectOfText(text, box, os::systemFont(size));
}

struct NoticeKind {
    QString text;
    QStringList highlighted;
    QString icon;
    bool vote = false;
};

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

os::Label* label(const os::Rect& frame, const QString& text, double fontSize, const QColor& colour) {
    auto* l = new os::Label(frame);
    l->setText(text);
    l->setFont(os::systemFont(fontSize));
    l->setTextColor(colour);
    return l;
}

}  // namespace

ChatCell::ChatCell() : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
}

void ChatCell::setModel(std::shared_ptr<ChatModel> model) {
    m_model = std::move(model);
    if (!m_model)
        return;
    if (!noticeOf(*m_model).text.isNull())
        buildNotice();
    else
        buildMessage();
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
        const qsizetype at = part.isEmpty() ? -1 : T.indexOf(part);
        if (at >= 0) {
            os::TextAttributes bold;
            bold.font = os::boldSystemFont(12);
            bold.foregroundColor = os::black();
            text.setAttributes(bold, {int(at), int(part.size())});
        }
    }
    const double measureWidth = notice.vote ? W - 80 : W - 40;
    const os::Rect measured = measure(T, 14, {measureWidth, 9999});
    const double H = std::max(measured.height(), 40.0) - 5;

    auto* box = new os::View(os::Rect(5, 2, W - 10, H));
    box->setBorderColor(os::rgb(255, 208, 133));
    box->setBorderWidth(1);
    box->setCornerRadius(5);
    box->setBackgroundColor(os::rgb(255, 243, 223));

    auto* icon = new os::ImageView(os::Rect(5, H * 0.5 - 7.5, 15, 15));
    icon->setImage(os::Image::named(notice.icon));
    box->addSubview(icon);

    const double labelWidth = notice.vote ? measured.width() : W - 40;
    auto* textLabel = new os::Label(os::Rect(25, 0, labelWidth, H));
    textLabel->setAttributedText(text);
    textLabel->setNumberOfLines(0);
    box->addSubview(textLabel);

    if (notice.vote) {
        const bool result = present(m_model->vote_pub);
        const QString title = result ? QStringLiteral("查看结果") : QStringLiteral("投票");
        os::TextAttributes link;
        link.font = os::systemFont(12);
        link.underlineStyle = os::UnderlineStyle::Single;
        link.foregroundColor = LumbrixColors::blue();
        auto* button = new os::Button(os::Rect(textLabel->frame().maxX(), 0, result ? 50 : 30, H));
        button->setAttributedTitle(os::AttributedString(title, link));
        button->setTag(int(os::integerValueOfText(m_model->vid)));
        button->addTarget([this](os::Control& sender) { tableViewBtnClicked(static_cast<os::Button&>(sender)); },
                          os::ControlEventTouchUpInside);
        button->setHidden(m_model->isShow == QLatin1String("0"));
        box->addSubview(button);
    }
    contentView()->addSubview(box);
}

QString ChatCell::flowerText(double amount) {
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
        clock = time.isDouble() ? QString::number(time.toDouble(), 'g', 15) : time.toString();
    } else {
        const double seconds = time.isDouble() ? time.toDouble() : time.toString().toDouble();
        clock = QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime().toString(QStringLiteral("HH:mm"));
    }
    return QStringLiteral("%1:(%2)").arg(name, clock);
}

void ChatCell::buildMessage() {
    const double W = frame().width();
    const QString T = getUserNameAndTimeWith(m_model->keyValues());
    const bool teacher = m_model->role == QLatin1String("spadmin");
    const bool assistant = m_model->role == QLatin1String("admin");
    const QString roleWord = teacher ? QStringLiteral("老师") : assistant ? QStringLiteral("助教") : QString();
    const QString P = roleWord + T;

    const os::Rect whole = measure(P, 13, {W, 9999});
    auto* header = new os::View(os::Rect(5, 5, whole.width() + 30, 20));
    if (roleWord.isEmpty()) {
        header->addSubview(label(os::Rect(0, 0, whole.width(), whole.height()), P, 12, LumbrixColors::lightGrey()));
    } else {
        const QString prefix = P.left(P.indexOf(roleWord));
        const os::Rect p0 = prefix.isEmpty() ? os::Rect() : measure(prefix, 13, {W, 20});
        header->addSubview(label(os::Rect(0, 0, p0.width(), p0.height()), prefix, 12, LumbrixColors::lightGrey()));
        const double badgeWidth = measure(QStringLiteral("老师"), 13, {W, 20}).width();
        auto* badge = label(os::Rect(p0.width() + 5, 0, badgeWidth, 20), roleWord, 12, os::white());
        badge->setTextAlignment(os::TextAlignment::Center);
        badge->setBackgroundColor(teacher ? os::rgb(255, 0, 0) : os::rgb(255, 127, 0));
        badge->setCornerRadius(5);
        badge->setMasksToBounds(true);
        header->addSubview(badge);
        const double nameWidth = measure(T, 13, {W, 20}).width();
        header->addSubview(label(os::Rect(p0.width() + badgeWidth + 10, 0, nameWidth, 20), T, 12, LumbrixColors::lightGrey()));
    }
    contentView()->addSubview(header);

    const bool gift = m_model->msg.isNull();
    const QString body = gift ? flowerText(m_model->amount.toDouble(0)) : m_model->msg;
    if (!body.contains(QLatin1Char('[')) || !body.contains(QLatin1Char(']'))) {
        const os::Rect size = measure(body, 14, {W - 20, 9999});
        auto* plain = new os::Label(os::Rect(20, 25, size.width(), size.height()));
        plain->setText(body);
        plain->setFont(os::systemFont(13));
        plain->setNumberOfLines(0);
        contentView()->addSubview(plain);
        return;
    }
    LumbrixMessageText::ViewOptions options;
    options.origin = {20, 23};
    options.wrapWidth = os::Screen::main().bounds().width();
    options.color = gift ? LumbrixColors::lightGrey() : os::black();
    options.images = LumbrixEmoji::ImageSet::Emoji;
    contentView()->addSubview(LumbrixMessageText::messageView(body, options));
}

void ChatCell::tableViewBtnClicked(os::Button& button) {
    if (!m_btnBlock)
        return;
    const QString voteId = QString::number(button.tag());
    const auto attributed = button.attributedTitleForState(os::ControlStateNormal);
    const QString title = attributed ? attributed->string() : button.titleForState(os::ControlStateNormal);
    if (title == QStringLiteral("投票"))
        m_btnBlock(false, voteId);
    else if (title == QStringLiteral("查看结果"))
        m_btnBlock(true, voteId);
}
