/*
 * Fills one table row from a study notification. setMessageData matches the record's type against
 * a constant table for the kind label, its colours, the arrow and the kind number, while
 * setContentText builds the sentence from its own chain of the same type strings. Cells are
 * reused, so each fill first puts back the defaults the previous record may have changed. Layout
 * runs later and derives the date's position from the width of the kind text. The tap closure is
 * installed once and reads the record, handler and number that are current when the tap comes.
 */
#include "Controllers/Chat/TLStudyMessageCell.h"

#include "TolvaneIM/TLMessageData.h"
#include "os/foundation/Locale.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

namespace {

// One row of the lookup table. `type` is compared whole and case-sensitively. The blanks around
// `text` widen the coloured label beyond its words, and they are part of the key passed to
// localizedString, so changing them changes that key too.
struct StudyKind {
    const char* type;
    const char* text;
    QColor textColor;
    QColor background;
    bool arrows;
    tl_study::MessageKind number;
};

const StudyKind kStudyKinds[] = {
    {"testpaper.reviewed", "  考试完成批改  ", os::rgb(255, 114, 0), os::rgb(207, 239, 226), true, 1},
    {"lesson.finish", "  课时完成  ", os::rgb(255, 170, 0), os::rgb(245, 237, 214), false, 0},
    {"question.answered", "  问题回答  ", os::rgb(74, 144, 226), os::rgb(214, 231, 249), true, 2},
    {"homework.reviewed", "  作业完成批改  ", os::rgb(255, 114, 0), os::rgb(207, 239, 226), true, 3},
    {"lesson.start", " 课时开始 ", os::rgb(255, 170, 0), os::rgb(245, 237, 214), false, 4},
};

// Linear search that returns a pointer into the constant table, so the result stays valid for the
// whole run. An unlisted type gives null, which setMessageData turns into kUnknownKind.
const StudyKind* studyKind(const QString& type) {
    for (const StudyKind& kind : kStudyKinds)
        if (type == QLatin1String(kind.type))
            return &kind;
    return nullptr;
}

const QString kDayPattern = QStringLiteral("yyyy年MM月dd日");

}  // namespace

TLStudyMessageCell::TLStudyMessageCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_typeLabel = new os::Label();
    m_typeLabel->setFont(os::systemFont(12));
    m_typeLabel->setCornerRadius(3);
    m_typeLabel->setMasksToBounds(true);
    contentView()->addSubview(m_typeLabel);
    // The label's own colours are remembered before any record touches them. An unknown kind has
    // no colours in the table, so a reused row falls back to these.
    m_typeTextColor = m_typeLabel->textColor();
    m_typeBackground = m_typeLabel->backgroundColor();
    m_creatTimeLable = new os::Label();
    m_creatTimeLable->setFont(os::systemFont(11));
    m_creatTimeLable->setTextColor(os::rgb(158, 163, 168));
    contentView()->addSubview(m_creatTimeLable);
    m_contentLabel = new os::Label();
    m_contentLabel->setFont(os::systemFont(14));
    m_contentLabel->setTextColor(os::rgb(43, 51, 59));
    m_contentLabel->setNumberOfLines(2);
    contentView()->addSubview(m_contentLabel);
    m_arrows = new os::Label();
    m_arrows->setText(QStringLiteral("›"));
    m_arrows->setFont(os::systemFont(22));
    m_arrows->setTextColor(os::rgb(199, 199, 204));
    contentView()->addSubview(m_arrows);
    tl_study::onTap(contentView(), [this] {
        if (m_messageData && m_studyMessageTapped)
            m_studyMessageTapped(m_messageType);
    });
}

// A new kind needs both a row in kStudyKinds and a branch here; with only the table row, the label
// would show but the sentence would be empty.
std::optional<QString> TLStudyMessageCell::setContentText(const TLCourseMessage& message) {
    const QString day = tl_study::dateText(message.createdTime, kDayPattern);
    const QString& type = message.type;
    if (type == QLatin1String("testpaper.reviewed"))
        return QStringLiteral("您的考试已于%1被老师批阅完成，请及时查看解析").arg(day);
    if (type == QLatin1String("lesson.finish"))
        return QStringLiteral("课时已于%1学习完成").arg(day);
    // This sentence dates the question by questionCreatedTime, not by the notification's
    // createdTime. Both values go into one arg call, which replaces them in a single pass, so a
    // title that itself contains "%1" is left as typed.
    if (type == QLatin1String("question.answered"))
        return QStringLiteral("您于%1提出的问题: %2已被老师回复")
            .arg(tl_study::dateText(message.questionCreatedTime, QStringLiteral("MM月dd日")), message.questionTitle);
    if (type == QLatin1String("homework.reviewed"))
        return QStringLiteral("您的作业已于%1完成批改，请随时查看答题卡结果查缺补漏").arg(day);
    if (type == QLatin1String("lesson.start"))
        return QStringLiteral("<%1> 已经于%2开始学习").arg(message.content, day);
    return std::nullopt;
}

void TLStudyMessageCell::setMessageData(std::shared_ptr<TLCourseMessage> messageData) {
    m_messageData = std::move(messageData);
    // A null record leaves the old texts on the labels, but the tap then does nothing, as its
    // closure tests m_messageData.
    if (!m_messageData)
        return;
    // These resets must come before the lookup: they undo the last record's colours and hidden
    // arrow, and the table entry then overrides them.
    m_typeLabel->setTextColor(m_typeTextColor);
    m_typeLabel->setBackgroundColor(m_typeBackground);
    m_arrows->setHidden(false);
    m_creatTimeLable->setText(
        QStringLiteral("系统  发布于:%1").arg(tl_study::dateText(m_messageData->createdTime, kDayPattern)));
    if (const StudyKind* kind = studyKind(m_messageData->type)) {
        m_typeLabel->setText(os::locale::localizedString(QString::fromUtf8(kind->text)));
        m_typeLabel->setTextColor(kind->textColor);
        m_typeLabel->setBackgroundColor(kind->background);
        m_arrows->setHidden(!kind->arrows);
        m_messageType = kind->number;
    } else {
        // A kind the row does not know: no kind text, and a number no
        // known kind has, never the number of the record shown before.
        m_typeLabel->setText(QString());
        m_messageType = tl_study::kUnknownKind;
    }
    m_contentLabel->setText(setContentText(*m_messageData).value_or(QString()));
    setNeedsLayout();
}

void TLStudyMessageCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    m_typeLabel->sizeToFit();
    // An empty kind text gets width 0, so the date starts at 15 + 0 + 8 = 23. With a label 80
    // wide, maxX is 95 and the date starts at 103; in a row 375 wide it gets 375 - 95 - 40 = 240
    // and ends at 343.
    m_typeLabel->setFrame(os::Rect(15, 12, m_typeLabel->text().isEmpty() ? 0 : m_typeLabel->frame().width(), 20));
    m_creatTimeLable->setFrame(os::Rect(m_typeLabel->frame().maxX() + 8, 12, width - m_typeLabel->frame().maxX() - 40, 20));
    // Ends 30 before the right edge, which leaves 5 free before the arrow at width - 25, and 8
    // free at the bottom (40 + height - 48).
    m_contentLabel->setFrame(os::Rect(15, 40, width - 45, contentView()->bounds().height() - 48));
    m_arrows->setFrame(os::Rect(width - 25, (contentView()->bounds().height() - 24) / 2, 15, 24));
}
