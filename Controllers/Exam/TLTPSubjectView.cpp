/*
 * Shows one question as a table and turns what the user does into answer form messages.
 * subjectData() reads the question, builds the input for its kind, converts the texts, measures
 * the choices and loads the table, in that order, because the table's callbacks read what the
 * earlier steps left. Typing, button taps and row selections go out through the callbacks the
 * owner sets. In result mode a third section shows the answers and analysis, and input is locked.
 * The long texts are single views lent to whichever row shows them.
 */
#include "Controllers/Exam/TLTPSubjectView.h"

#include "Controllers/Exam/TLHEContentData.h"
#include "Controllers/Exam/TLTPAnswersCell.h"
#include "Controllers/Exam/TLTPChoiceCell.h"
#include "Controllers/Exam/TLTPQuestionTexts.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPRichTextCell.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QColor kPageGrey = os::rgb(246, 246, 246);
const QColor kLineGrey = os::rgb(216, 216, 216);
const QColor kTextColor = os::rgb(43, 51, 59);
const QColor kAccent = os::rgb(255, 114, 0);
const QColor kWrongRed = os::rgb(253, 72, 82);

// The result section comes last, so result mode adds it just by raising the section count from 2
// to 3.
enum Section { TextSection = 0, AnswerSection = 1, ResultSection = 2 };

// Under the question's text: a grey band with a line across, inset 10 on
// each side (drawn, not a view of its own).
class TextFooter : public os::View {
public:
    using os::View::View;
    void draw(QPainter& painter, const os::Rect& rect) override {
        os::View::draw(painter, rect);
        // The maximum keeps the line from getting a negative width while the view is narrower than
        // 20.
        painter.fillRect(QRectF(10, 4, std::max(0.0, bounds().width() - 20), 1), kLineGrey);
    }
};

// The answer inputs are laid out from the screen's width and not from bounds(), so they do not
// depend on the frame this view is given.
double screenWidth() { return os::Screen::main().bounds().width(); }

os::RichTextOptions textOptions(double size, const QColor& color, const QString& fontName = {},
                                double lineHeightMultiple = 0) {
    os::RichTextOptions options;
    options.defaultFontSize = size;
    options.defaultTextColor = color;
    options.fontName = fontName;
    options.lineHeightMultiple = lineHeightMultiple;
    return options;
}

}  // namespace

