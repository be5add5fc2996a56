/*
 * Receives votes in batches, keeps the newest object for each ID and shows one of them as a table
 * with a section per question. Taps and typing write into the shared vote object, so unsent
 * answers survive a switch to another vote, and submit() sends that same object. The table
 * callbacks, the send button and the lock on the title bar all follow currentInvestigation_, so a
 * change to it needs a table reload and a button update. A vote becomes read-only once its ID is
 * in submittedInvestigationArray_ or its result is published.
 */
#include "halvic/sdk/live/vote/HVPInvestigationView.h"

#include "halvic/sdk/kit/HalvicKitAlert.h"
#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/chat/VoteThemesListView.h"
#include "halvic/sdk/live/vote/VoteCells.h"
#include "halvic/sdk/live/vote/VoteThemeView.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Font.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/VisualFormat.h"

#include <algorithm>

namespace {

const QString kChoiceCell = QStringLiteral("ChoiceCell");
const QString kEssayCell = QStringLiteral("EssayCell");
const QColor kThemeRed(182, 50, 44);
const QColor kLineGrey(232, 232, 232);
// The tag of an essay's text view is its section times this step, and essayDidChange() divides by
// the step to get the section back: section 3 gives tag 3000, and 3000 / 1000 is 3.
constexpr int kEssayTagStep = 1000;

// The source text itself is the lookup key. It holds Chinese characters, so it has to be decoded
// as UTF-8 and not as Latin-1 like the image names.
QString voteText(const char* text)
{
    return hvkit::bundle::localized(QString::fromUtf8(text));
}

// The cap insets keep the outer 10 points above and below and 17 points at each side unstretched
// when the image grows to the button's size.
os::Image voteButtonBackground(const char* name)
{
    return os::Image(hvkit::bundle::image(QString::fromLatin1(name)), 2.0).resizableImageWithCapInsets({10, 17, 10, 17});
}

// Builds the image name from the three states: multiple, unchecked and disabled give
// "multi_unchecked_disabled@2x", while single, checked and enabled give "single_checked@2x".
os::Image voteCheckImage(bool multiple, bool checked, bool disabled)
{
    const QString name = QStringLiteral("%1_%2%3@2x")
                             .arg(multiple ? "multi" : "single", checked ? "checked" : "unchecked",
                                  disabled ? "_disabled" : "");
    return os::Image(hvkit::bundle::image(name), 2.0);
}

// Every type other than essay counts as a choice question, so a question of an unrecognised type
// is shown with its options and is answered like a single choice.
bool isChoiceQuestion(const HVPInvestigationQuestion& q)
{
    return q.questionType != hvkit::xml::kVoteEssay;
}

// A line 1 point high across `width`, at `y`.
os::View* footerLine(double width, double y)
{
    auto* view = new os::View(os::Rect(0, y, width, 1));
    view->setBackgroundColor(kLineGrey);
    return view;
}

}  // namespace

HVPInvestigationView::HVPInvestigationView(const os::Rect& frame) : os::View(frame)
{
    // The table is added before the theme list, because the open list overlaps it and has to lie
    // on top.
    voteTableView_ = new os::TableView();
    voteTableView_->registerClass([](const QString& id) { return new VoteChoiceTypeCell(id); }, kChoiceCell);
    voteTableView_->registerClass([](const QString& id) { return new VoteEssayTypeCell(id); }, kEssayCell);
    voteTableView_->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    voteTableView_->setDataSource(this);
    voteTableView_->setDelegate(this);
    VoteThemesListView::setExtraCellLineHidden(voteTableView_);
    addSubview(voteTableView_);

    voteThemeView_ = new VoteThemeView();
    // VoteThemeView flips its own arrow before it runs this callback, so toggleThemeList() only
    // handles the list and the tap recognizer.
    voteThemeView_->setClick([this] { toggleThemeList(); });
    addSubview(voteThemeView_);

    voteThemeListView_ = new VoteThemesListView();
    voteThemeListView_->setHidden(true);
    voteThemeListView_->setSelectRow([this](int row) { chooseTheme(row); });
    addSubview(voteThemeListView_);

    sendButton_ = new os::Button();
    sendButton_->setTitle(voteText("提交"));
    sendButton_->setBackgroundImage(voteButtonBackground("chat-mine-checked-bg@2x"));
    sendButton_->addTarget([this](os::Control&) { submit(); }, os::ControlEventTouchUpInside);
    // Stays hidden until a vote becomes current; updateSendButtonStatus() then decides.
    sendButton_->setHidden(true);
    addSubview(sendButton_);

    const QHash<QString, os::View*> views{{"_voteTableView", voteTableView_},
                                          {"_voteThemeView", voteThemeView_},
                                          {"_voteThemeListView", voteThemeListView_},
                                          {"_sendButton", sendButton_}};
    // The fixed parts of the column take 5 + 40 + 5 + 5 + 31 + 10 = 96 points and the table gets
    // the rest, 504 in a panel 600 high. The theme list hangs below the title bar and takes no
    // room in that column.
    os::activateVisualFormats({"H:|[_voteTableView]|", "H:|[_voteThemeView]|", "H:|-[_voteThemeListView(130)]",
                               "V:[_voteThemeView]-[_voteThemeListView(200)]", "H:[_sendButton(90)]",
                               "V:|-5-[_voteThemeView(40)]-5-[_voteTableView]-5-[_sendButton(31)]-10-|"},
                              views);
    os::LayoutConstraint::make(sendButton_, os::LayoutAttribute::CenterX, os::LayoutRelation::Equal, this,
                               os::LayoutAttribute::CenterX)
        ->setActive(true);
}

