#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The answer form and the texts around it, as pure functions: the question
// view, the answering pages and the answer sheet read and change the form
// only through these, so every screen keys, judges and words answers alike.
namespace TLAnswerForm {

// ---- Question kinds ----------------------------------------------------

// The codes by which the screens tell the seven kinds apart.
enum Kind : int {
    SingleChoice = 0,
    Choice = 1,
    UncertainChoice = 2,
    Fill = 3,
    Determine = 4,
    Essay = 5,
    Material = 6,
};

// "single_choice" ... "material", in code order.
const QStringList& kindKeys();
// The code of a kind key; -1 for a key outside the seven.
int kindCode(const QString& kindKey);
// The kind key of a code; empty outside 0 to 6.
QString kindKey(int code);
// The page and section title of a kind key ("单选题" ...); empty for an unknown key.
QString kindTitle(const QString& kindKey);
// One of the three choice kinds.
bool isChoiceKind(const QString& kindKey);

// ---- Keys --------------------------------------------------------------

enum class KeyStyle {
    Testpaper,  // "data[id][]", "data[id][k]"; testpapers and homework
    Exercise,   // "data[id][answer][]", "data[id][answer][k]"
};

// The form key of an answer: for single choice, determine and essay the
// index is not part of the key; for several choices and fill it is the k-th
// chosen option or blank. Empty for a material (it takes no answer) and for
// an unknown code.
QString formKey(int kindCode, const QString& questionId, KeyStyle style, int index = 0);
// The question id a key carries: its first whole run of decimal digits;
// empty when it has none.
QString questionIdOfKey(const QString& key);
// True when the key's question id is exactly `questionId`.
bool keyBelongsTo(const QString& key, const QString& questionId);

// ---- The form ----------------------------------------------------------

using Form = QMap<QString, QString>;

// The one-entry map a change message carries: {key: value} sets the entry,
// {"nill": key} removes `key`.
inline const QString kRemoveKey = QStringLiteral("nill");
Form setMessage(const QString& key, const QString& value);
Form removeMessage(const QString& key);
// Applies a change message to `form`. A message that is not exactly one
// entry changes nothing and answers false.
bool applyChange(Form& form, const Form& message);
// A several-choice question gave up a choice: every key of the question that
// `clearedKey` belongs to leaves the form, then `remaining` is added.
void applyClear(Form& form, const QString& clearedKey, const Form& remaining);
// The several-choice entries for the chosen positions: sorted ascending and
// numbered 0, 1, 2 ... in that order.
Form choiceEntries(int kindCode, const QString& questionId, KeyStyle style, QList<int> positions);
// True when some key of the form carries the question's id.
bool isAnswered(const Form& form, const QString& questionId);

// ---- Judging (the answer sheet's judged look) ---------------------------

enum class Verdict {
    Right,    // "Circle_select"
    Partial,  // "PartialCell"
    Wrong,    // "WrongCell"
};

// The list as one text by kind: choices joined as they are, fill with
// "<br/>" after each element, every other kind with a blank after each.
QString judgedText(const QString& kindKey, const QStringList& answer);
// Equal texts are right; a user's text inside the right text is partial
// (the empty text is inside nothing); anything else is wrong.
Verdict judge(const QString& kindKey, const QStringList& userAnswer, const QStringList& rightAnswer);
// The cell image of a verdict.
QString verdictCellImage(Verdict verdict);

// ---- Answer texts (the answer cell) -------------------------------------

// "A" to "J" for 0 to 9; the position itself as decimal text outside them.
QString optionLetter(int position);
// "错误" for 0, "正确" for 1; the value itself otherwise.
QString determineWord(int value);
// The leading decimal digits of a text as a number, 0 when it has none.
int leadingNumber(const QString& text);
// The answer of a list in the cell's words: letters for the choice kinds,
// words for determine (each followed by a blank), "%@<br/>" for fill,
// "%@ " otherwise. Elements that are not letters or words are HTML-escaped,
// so a typed "x<y" shows as typed.
QString answerText(const QString& kindKey, const QStringList& answer);
// The right answer sorted ascending by leading number (stable), in words.
QString rightAnswerText(const QString& kindKey, const QStringList& rightAnswer);
// A kind other than the choices, determine and fill with a right answer.
bool isSubjective(const QString& kindKey, const QStringList& rightAnswer);
// The verdict image of an objective question: "Right", "Partial" or "Wrong".
QString verdictImage(const QString& status);

struct AnswerCellContent {
    QString html;
    bool subjective = false;
    QString verdictImage;  // empty for a subjective question
};
// The answer cell's HTML: the right part, then the user's part (objective)
// or the user's part and the teacher's comment (subjective).
AnswerCellContent answerCellContent(const QString& kindKey, const QStringList& userAnswer, const QString& status,
                                    const QStringList& rightAnswer, const QString& teacherSay);

// ---- Text preparation ---------------------------------------------------

// Every "[[...]]" (no "]" inside) becomes " (n) ", numbered from the first.
QString numberBlanks(const QString& html);
// Makes a picture address absolute against the school (the app's own host
// completion by default).
using AddressCompleter = std::function<std::optional<QUrl>(const std::optional<QUrl>&)>;
// Each address: percent escapes undone, "\" turned into "/", completed, and
// every occurrence of the address in the HTML replaced by that form.
QString absolutePictureAddresses(const QString& html, const QStringList& pictureAddresses,
                                 const AddressCompleter& complete = {});
// The question view's preparation: blanks numbered, then the addresses of
// the HTML's own image tags made absolute.
QString prepareText(const QString& html, const AddressCompleter& complete = {});
// A stem as the question view shows it: "<p>" as a blank, "</p>" removed,
// prepared, and "%li.%@" with the number in front.
QString numberedStem(int number, const QString& stem, const AddressCompleter& complete = {});

}  // namespace TLAnswerForm