// Prepares the table and the question text, which every kind needs. The material's text, the
// analysis and the answer inputs are made later, when the question calls for them. The cell
// classes are registered here because configResultAndAnalysis() dequeues a cell before the first
// reload.
TLTPSubjectView::TLTPSubjectView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(kPageGrey);
    m_tableView = new os::TableView(bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    m_tableView->setBackgroundColor(kPageGrey);
    // Room after the last row, without a view to hold it.
    m_tableView->setContentInset({0, 0, 5, 0});
    m_tableView->registerClass<TLTPChoiceCell>(TLTPChoiceCell::kReuseIdentifier);
    m_tableView->registerClass<TLTPAnswersCell>(TLTPAnswersCell::kReuseIdentifier);
    m_tableView->registerClass<os::TableViewCell>(kSubjectCellIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    addSubview(m_tableView);

    m_stem = makeTextView(false);
}

// Must run before the build method of the kind, which puts its controls into this cell's content
// view.
void TLTPSubjectView::makeAnswerInputCell() {
    // Only the kinds answered by typing or by buttons have one: a choice
    // question's answers are its rows.
    m_tobeAnsweredCell = new os::TableViewCell(os::TableViewCellStyle::Default, kSubjectCellIdentifier);
    m_tobeAnsweredCell->setBackgroundColor(kPageGrey);
    m_tobeAnsweredCell->contentView()->setBackgroundColor(kPageGrey);
    m_tobeAnsweredCell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
}

TLTPSubjectView::~TLTPSubjectView() {
    // The table goes first: it must not call back into a half-destroyed view
    // (dropping the source lets its rows go, which the delegate hears of).
    if (m_tableView) {
        m_tableView->setDelegate(nullptr);
        m_tableView->setDataSource(nullptr);
    }
    // The texts and rows no table row has taken yet belong to no view.
    const QList<QPointer<os::View>> own{m_stem.data(), m_materialStem.data(), m_analysisTextView.data(),
                                        m_tobeAnsweredCell.data(), m_answerCell.data()};
    // A view that sits in a row or in the holder goes with its parent, so just those without a
    // superview are deleted here. The weak pointers skip a view that went away earlier in the
    // loop.
    for (const QPointer<os::View>& view : own) {
        if (view && !view->superview())
            delete view.data();
    }
}

// A hidden parking place, made on first use, for texts whose row has left the screen. Without it a
// text would be destroyed together with the cell that borrowed it.
os::View* TLTPSubjectView::textHolder() {
    if (!m_textHolder) {
        m_textHolder = new os::View;
        m_textHolder->setHidden(true);
        addSubview(m_textHolder);
    }
    return m_textHolder;
}

// Starts with zero height; textCell() gives the text its real frame when a row takes it.
// Interaction is off, so touches on the text go to the row, which matters for clearing a single
// choice by a tap on the question.
os::RichTextView* TLTPSubjectView::makeTextView(bool withInsets15) {
    auto* text = new os::RichTextView(os::Rect(0, 0, bounds().width(), 0));
    text->setUserInteractionEnabled(false);
    text->setBackgroundColor(kPageGrey);
    text->setEdgeInsets(withInsets15 ? os::EdgeInsets{10, 15, 10, 15} : os::EdgeInsets{10, 10, 10, 10});
    text->viewForAttachment = [this](os::RichTextView&, const std::shared_ptr<os::TextAttachment>& attachment,
                                     const os::Rect& frame) { return pictureViewFor(attachment, frame); };
    // In no view until its row takes it: a view made to be moved at once
    // costs its showing twice.
    return text;
}

// The id that goes into the form keys. An exercise uses its question's own id; otherwise the
// testpaper subject's id comes first and the question's is the fallback. The result is empty when
// neither is set.
QString TLTPSubjectView::formQuestionId() const {
    if (m_isExercise && m_questionData)
        return m_questionData->Id;
    if (m_subjectData)
        return m_subjectData->questionId;
    return m_questionData ? m_questionData->Id : QString();
}

// Builds the form key of one answer entry. The index is the blank's number for fill questions and
// the place in the sorted selection for several-choice ones, so it is not a choice's row number.
QString TLTPSubjectView::key(int index) const {
    return TLAnswerForm::formKey(m_subjectType, formQuestionId(),
                                 m_isExercise ? TLAnswerForm::KeyStyle::Exercise : TLAnswerForm::KeyStyle::Testpaper,
                                 index);
}

// Without a listener the message is dropped; removeFromSuperview() relies on this to silence the
// view.
void TLTPSubjectView::report(const TLAnswerForm::Form& message) {
    if (subjectAnswerChange)
        subjectAnswerChange(message);
}

// ---- Filling ------------------------------------------------------------------

void TLTPSubjectView::subjectData(const std::shared_ptr<TLTPSubjectData>& subject, int num,
                                  const QMap<QString, QString>& materialStems, bool showResult,
                                  const QStringList& favQuestions) {
    // The order below matters. The kind selects the input to build, result views must exist before
    // the table asks for their rows, choice heights must be known before the reload, and selection
    // must follow the reload because reloading forgets it.
    m_shouldShowResult = showResult;
    QString stem;
    QString parentId;
    // Question data that is already set takes precedence, and the subject passed in is then
    // ignored. Otherwise the texts come from the subject's question, and a missing subject or
    // question simply leaves its values empty.
    if (m_questionData) {
        m_questionType = m_questionData->type;
        m_metas = m_questionData->metas;
        m_answers = m_questionData->answer;
        m_analysis = m_questionData->analysis;
        stem = m_questionData->stem;
        parentId = m_questionData->parentId;
    } else {
        m_subjectData = subject;
        const TLTPQuestionData* question = subject ? subject->question.get() : nullptr;
        m_questionType = subject ? subject->questionType : QString();
        if (question) {
            m_metas = question->metas;
            m_answers = question->answer;
            m_analysis = question->analysis;
            stem = question->stem;
        }
        parentId = subject ? subject->parentId : QString();
    }
    // The numeric kind drives the input, the row counts, the heights and the form keys from here
    // on.
    m_subjectType = TLAnswerForm::kindCode(m_questionType);

    switch (m_subjectType) {
    case TLAnswerForm::Fill:
        makeAnswerInputCell();
        buildFill();
        break;
    case TLAnswerForm::Determine:
        makeAnswerInputCell();
        buildDetermine();
        break;
    case TLAnswerForm::Essay:
        makeAnswerInputCell();
        buildEssay();
        break;
    default:
        break;
    }

    m_favQuestions = favQuestions;
    if (m_shouldShowResult)
        configResultAndAnalysis();

    // Plain words need no conversion; the others share one converter.
    TLTPQuestionTexts texts;
    const auto material = materialStems.constFind(parentId);
    // Both tests are needed: a question may have no parent, or a parent whose text is not in the
    // dictionary. In either case no material text is made here.
    if (!parentId.isEmpty() && material != materialStems.constEnd()) {
        if (!m_materialStem)
            m_materialStem = makeTextView(false);
        const QString html = TLAnswerForm::prepareText(*material);
        m_materialStem->setAttributedString(texts.convert(html, textOptions(18, kTextColor)));
    }

    const QString numbered = TLAnswerForm::numberedStem(num, stem);
    m_stem->setAttributedString(texts.convert(numbered, textOptions(16, kTextColor, QStringLiteral("Helvetica"), 1.2)));

    const bool severalChoices =
        m_subjectType == TLAnswerForm::Choice || m_subjectType == TLAnswerForm::UncertainChoice;
    // For a single choice the table itself drops the former row when another is selected;
    // several-choice kinds need both to stay.
    m_tableView->setAllowsMultipleSelection(severalChoices);
    // The range test depends on the kind codes of the three choice kinds lying next to each other,
    // as do the same tests further down.
    if (m_subjectType >= TLAnswerForm::SingleChoice && m_subjectType <= TLAnswerForm::UncertainChoice)
        measureChoices(texts);
    m_tableView->reloadData();
    if (m_shouldShowResult)
        selectRightAnswers();
}

void TLTPSubjectView::buildFill() {
    // One field per blank, that is per element of the right answer.
    m_blankCount = int(m_answers.size());
    const double width = screenWidth() - 30;
    for (int i = 0; i < m_blankCount; ++i) {
        // One field every 70 points: the third starts at 140. The row height of 70 per blank in
        // heightForRowAtIndexPath() has to match this step.
        auto* field = new os::TextField(os::Rect(15, 70 * i, width, 40));
        // The tag carries the blank's index. The edit handler subtracts the base again, so the
        // second field reports under key(1).
        field->setTag(kFillFieldTagBase + i);
        field->setBackgroundColor(os::clearColor());
        auto* background = new os::ImageView(field->bounds());
        background->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        background->setImage(os::Image::named(QStringLiteral("TextInputNormal")));
        field->insertSubview(background, 0);
        field->setPlaceholder(QStringLiteral("填空 (%1)").arg(i + 1));
        QPointer<os::TextField> weakField(field);
        // In result mode the fields are shown but refuse the keyboard.
        field->delegate().shouldBeginEditing = [this] { return !m_shouldShowResult; };
        field->delegate().shouldReturn = [weakField] {
            if (weakField)
                weakField->resignFirstResponder();
            return false;
        };
        // Reports on each edit and not at the end of editing, so the form holds the typed text
        // even if the page is left with the keyboard up.
        field->addTarget(
            [this, weakField](os::Control&) {
                if (weakField)
                    report(TLAnswerForm::setMessage(key(weakField->tag() - kFillFieldTagBase), weakField->text()));
            },
            os::ControlEventEditingChanged);
        m_tobeAnsweredCell->contentView()->addSubview(field);
    }
}

// Places the two buttons from the right edge. At a screen width of 375 the centres are 315 and
// 195, so the 100-point buttons span 265 to 365 and 145 to 245. The centre at 35 is the middle of
// the 70-point row.
void TLTPSubjectView::buildDetermine() {
    const double width = screenWidth();
    auto makeButton = [this](const QString& normal, const QString& selected, double centerX, bool right) {
        auto* button = new os::Button(os::Rect(0, 0, 100, 40));
        button->setCenter({centerX, 35});
        button->setBorderWidth(1);
        button->setBorderColor(Qt::gray);
        button->setCornerRadius(5);
        button->setClipsToBounds(true);
        button->setImage(os::Image::named(normal));
        button->setImage(os::Image::named(selected), os::ControlStateSelected);
        button->addTarget([this, right](os::Control&) { determineTapped(right); }, os::ControlEventTouchUpInside);
        m_tobeAnsweredCell->contentView()->addSubview(button);
        return button;
    };
    m_rightButton = makeButton(QStringLiteral("YES_normal"), QStringLiteral("YES_select"), width - 60, true);
    m_wrongButton = makeButton(QStringLiteral("NO_normal"), QStringLiteral("NO_select"), width - 180, false);
}

void TLTPSubjectView::buildEssay() {
    // 300 high with 10 above and below fills the 320 points that heightForRowAtIndexPath() returns
    // for an essay.
    m_essayTextView = new os::TextView(os::Rect(10, 10, screenWidth() - 20, 300));
    m_essayTextView->setFont(os::systemFont(18));
    m_essayTextView->setPlaceholder(tr("你的回答..."));
    m_essayTextView->delegate().shouldBeginEditing = [this] { return !m_shouldShowResult; };
    m_essayTextView->delegate().didChange = [this] {
        if (m_essayTextView)
            report(TLAnswerForm::setMessage(key(), m_essayTextView->text()));
    };
    if (m_shouldShowResult) {
        QStringList given;
        // The given answer comes from the exercise result if there is one, else from the
        // testpaper's. value(0) yields an empty string when nothing was answered, so the prefix
        // then stands alone.
        if (m_questionData && m_questionData->result)
            given = m_questionData->result->answer;
        else if (m_subjectData && m_subjectData->question && m_subjectData->question->testResult)
            given = m_subjectData->question->testResult->answer;
        m_essayTextView->setText(tr("你的回答：%1").arg(given.value(0)));
    }
    m_tobeAnsweredCell->contentView()->addSubview(m_essayTextView);
}

void TLTPSubjectView::measureChoices(TLTPQuestionTexts& texts) {
    // A row of no height is never shown, so it could never report one: each
    // choice is measured once, up front, and its cell corrects it when drawn.
    // A choice without pictures is converted once, here, for its cells too;
    // one with pictures is converted afresh for each cell, as its pictures
    // are sized in place.
    // A text without pictures is measured as the cell's text view will lay
    // it out (the layout is kept for it); only pictures need a view to be
    // sized in.
    std::unique_ptr<os::RichTextView> probe;
    const double width = bounds().width();
    // Converted texts are indexed by row, so those of an earlier filling must not remain.
    m_choiceTexts.clear();
    for (int row = 0; row < m_metas.size(); ++row) {
        const QString prepared = TLTPChoiceCell::preparedHTML(m_metas[row]);
        const os::AttributedString text = texts.convert(prepared, TLTPChoiceCell::choiceOptions());
        const bool plain = text.attachments().empty();
        if (plain)
            m_choiceTexts.insert(row, {prepared, text});
        const QString rowKey = QString::number(row);
        if (m_choiceCellHeights.contains(rowKey))
            continue;
        double height = 0;
        if (plain) {
            height = os::RichTextView::heightOfPlainText(text, TLTPChoiceCell::kTextInsets, width);
        } else {
            // Made for the first choice with pictures and reused for the others; a question
            // without pictures creates no view here.
            if (!probe) {
                probe = std::make_unique<os::RichTextView>();
                probe->setEdgeInsets(TLTPChoiceCell::kTextInsets);
            }
            probe->setAttributedString(text);
            height = probe->contentHeightForWidth(width);
        }
        // Ten points of room are added and the sum is rounded down: 43.6 gives 53.
        m_choiceCellHeights.insert(rowKey, std::floor(height + 10));
    }
}

// ---- Result mode --------------------------------------------------------------

void TLTPSubjectView::configResultAndAnalysis() {
    // The cell is fetched now and kept, because the table asks for its height through m_answerCell
    // and shows this same cell in the first result row.
    m_answerCell = static_cast<TLTPAnswersCell*>(m_tableView->dequeueReusableCellWithIdentifier(
        TLTPAnswersCell::kReuseIdentifier, os::IndexPath{ResultSection, 0}));
    if (m_questionData)
        m_answerCell->questionData(m_questionData);
    else
        m_answerCell->questionData(m_subjectData ? m_subjectData->question : nullptr);

    m_analysisTextView = makeTextView(true);
    // An empty analysis shows a placeholder text. Otherwise the label gets its own colour in the
    // HTML, while the analysis after it takes the default colour from the options.
    const QString html = m_analysis.isEmpty()
                             ? tr("暂无解析")
                             : QStringLiteral("<p><font color='#2B333B'>%1</font>%2</p>")
                                   .arg(tr("解析："), TLAnswerForm::prepareText(m_analysis));
    m_analysisTextView->setAttributedString(os::attributedStringFromHTML(
        html.toUtf8(), textOptions(16, os::rgb(113, 119, 125), QStringLiteral("Helvetica"))));
}

// Marks the right answers in the same controls the user would answer with, then locks them. Must
// run after the reload, which would drop the selected rows.
void TLTPSubjectView::selectRightAnswers() {
    if (m_subjectType >= TLAnswerForm::SingleChoice && m_subjectType <= TLAnswerForm::UncertainChoice) {
        for (const QString& element : m_answers) {
            // The elements are row numbers as text: "0" and "2" select the first and third choice.
            // Numbers outside the section's rows are skipped.
            const int row = TLAnswerForm::leadingNumber(element);
            if (row >= 0 && row < m_tableView->numberOfRowsInSection(AnswerSection))
                m_tableView->selectRowAtIndexPath(os::IndexPath{AnswerSection, row}, false,
                                                  os::TableViewScrollPosition::None);
        }
        // Off without clearing: the table's own switch would drop the right rows.
        m_choicesLocked = true;
    } else if (m_subjectType == TLAnswerForm::Determine) {
        // A non-zero number means the right button, zero the wrong one.
        for (const QString& element : m_answers)
            showDetermine(TLAnswerForm::leadingNumber(element) != 0);
        m_rightButton->setUserInteractionEnabled(false);
        m_wrongButton->setUserInteractionEnabled(false);
    }
}

// ---- Answering ----------------------------------------------------------------

void TLTPSubjectView::determineTapped(bool right) {
    os::Button* tapped = right ? m_rightButton : m_wrongButton;
    if (!tapped || tapped->selected())
        return;
    showDetermine(right);
    report(TLAnswerForm::setMessage(key(), right ? QStringLiteral("1") : QStringLiteral("0")));
}

// Changes just the look of the pair and reports nothing, which lets selectRightAnswers() use it
// without touching the form.
void TLTPSubjectView::showDetermine(bool right) {
    os::Button* chosen = right ? m_rightButton : m_wrongButton;
    os::Button* other = right ? m_wrongButton : m_rightButton;
    const QColor colour = right ? kAccent : kWrongRed;
    chosen->setSelected(true);
    chosen->setBackgroundColor(colour);
    chosen->setBorderColor(colour);
    other->setSelected(false);
    other->setBackgroundColor(os::clearColor());
    other->setBorderColor(Qt::gray);
}

// Sorted because the form keys count places in this list: tapping row 3 and then row 0 still gives
// 0, 3. Rows of the text section are left out.
QList<int> TLTPSubjectView::selectedPositions() const {
    QList<int> rows;
    for (const os::IndexPath& path : m_tableView->indexPathsForSelectedRows()) {
        if (path.section == AnswerSection)
            rows << path.row;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TLTPSubjectView::flashRow(const os::IndexPath& indexPath) {
    // There is no cell to flash when the row is not on screen.
    os::TableViewCell* cell = m_tableView->cellForRowAtIndexPath(indexPath);
    if (!cell)
        return;
    // A choice row draws its own background under its letter and text.
    if (auto* choice = qobject_cast<TLTPChoiceCell*>(cell)) {
        choice->flashBackground(kLineGrey, kPageGrey, 0.2);
        return;
    }
    os::View* background = cell->selectedBackgroundView();
    if (!background) {
        background = new os::View;
        cell->setSelectedBackgroundView(background);
    }
    background->setBackgroundColor(kLineGrey);
    // The animation may run after the cell has been destroyed, hence the weak pointer.
    QPointer<os::View> faded(background);
    os::animate(0.2, [faded] {
        if (faded)
            faded->setBackgroundColor(kPageGrey);
    });
}

// Together with the next two methods this is the lock of result mode. It refuses changes by touch
// while the rows selected beforehand stay marked.
bool TLTPSubjectView::shouldHighlightRowAtIndexPath(os::TableView*, const os::IndexPath&) { return !m_choicesLocked; }

std::optional<os::IndexPath> TLTPSubjectView::willSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    if (m_choicesLocked)
        return std::nullopt;
    return indexPath;
}

std::optional<os::IndexPath> TLTPSubjectView::willDeselectRowAtIndexPath(os::TableView*,
                                                                         const os::IndexPath& indexPath) {
    if (m_choicesLocked)
        return std::nullopt;
    return indexPath;
}

void TLTPSubjectView::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    os::Keyboard::endEditing(this);
    // With no one listening for answers the tap gets no visual response either.
    if (subjectAnswerChange)
        flashRow(indexPath);
    if (m_subjectType == TLAnswerForm::SingleChoice) {
        if (indexPath.section == AnswerSection) {
            // Choosing the third option reports "2" under the question's key; the answer is
            // reported before the page moves on.
            report(TLAnswerForm::setMessage(key(), QString::number(indexPath.row)));
            if (singleChoiceScrollviewToNextPage)
                singleChoiceScrollviewToNextPage();
        } else if (indexPath.section == TextSection) {
            // The table's single selection has dropped the chosen option.
            report(TLAnswerForm::removeMessage(key()));
        }
        return;
    }
    if ((m_subjectType == TLAnswerForm::Choice || m_subjectType == TLAnswerForm::UncertainChoice) &&
        indexPath.section == AnswerSection) {
        // The whole selection is reported again, since a new row can shift the places of later
        // ones. With rows 1 and 3 chosen, adding row 0 makes the entries 0, 1, 3, and each old
        // entry is overwritten because the list has just grown.
        const QList<int> rows = selectedPositions();
        m_choiceAnswersDict.clear();
        for (int k = 0; k < rows.size(); ++k) {
            const QString entryKey = key(k);
            const QString value = QString::number(rows[k]);
            // Remembers which key stood for which row, so that didDeselectRowAtIndexPath() can
            // find the key of a dropped row.
            m_choiceAnswersDict.insert(entryKey, value);
            report(TLAnswerForm::setMessage(entryKey, value));
        }
    }
}

void TLTPSubjectView::didDeselectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    os::Keyboard::endEditing(this);
    const bool severalChoices =
        m_subjectType == TLAnswerForm::Choice || m_subjectType == TLAnswerForm::UncertainChoice;
    if (!severalChoices || indexPath.section != AnswerSection || !subjectAnswerClear)
        return;
    // The table has already dropped the row, so these entries cover just the rows still chosen.
    // The owner replaces the question's entries with them.
    const TLAnswerForm::Form remaining = TLAnswerForm::choiceEntries(
        m_subjectType, formQuestionId(),
        m_isExercise ? TLAnswerForm::KeyStyle::Exercise : TLAnswerForm::KeyStyle::Testpaper, selectedPositions());
    const QString position = QString::number(indexPath.row);
    // Looks the row up by value, not by place. With entries 0, 1, 3, dropping row 1 matches the
    // second key. The dictionary is not rebuilt here, yet it still contains the rows chosen at the
    // last selection, so a following deselection finds its key too.
    for (auto it = m_choiceAnswersDict.constBegin(); it != m_choiceAnswersDict.constEnd(); ++it) {
        if (it.value() == position)
            subjectAnswerClear(it.key(), remaining);
    }
}