HVPInvestigationView::~HVPInvestigationView() = default;

void HVPInvestigationView::setPlayerManager(HVPPlayerManager* manager)
{
    playerManager_ = manager;
}

// Either condition ends editing. The ID is tested rather than the object, so a vote stays disabled
// after a later message replaces its object.
bool HVPInvestigationView::isDisabled(const HVPInvestigation& vote) const
{
    return submittedInvestigationArray_.contains(vote.ID) || vote.isResultPublished;
}

// False when there is no current vote, so callers that go on to use the vote must check for null
// themselves.
bool HVPInvestigationView::isCurrentInvestigationDisabled() const
{
    return currentInvestigation_ && isDisabled(*currentInvestigation_);
}

// The send button depends on the new vote's state, so the pointer is set before either refresh.
// The title and the lock are left to the caller.
void HVPInvestigationView::makeCurrent(const std::shared_ptr<HVPInvestigation>& vote)
{
    currentInvestigation_ = vote;
    voteTableView_->reloadData();
    updateSendButtonStatus();
}

// Handles each vote in three steps: update the set of forced votes, add the vote or refresh the
// one shown, then let a forced vote displace an ordinary one. For A ordinary, B forced and C
// forced arriving on an empty panel, A is shown first, B takes over, and C is only listed because
// the current vote is then already forced.
void HVPInvestigationView::receiveVote(const HVPInvestigationList& votes)
{
    bool tookOver = false;
    for (const std::shared_ptr<HVPInvestigation>& v : votes) {
        if (!v)
            continue;
        // Only the keys of forceInvestigationDic_ matter; hasForceInvestigation() just asks
        // whether any are left. A result or a termination settles the vote without an answer from
        // the user.
        if (v->isForce) {
            if (v->isResultPublished || v->hasTerminated)
                forceInvestigationDic_.remove(v->ID);
            else
                forceInvestigationDic_.insert(v->ID, 1);
        }
        if (investigationsDic_.contains(v->ID)) {
            if (currentInvestigation_ && currentInvestigation_->ID == v->ID) {
                // The panel has to move to the new object, since the table reads results and
                // answers from currentInvestigation_ and not from the dictionary.
                makeCurrent(v);
                if (v->isResultPublished) {
                    voteThemeView_->setLocked(false);
                    // While the bar is locked its arrow flag does not follow clicks, although the
                    // list still opens and closes. After unlocking, the arrow is therefore set
                    // from the list's real state.
                    voteThemeView_->setIconUp(!voteThemeListView_->isHidden());
                }
            }
        } else {
            // Themes and IDs are appended in pairs and only for a new ID, so row n means the same
            // vote in both lists. chooseTheme() relies on this.
            investigationsThemesArray_.append(v->theme.isNull() ? QString("") : v->theme);
            investigationsIDArray_.append(v->ID);
            voteThemeView_->setCount(unsigned(investigationsIDArray_.size()));
            if (!currentInvestigation_) {
                // Without a current vote the first one to arrive is shown, forced or not.
                makeCurrent(v);
                voteThemeView_->setCurrentTheme(v->theme);
                if (v->isForce)
                    voteThemeView_->setLocked(true);
            }
        }
        // Runs for known votes too, so choosing the theme later finds the latest object.
        investigationsDic_.insert(v->ID, v);
        // A forced vote displaces only an ordinary one. One that is already on show keeps its
        // place, and later forced votes wait in the list.
        if (currentInvestigation_ && !currentInvestigation_->isForce && v->isForce && !tookOver) {
            voteThemeView_->setCurrentTheme(v->theme);
            voteThemeView_->setLocked(true);
            makeCurrent(v);
            tookOver = true;
        }
    }
    // The list is handed over once after the loop, when all new themes are in.
    voteThemeListView_->setDataArray(investigationsThemesArray_);
    voteThemeListView_->reloadData();
}

