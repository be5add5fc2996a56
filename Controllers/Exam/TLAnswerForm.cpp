/*
 * Builds and reads the keys of an answer form, compares answers and words them as HTML, without
 * keeping any state between calls beyond constant tables. A kind key selects the rules: how
 * elements are joined, whether they become letters or words, and whether a question gets a verdict
 * image or a teacher's comment. Form entries belong to a question solely through the digits in
 * their key, so the functions that write keys and those that read them have to change together.
 * Stems pass through blank numbering and then through picture address completion.
 */
#include "Controllers/Exam/TLAnswerForm.h"

#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLTools.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace TLAnswerForm {

namespace {

const QLatin1String kSingleChoice("single_choice");
const QLatin1String kChoice("choice");
const QLatin1String kUncertainChoice("uncertain_choice");
const QLatin1String kFill("fill");
const QLatin1String kDetermine("determine");

// The blank a kind puts after each element of an answer in words.
enum class Joiner { Nothing, Blank, LineBreak };

Joiner joinerOf(const QString& kindKey, bool forJudging) {
    // Choice positions are compared as one unbroken text, such as "02", but shown with a blank
    // after each letter, as in "A C ".
    if (isChoiceKind(kindKey))
        return forJudging ? Joiner::Nothing : Joiner::Blank;
    if (kindKey == kFill)
        return Joiner::LineBreak;
    return Joiner::Blank;
}

QString joined(const QString& element, Joiner joiner) {
    switch (joiner) {
    case Joiner::Nothing:
        return element;
    case Joiner::LineBreak:
        return element + QLatin1String("<br/>");
    case Joiner::Blank:
        break;
    }
    return element + QLatin1Char(' ');
}

// One element of an answer in the cell's words, ready for the HTML.
QString elementInWords(const QString& kindKey, const QString& element) {
    if (isChoiceKind(kindKey)) {
        // Position 2 becomes "C". A position outside 0 to 9 has no letter and falls through to the
        // escaped text, so "12" shows as "12".
        const int position = leadingNumber(element);
        if (position >= 0 && position <= 9)
            return optionLetter(position);
    } else if (kindKey == kDetermine) {
        const int value = leadingNumber(element);
        if (value == 0 || value == 1)
            return determineWord(value);
    }
    // Typed answers end up inside HTML, so markup characters have to be escaped here or they would
    // be read as tags.
    return element.toHtmlEscaped();
}

}  // namespace

const QStringList& kindKeys() {
    // The place in this list is the kind's code, so the order must match the Kind enum and the
    // titles in kindTitle.
    static const QStringList keys = {QStringLiteral("single_choice"), QStringLiteral("choice"),
                                     QStringLiteral("uncertain_choice"), QStringLiteral("fill"),
                                     QStringLiteral("determine"), QStringLiteral("essay"),
                                     QStringLiteral("material")};
    return keys;
}

// indexOf gives -1 for a key that is not in the list, and kindTitle relies on that.
int kindCode(const QString& key) { return static_cast<int>(kindKeys().indexOf(key)); }

QString kindKey(int code) { return code >= 0 && code < kindKeys().size() ? kindKeys().at(code) : QString(); }

QString kindTitle(const QString& key) {
    static const QStringList titles = {QStringLiteral("单选题"), QStringLiteral("多选题"),
                                       QStringLiteral("不定项选择题"), QStringLiteral("填空题"),
                                       QStringLiteral("判断题"), QStringLiteral("问答题"),
                                       QStringLiteral("材料题")};
    const int code = kindCode(key);
    return code < 0 ? QString() : titles.at(code);
}

bool isChoiceKind(const QString& key) { return key == kSingleChoice || key == kChoice || key == kUncertainChoice; }

// Fill with id 12 and index 1 gives "data[12][1]" for a testpaper and "data[12][answer][1]" for an
// exercise. No digit may come before the id in these patterns, because questionIdOfKey takes the
// first run of digits as the id.
QString formKey(int code, const QString& questionId, KeyStyle style, int index) {
    const bool exercise = style == KeyStyle::Exercise;
    switch (code) {
    case SingleChoice:
    case Determine:
    case Essay:
        return (exercise ? QStringLiteral("data[%1][answer][]") : QStringLiteral("data[%1][]")).arg(questionId);
    case Choice:
    case UncertainChoice:
    case Fill:
        return (exercise ? QStringLiteral("data[%1][answer][%2]") : QStringLiteral("data[%1][%2]"))
            .arg(questionId)
            .arg(index);
    default:
        return QString();
    }
}