void TLTPSubjectView::scrollViewWillBeginDragging(os::ScrollView*) { os::Keyboard::endEditing(this); }

// ---- Pictures -----------------------------------------------------------------

os::View* TLTPSubjectView::pictureViewFor(const std::shared_ptr<os::TextAttachment>& attachment,
                                          const os::Rect& frame) {
    // Unlike fittedPictureView(), the size goes to the whole question view, because a picture in
    // one text changes a table row's height and the same picture may stand in several texts.
    auto* view = new os::LazyImageView(frame);
    view->setImage(attachment->image);
    QPointer<TLTPSubjectView> self(this);
    view->onImageSizeKnown = [self](os::LazyImageView& image, os::Size size) {
        if (self)
            self->pictureSizeKnown(image.url(), size);
    };
    view->setUrl(attachment->contentURL);
    return view;
}

void TLTPSubjectView::pictureSizeKnown(const QUrl& url, os::Size size) {
    const QList<os::RichTextView*> texts{m_stem.data(), m_materialStem.data(), m_analysisTextView.data()};
    // At a width of 375 pictures are held to 345. Texts that do not exist yet are passed as null
    // and skipped.
    fitPictureInTexts(texts, url, size, bounds().width() - 30);
    for (os::RichTextView* text : texts) {
        if (text)
            text->relayoutText();
    }
    // A reload forgets the chosen rows; the user's choices stay on screen.
    const QList<os::IndexPath> chosen = m_tableView->indexPathsForSelectedRows();
    m_tableView->reloadData();
    // The rows are selected directly on the table, so this also restores the right answers in
    // result mode, where selection by touch is locked.
    for (const os::IndexPath& path : chosen)
        m_tableView->selectRowAtIndexPath(path, false, os::TableViewScrollPosition::None);
}