// Changes only the look; the button still reacts to touches, and submit() itself turns away a vote
// that was already sent.
void HVPInvestigationView::setSendButton(bool submitted)
{
    sendButton_->setTitle(voteText(submitted ? "已提交" : "提交"));
    sendButton_->setBackgroundImage(voteButtonBackground(submitted ? "vote_submit_disabled@2x" : "chat-mine-checked-bg@2x"));
}

void HVPInvestigationView::updateSendButtonStatus()
{
    if (!currentInvestigation_)
        return;
    // A published result leaves nothing to send, so the button goes away even if the user never
    // answered.
    if (currentInvestigation_->isResultPublished) {
        sendButton_->setHidden(true);
        return;
    }
    sendButton_->setHidden(false);
    setSendButton(submittedInvestigationArray_.contains(currentInvestigation_->ID));
}

// A vote without questions counts as answered, while a choice question without options can't be.
// Typed essays are stored trimmed, so one made of spaces alone is still empty here.
bool HVPInvestigationView::hasAllQuestionsBeenAnswered() const
{
    if (!currentInvestigation_)
        return false;
    for (const auto& q : currentInvestigation_->questions) {
        if (!isChoiceQuestion(*q)) {
            if (q->essayAnswer.isEmpty())
                return false;
        } else if (std::none_of(q->options.begin(), q->options.end(), [](const auto& o) { return o->isSelected; })) {
            return false;
        }
    }
    return true;
}

void HVPInvestigationView::showAlert(const QString& text)
{
    hvkit::showUserAlert(this, text);
}

// Checks run from cheapest to last: an open vote, complete answers, a manager, then the send
// itself. State changes only after the send succeeds, so a failed attempt leaves the answers
// editable and the user can try again.
void HVPInvestigationView::submit()
{
    if (!currentInvestigation_ || isCurrentInvestigationDisabled())
        return;
    if (!hasAllQuestionsBeenAnswered()) {
        showAlert(voteText("还有问题没有作答，无法提交！"));
        return;
    }
    if (!playerManager_)
        return;
    if (!playerManager_->submitInvestigation(*currentInvestigation_)) {
        hvkit::log(__func__, __LINE__, QStringLiteral("投票提交失败"));
        showAlert(voteText("提交失败，请重试！"));
        return;
    }
    setSendButton(true);
    // The ID has to be recorded before the reload, because the cells ask
    // isCurrentInvestigationDisabled() to choose their read-only look.
    submittedInvestigationArray_.append(currentInvestigation_->ID);
    voteTableView_->reloadData();
    // Sending a forced vote releases the panel. The arrow is then matched to the list, which may
    // have been opened while the bar was locked.
    if (voteThemeView_->locked()) {
        forceInvestigationDic_.remove(currentInvestigation_->ID);
        voteThemeView_->setLocked(false);
        voteThemeView_->setIconUp(!voteThemeListView_->isHidden());
    }
}

// --- the table --------------------------------------------------------------

int HVPInvestigationView::numberOfSectionsInTableView(os::TableView*)
{
    // Zero sections without a current vote keep the table from asking for rows, cells or headers,
    // which is why those callbacks use the pointer unchecked.
    return currentInvestigation_ ? int(currentInvestigation_->questions.size()) : 0;
}

int HVPInvestigationView::numberOfRowsInSection(os::TableView*, int section)
{
    const auto& q = currentInvestigation_->questions.at(section);
    return isChoiceQuestion(*q) ? int(q->options.size()) : 1;
}