// In "data[12][1]" the scan stops at "12" and never reaches the index. Ids therefore have to
// consist of the digits 0 to 9 alone to be found again.
QString questionIdOfKey(const QString& key) {
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype start = 0;
    while (start < key.size() && !isDigit(key.at(start)))
        ++start;
    qsizetype end = start;
    while (end < key.size() && isDigit(key.at(end)))
        ++end;
    return key.mid(start, end - start);
}

bool keyBelongsTo(const QString& key, const QString& questionId) {
    // The whole id is compared, so question 1 does not claim the keys of question 12. The test for
    // an empty id keeps keys without digits from matching it.
    return !questionId.isEmpty() && questionIdOfKey(key) == questionId;
}

Form setMessage(const QString& key, const QString& value) { return Form{{key, value}}; }

Form removeMessage(const QString& key) { return Form{{kRemoveKey, key}}; }

bool applyChange(Form& form, const Form& message) {
    if (message.size() != 1)
        return false;
    const auto entry = message.constBegin();
    // In a removal the key to remove travels as the value, as in {"nill": "data[12][]"}. Removing
    // a key that is not in the form still counts as applied.
    if (entry.key() == kRemoveKey)
        form.remove(entry.value());
    else
        form.insert(entry.key(), entry.value());
    return true;
}

// Clearing the whole question first is needed because the indices shift. With choices 0, 2 and 3
// under [0], [1] and [2], giving up 2 leaves 0 and 3 under [0] and [1]; the old [2] would
// otherwise remain and send 3 twice.
void applyClear(Form& form, const QString& clearedKey, const Form& remaining) {
    const QString questionId = questionIdOfKey(clearedKey);
    for (auto it = form.begin(); it != form.end();) {
        // The direct comparison also removes a cleared key without digits, which keyBelongsTo
        // would not match.
        if (it.key() == clearedKey || keyBelongsTo(it.key(), questionId))
            it = form.erase(it);
        else
            ++it;
    }
    for (auto it = remaining.constBegin(); it != remaining.constEnd(); ++it)
        form.insert(it.key(), it.value());
}

Form choiceEntries(int code, const QString& questionId, KeyStyle style, QList<int> positions) {
    // Sorting makes the entries independent of the order of tapping: positions 3 and 0 become [0]
    // = "0" and [1] = "3". The list is taken by value, so the caller's order is kept.
    std::sort(positions.begin(), positions.end());
    Form entries;
    for (int k = 0; k < positions.size(); ++k)
        entries.insert(formKey(code, questionId, style, k), QString::number(positions.at(k)));
    return entries;
}

// The value is not looked at, so an entry with an empty text also counts as an answer.
bool isAnswered(const Form& form, const QString& questionId) {
    for (auto it = form.constBegin(); it != form.constEnd(); ++it)
        if (keyBelongsTo(it.key(), questionId))
            return true;
    return false;
}

QString judgedText(const QString& key, const QStringList& answer) {
    const Joiner joiner = joinerOf(key, true);
    QString text;
    for (const QString& element : answer)
        text += joined(element, joiner);
    return text;
}

Verdict judge(const QString& key, const QStringList& userAnswer, const QStringList& rightAnswer) {
    const QString user = judgedText(key, userAnswer);
    const QString right = judgedText(key, rightAnswer);
    // Two empty lists give equal texts and so count as right; this test has to come before the one
    // for an empty user text.
    if (user == right)
        return Verdict::Right;
    // With the choices 0, 1 and 2 right, the right text is "012", and a user's "01" lies inside it
    // and is partial.
    if (!user.isEmpty() && right.contains(user))
        return Verdict::Partial;
    return Verdict::Wrong;
}

QString verdictCellImage(Verdict verdict) {
    switch (verdict) {
    case Verdict::Right:
        return QStringLiteral("Circle_select");
    case Verdict::Partial:
        return QStringLiteral("PartialCell");
    case Verdict::Wrong:
        break;
    }
    return QStringLiteral("WrongCell");
}

QString optionLetter(int position) {
    if (position < 0 || position > 9)
        return QString::number(position);
    return QString(QChar(u'A' + position));
}

QString determineWord(int value) {
    if (value == 0)
        return QStringLiteral("错误");
    if (value == 1)
        return QStringLiteral("正确");
    return QString::number(value);
}

// Reads like C's atoi: leading space and one sign are accepted, and reading stops at the first
// other character, so " -12x" gives -12.
int leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - '0'), std::numeric_limits<int>::max());
    return static_cast<int>(negative ? -value : value);
}

QString answerText(const QString& key, const QStringList& answer) {
    const Joiner joiner = joinerOf(key, false);
    QString text;
    for (const QString& element : answer)
        text += joined(elementInWords(key, element), joiner);
    return text;
}