// ---- Table --------------------------------------------------------------------

int TLTPSubjectView::numberOfSectionsInTableView(os::TableView*) { return m_shouldShowResult ? 3 : 2; }

int TLTPSubjectView::numberOfRowsInSection(os::TableView*, int section) {
    switch (section) {
    case TextSection:
        return hasMaterial() ? 2 : 1;
    case AnswerSection:
        // One row per choice. The typed and button kinds have a single row with their input cell,
        // and an unknown kind has none.
        if (m_subjectType >= TLAnswerForm::SingleChoice && m_subjectType <= TLAnswerForm::UncertainChoice)
            return int(m_metas.size());
        if (m_subjectType >= TLAnswerForm::Fill && m_subjectType <= TLAnswerForm::Essay)
            return 1;
        return 0;
    case ResultSection:
        return 2;
    default:
        return 0;
    }
}

// Wraps a long text in a fresh cell and moves the text view into it, out of its former parent. The
// text belongs to the cell until didEndDisplayingCell() takes it back.
os::TableViewCell* TLTPSubjectView::textCell(os::RichTextView* text) {
    auto* cell = new os::TableViewCell;
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(kPageGrey);
    const double width = m_tableView->bounds().width();
    // The extra 20 must equal the one in heightForRowAtIndexPath(): a text 64 high gets a frame
    // and a row of 84.
    text->setFrame(os::Rect(0, 0, width, text->contentHeightForWidth(width) + 20));
    // The text is the row: the empty content over it is not shown.
    cell->contentView()->setHidden(true);
    cell->addSubview(text);
    return cell;
}