// Cells are reused, so each path sets again whatever another row or state may have changed,
// including what must be hidden.
os::TableViewCell* HVPInvestigationView::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath)
{
    const auto& q = currentInvestigation_->questions.at(indexPath.section);
    const bool disabled = isCurrentInvestigationDisabled();
    if (!isChoiceQuestion(*q)) {
        auto* cell = static_cast<VoteEssayTypeCell*>(table->dequeueReusableCellWithIdentifier(kEssayCell, indexPath));
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
        // In a disabled vote the essay field and its frame are both hidden, which leaves an empty
        // row.
        cell->textView()->setHidden(disabled);
        cell->bgImageView()->setHidden(disabled);
        if (!disabled) {
            os::TextView* textView = cell->textView();
            textView->setText(q->essayAnswer);
            textView->setTag(indexPath.section * kEssayTagStep);
            os::TextViewDelegate delegate;
            delegate.didBeginEditing = [this] { essayDidBegin(); };
            // The section is read from the tag when the text changes, not captured here, so it
            // follows the view when its cell is reused for another question.
            delegate.didChange = [this, textView] { essayDidChange(textView); };
            textView->setDelegate(std::move(delegate));
        }
        return cell;
    }
    const auto& option = q->options.at(indexPath.row);
    auto* cell = static_cast<VoteChoiceTypeCell*>(table->dequeueReusableCellWithIdentifier(kChoiceCell, indexPath));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    // Rows are lettered from A, so row 2 reads "C、" and its text. The option text goes in last, so
    // a "%1" inside it is not taken for a placeholder.
    cell->contentLabel()->setText(QStringLiteral("%1、%2").arg(QChar('A' + indexPath.row)).arg(option->content));
    const bool multiple = q->questionType == hvkit::xml::kVoteMulti;
    if (currentInvestigation_->isResultPublished) {
        cell->checkImageView()->setImage({});
        cell->correctImageView()->setHidden(!option->isCorrectItem);
        if (option->isCorrectItem)
            cell->correctImageView()->setImage(os::Image(hvkit::bundle::image(QStringLiteral("vote_correct@2x")), 2.0));
        cell->percentageView()->setHidden(false);
        // With no participants the share is 0 instead of a division by zero. With 3 of 8 users it
        // is 0.375.
        cell->percentageView()->setPercentage(
            q->totalSumOfUsers ? double(option->totalSumOfUsers) / double(q->totalSumOfUsers) : 0.0);
    } else {
        // Here the result is not out yet, so disabled can only mean submitted: the user's own
        // choices stay visible with the disabled images.
        cell->checkImageView()->setImage(voteCheckImage(multiple, option->isSelected, disabled));
        cell->correctImageView()->setHidden(true);
        cell->percentageView()->setHidden(true);
    }
    return cell;
}

std::optional<double> HVPInvestigationView::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath)
{
    const auto& q = currentInvestigation_->questions.at(indexPath.section);
    if (!isChoiceQuestion(*q))
        return 80;
    // Uses the table's current width, since the wrapping of the option text decides the height.
    return VoteChoiceTypeCell::cellHeightFor(q->options.at(indexPath.row)->content, voteTableView_->bounds().width());
}

os::View* HVPInvestigationView::viewForHeaderInSection(os::TableView*, int section)
{
    const auto& q = currentInvestigation_->questions.at(section);
    const double width = voteTableView_->bounds().width();
    auto* header = new os::View(os::Rect(0, 0, width, 50));
    auto* label = new os::Label(header->bounds());
    QString tag;
    if (q->questionType == hvkit::xml::kVoteSingle)
        tag = QStringLiteral("【%1】").arg(voteText("单选"));
    else if (q->questionType == hvkit::xml::kVoteMulti)
        tag = QStringLiteral("【%1】").arg(voteText("多选"));
    // Content and tag are filled in by one arg() call. Chained calls would let a "%3" inside the
    // question text be replaced by the tag.
    label->setText(QStringLiteral("  %1、%2%3").arg(section + 1).arg(q->content, tag));
    label->setTextColor(kThemeRed);
    header->addSubview(label);
    return header;
}

// Needs a current vote. Essay questions keep the plain line even after the result, as they have no
// option counts to sum up.
bool HVPInvestigationView::hasResultFooter(int section) const
{
    return currentInvestigation_->isResultPublished && isChoiceQuestion(*currentInvestigation_->questions.at(section));
}

std::optional<double> HVPInvestigationView::heightForFooterInSection(os::TableView*, int section)
{
    // These heights match the views from viewForFooterInSection(): the 20-point footer has its
    // line at 19, and the plain one is just the 1-point line.
    return hasResultFooter(section) ? 20 : 1;
}

os::View* HVPInvestigationView::viewForFooterInSection(os::TableView*, int section)
{
    const double width = voteTableView_->bounds().width();
    if (!hasResultFooter(section))
        return footerLine(width, 0);
    const auto& q = currentInvestigation_->questions.at(section);
    auto* footer = new os::View(os::Rect(0, 0, width, 20));
    footer->addSubview(footerLine(width, 19));
    auto* label = new os::Label(os::Rect(0, 0, width - 20, 20));
    label->setFont(os::systemFont(12));
    label->setTextColor(Qt::gray);
    label->setTextAlignment(os::TextAlignment::Right);
    const QVariantList languages = os::UserDefaults::standard().value(QStringLiteral("AppleLanguages")).toList();
    // Only the first preferred language counts; an empty list gives the English text.
    const bool chinese = !languages.isEmpty() && languages.first().toString() == QLatin1String("zh-Hans");
    label->setText((chinese ? QStringLiteral("共（%1人）参与，分数：%2    ")
                            : QStringLiteral("number of people:%1, score:%2    "))
                       .arg(q->totalSumOfUsers)
                       .arg(q->score));
    footer->addSubview(label);
    return footer;
}