QString rightAnswerText(const QString& key, const QStringList& rightAnswer) {
    QStringList sorted = rightAnswer;
    // Comparing numbers puts "2" before "10", which a text comparison would not. Elements without
    // digits all compare as 0, and the stable sort keeps their order among themselves.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return leadingNumber(a) < leadingNumber(b); });
    return answerText(key, sorted);
}

bool isSubjective(const QString& key, const QStringList& rightAnswer) {
    // An essay without a right answer is not subjective by this test, so its cell shows a verdict
    // image instead of a teacher's comment.
    return !isChoiceKind(key) && key != kDetermine && key != kFill && !rightAnswer.isEmpty();
}

QString verdictImage(const QString& status) {
    if (status == QLatin1String("right"))
        return QStringLiteral("Right");
    if (status == QLatin1String("partRight"))
        return QStringLiteral("Partial");
    // Other statuses end here too, among them "noAnswer".
    return QStringLiteral("Wrong");
}

AnswerCellContent answerCellContent(const QString& key, const QStringList& userAnswer, const QString& status,
                                    const QStringList& rightAnswer, const QString& teacherSay) {
    const QString userText =
        status == QLatin1String("noAnswer") ? QStringLiteral("未作答") : answerText(key, userAnswer);
    // Both texts go in through one arg call, which does not scan inserted text again, so a "%1"
    // typed by the user stays as it is.
    const QString userPart = QStringLiteral("<hr/><font color='rgba(0,0,0,0.87)'>%1%2</font>")
                                 .arg(QStringLiteral("你的回答："), userText);
    const QString rightPart = QStringLiteral("<font color='rgba(0,0,0,0.87)'>%1</font><font color='#03c777'>%2</font>")
                                  .arg(QStringLiteral("正确答案："), rightAnswerText(key, rightAnswer));
    AnswerCellContent content;
    content.subjective = isSubjective(key, rightAnswer);
    if (content.subjective) {
        const QString comment = teacherSay.isEmpty() ? QStringLiteral("没有评价") : teacherSay;
        // The arg call binds to the literal before the plus, so percent signs in the right part
        // are not taken for placeholders.
        content.html = rightPart + QStringLiteral("%1<hr/><font color='rgba(0,0,0,0.87)'>%2</font>"
                                                  "<font color='#03c777'>%3</font>")
                                       .arg(userPart, QStringLiteral("老师评价："), comment);
    } else {
        content.verdictImage = verdictImage(status);
        content.html = rightPart + userPart;
    }
    return content;
}

QString numberBlanks(const QString& html) {
    // At least one character is needed between the brackets, so "[[]]" is left alone, while
    // "a[[x]]b" becomes "a (1) b".
    static const QRegularExpression blank(QStringLiteral("\\[{2}([^]])+\\]{2}"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = blank.globalMatch(html); it.hasNext();)
        matches.append(it.next());
    QString text = html;
    // From the last to the first, so earlier offsets stay valid.
    for (qsizetype n = matches.size(); n > 0; --n) {
        const QRegularExpressionMatch& match = matches.at(n - 1);
        text.replace(match.capturedStart(), match.capturedLength(), QStringLiteral(" (%1) ").arg(n));
    }
    return text;
}

QString absolutePictureAddresses(const QString& html, const QStringList& pictureAddresses,
                                 const AddressCompleter& complete) {
    QString text = html;
    for (const QString& address : pictureAddresses) {
        if (address.isEmpty())
            continue;
        QString plain = QUrl::fromPercentEncoding(address.toUtf8());
        plain.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const std::optional<QUrl> url = QUrl(plain);
        const std::optional<QUrl> completed = complete ? complete(url) : TLTools::completeURLWithHost(url);
        if (!completed || !completed->isValid())
            continue;
        // The search uses the address as it was listed, not the decoded form, because that is how
        // it stands in the HTML.
        text.replace(address, completed->toString(QUrl::FullyEncoded));
    }
    return text;
}

QString prepareText(const QString& html, const AddressCompleter& complete) {
    return absolutePictureAddresses(numberBlanks(html), NSStringExtensions::imageURLsInHtmlTag(html, false),
                                    complete);
}

QString numberedStem(int number, const QString& stem, const AddressCompleter& complete) {
    QString text = stem;
    text.replace(QLatin1String("<p>"), QLatin1String(" "));
    text.remove(QLatin1String("</p>"));
    // The number goes in first and the stem last, so placeholders inside the stem are not filled.
    // Number 3 with "<p>Hi</p>" gives "3. Hi".
    return QStringLiteral("%1.%2").arg(number).arg(prepareText(text, complete));
}

}  // namespace TLAnswerForm