os::TableViewCell* TLTPSubjectView::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) {
    if (indexPath.section == TextSection) {
        // With a material the first row is its text and the question follows in the second.
        const bool isMaterialRow = hasMaterial() && indexPath.row == 0;
        return textCell(isMaterialRow ? m_materialStem.data() : m_stem.data());
    }
    if (indexPath.section == AnswerSection) {
        // These kinds reuse one cell for the life of the view, which keeps the typed text and the
        // button state when the row scrolls away.
        if (m_subjectType >= TLAnswerForm::Fill)
            return m_tobeAnsweredCell;
        auto* cell = static_cast<TLTPChoiceCell*>(
            table->dequeueReusableCellWithIdentifier(TLTPChoiceCell::kReuseIdentifier, indexPath));
        const int row = indexPath.row;
        const QString rowKey = QString::number(row);
        QPointer<TLTPSubjectView> self(this);
        auto heightKnown = [self, rowKey](int height) {
            // An unchanged height stops here. Otherwise the update below could lay the cell out
            // again, report the same height and start another update.
            if (!self || self->m_choiceCellHeights.value(rowKey) == height)
                return;
            self->m_choiceCellHeights.insert(rowKey, height);
            // Heights only: the rows stay as they are.
            self->m_tableView->beginUpdates();
            self->m_tableView->endUpdates();
        };
        // Choices without pictures take the text converted by measureChoices(); the others are
        // absent from the map and are converted by the cell.
        if (const auto converted = m_choiceTexts.constFind(row); converted != m_choiceTexts.constEnd())
            cell->text(converted->first, converted->second, row, m_shouldShowResult, std::move(heightKnown));
        else
            cell->text(m_metas.value(row), row, m_shouldShowResult, std::move(heightKnown));
        // A fallback for a row that was not measured up front.
        if (!m_choiceCellHeights.contains(rowKey))
            m_choiceCellHeights.insert(rowKey, cell->heightForWidth(table->bounds().width()));
        return cell;
    }
    // The result section has two rows: the answers first, the analysis second.
    if (indexPath.row == 0)
        return m_answerCell;
    return textCell(m_analysisTextView.data());
}