void HVPInvestigationView::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath)
{
    if (isCurrentInvestigationDisabled())
        return;
    const auto& q = currentInvestigation_->questions.at(indexPath.section);
    if (!isChoiceQuestion(*q))
        return;
    const auto& option = q->options.at(indexPath.row);
    if (q->questionType == hvkit::xml::kVoteMulti) {
        option->isSelected = !option->isSelected;
    } else {
        // Clearing all options before setting one keeps at most one selected, and tapping the
        // chosen option again leaves it chosen.
        for (const auto& other : q->options)
            other->isSelected = false;
        option->isSelected = true;
    }
    voteTableView_->reloadData();
}

// The top inset follows the scroll offset upwards as far as 50, the height of a section header: an
// offset of 30 gives -30 and one of 120 gives -50. Pulling down past the top leaves the inset as
// it was.
void HVPInvestigationView::scrollViewDidScroll(os::ScrollView*)
{
    const double y = voteTableView_->contentOffset().y;
    if (y < 0)
        return;
    os::EdgeInsets inset = voteTableView_->contentInset();
    inset.top = -std::min(y, 50.0);
    voteTableView_->setContentInset(inset);
}

// --- essays, the theme list and the table's tap --------------------------------

void HVPInvestigationView::essayDidBegin()
{
    installTapRecognizer();
}

void HVPInvestigationView::essayDidChange(os::TextView* textView)
{
    const int section = textView->tag() / kEssayTagStep;
    // The current vote may have changed since the tag was set, so the section is checked against
    // the questions it has now.
    if (!currentInvestigation_ || section < 0 || section >= currentInvestigation_->questions.size())
        return;
    currentInvestigation_->questions.at(section)->essayAnswer = textView->text().trimmed();
}

// Both the start of an essay and the opening of the theme list come here; the check keeps the
// table at one recognizer when both happen.
void HVPInvestigationView::installTapRecognizer()
{
    if (tapGes_)
        return;
    tapGes_ = new os::TapGestureRecognizer([this](os::GestureRecognizer&) { voteTableViewTapHandler(); });
    voteTableView_->addGestureRecognizer(tapGes_);
}

void HVPInvestigationView::removeTapRecognizer()
{
    if (!tapGes_)
        return;
    voteTableView_->removeGestureRecognizer(tapGes_);
    // The pointer doubles as the installed flag, so it must be cleared for the next install to
    // work.
    tapGes_ = nullptr;
}

void HVPInvestigationView::toggleThemeList()
{
    if (voteThemeListView_->isHidden()) {
        voteThemeListView_->setHidden(false);
        installTapRecognizer();
    } else {
        voteThemeListView_->setHidden(true);
        removeTapRecognizer();
    }
}

void HVPInvestigationView::closeThemeList()
{
    voteThemeListView_->setHidden(true);
    removeTapRecognizer();
}

// An unanswered forced vote blocks the switch, but the list closes all the same. An out-of-range
// row is ignored in the same way.
void HVPInvestigationView::chooseTheme(int row)
{
    const bool held = currentInvestigation_ && currentInvestigation_->isForce && !isCurrentInvestigationDisabled();
    if (!held && row >= 0 && row < investigationsIDArray_.size()) {
        // Must come before setLocked(): if the chosen vote is forced, the bar locks and would
        // ignore the flip.
        voteThemeView_->switchUpDownIcon();
        voteThemeView_->setCurrentTheme(investigationsThemesArray_.at(row));
        const std::shared_ptr<HVPInvestigation> vote = investigationsDic_.value(investigationsIDArray_.at(row));
        currentInvestigation_ = vote;
        voteTableView_->reloadData();
        voteThemeView_->setLocked(vote && vote->isForce && !isDisabled(*vote));
        updateSendButtonStatus();
    }
    closeThemeList();
}

void HVPInvestigationView::voteTableViewTapHandler()
{
    if (!voteThemeListView_->isHidden()) {
        voteThemeListView_->setHidden(true);
        // setIconUp() draws an arrow regardless of the lock, so it is skipped here to keep the
        // lock image in place.
        if (!voteThemeView_->locked())
            voteThemeView_->setIconUp(false);
    }
    removeTapRecognizer();
    os::Keyboard::endEditing(this);
}