// Heights are answered without building cells, from the same texts, stored heights and constants
// the rows are made with. A change to a row's layout has to be repeated here.
std::optional<double> TLTPSubjectView::heightForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) {
    const double width = table->bounds().width();
    if (indexPath.section == TextSection) {
        const bool isMaterialRow = hasMaterial() && indexPath.row == 0;
        os::RichTextView* text = isMaterialRow ? m_materialStem.data() : m_stem.data();
        return text->contentHeightForWidth(width) + 20;
    }
    if (indexPath.section == AnswerSection) {
        switch (m_subjectType) {
        case TLAnswerForm::SingleChoice:
        case TLAnswerForm::Choice:
        case TLAnswerForm::UncertainChoice:
            // The default of 0 would hide the row, which is why the choices are measured before
            // the reload.
            return m_choiceCellHeights.value(QString::number(indexPath.row), 0);
        case TLAnswerForm::Fill:
            return 70.0 * m_blankCount;
        case TLAnswerForm::Determine:
            return 70;
        case TLAnswerForm::Essay:
            return 320;
        default:
            return table->rowHeight();
        }
    }
    if (indexPath.row == 0)
        return m_answerCell ? m_answerCell->heightForWidth(width) : 0;
    return m_analysisTextView ? m_analysisTextView->contentHeightForWidth(width) + 20 : 0;
}

std::optional<double> TLTPSubjectView::heightForFooterInSection(os::TableView*, int section) {
    // Nine points leave four above and four below the one-point line that TextFooter draws at 4.
    return section == TextSection ? 9 : 0;
}

os::View* TLTPSubjectView::viewForFooterInSection(os::TableView* table, int section) {
    if (section != TextSection)
        return nullptr;
    auto* footer = new TextFooter(os::Rect(0, 0, table->bounds().width(), 9));
    footer->setBackgroundColor(kPageGrey);
    return footer;
}

void TLTPSubjectView::didEndDisplayingCell(os::TableView*, os::TableViewCell* cell, const os::IndexPath&) {
    // The views the text rows borrow come back before their cell goes.
    for (os::RichTextView* text : {m_stem.data(), m_materialStem.data(), m_analysisTextView.data()}) {
        // The parent is checked because the text may already have moved to a newer cell for the
        // same row; taking it back then would empty the visible row.
        if (text && text->superview() == cell)
            textHolder()->addSubview(text);
    }
}

void TLTPSubjectView::layoutSubviews() {
    if (m_tableView)
        m_tableView->setFrame(bounds());
}

// Ends the view's work for good and not just its place in the parent: the listeners are dropped
// first, so nothing is reported during the teardown, and then the table and texts are destroyed.
// The view cannot be filled again afterwards.
void TLTPSubjectView::removeFromSuperview() {
    subjectAnswerChange = nullptr;
    subjectAnswerClear = nullptr;
    // The table first: it frees the rows it holds, shown or waiting for
    // reuse (the answer row among them), and the texts in them.
    if (m_tableView) {
        // Both links are cut before the deletion, as the table would otherwise ask this view about
        // rows while it goes.
        m_tableView->setDelegate(nullptr);
        m_tableView->setDataSource(nullptr);
        delete m_tableView;
    }
    // These cover the views that no table row had taken and that the table therefore did not free.
    // The destructor sees to the input cell and the analysis text if they are still without a
    // parent.
    delete m_stem;
    delete m_materialStem;
    delete m_answerCell;
    os::View::removeFromSuperview();
}
