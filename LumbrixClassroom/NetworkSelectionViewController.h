#pragma once

#include "LumbrixClassroom/NetworkModel.h"
#include "os/ui/ViewController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class ChoiceButton;

namespace os {
class Button;
class ScrollView;
class View;
}

// The live class's line (operator) chooser: a dimmed page with a panel of
// operator buttons, two to a row. The screen makes it once and lays it
// over itself with showInView() each time (the appearance transition makes
// a faded page opaque again and drops the last list's buttons); a choice
// marks the button, hands the operator's key to the block and fades the
// page away. The chosen position survives between openings until the
// screen resets it.
class NetworkSelectionViewController : public os::ViewController {
    Q_OBJECT
public:
    using MyBlock = std::function<void(const QString& key)>;

    static constexpr double kButtonHeight = 35;
    static constexpr double kRowHeight = 50;
    static constexpr double kMargin = 15;

    explicit NetworkSelectionViewController(QObject* owner = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Lays the page over `host` (the screen's root view) with the
    // appearance transition, so it shows opaque and without old buttons:
    // show it first, then ask for the list that fills it.
    void showInView(os::View* host);

    // The default look; the chosen position back to 0.
    void moren();
    // The operator list (a list of {"name", "key", ...} dictionaries, as
    // the room sends it): kept, mapped to models, and shown as one button
    // each in place of the buttons of an earlier list. Anything but a list
    // leaves the page as it was.
    void setNetworkSelectionArray(const QVariant& operators);
    const QJsonArray& NetworkSelectionArray() const { return m_networkSelectionArray; }
    const std::vector<std::shared_ptr<NetworkModel>>& choiceArray() const { return m_choiceArray; }
    // The dictionary of the operator at `selectedNumber` (empty when the
    // list has none there): the screen reads its "sourceName".
    QJsonObject selectedNetwork() const;

    void buttonClick(ChoiceButton& choice);
    // Closes at once; nothing is reported.
    void btnClick();

    void setMyBlock(MyBlock block) { m_myBlock = std::move(block); }
    qint64 selectedNumber() const { return m_selectedNumber; }
    void setSelectedNumber(qint64 number) { m_selectedNumber = number; }
    bool rotated() const { return m_rotated; }
    void setRotated(bool rotated) { m_rotated = rotated; }

    os::Button* exit() const { return m_exit; }
    os::View* view_bgView() const { return m_bgView; }
    os::View* WholeView() const { return m_wholeView; }
    os::ScrollView* scview() const { return m_scview; }
    // The operator buttons in `scview`, in the order they were added.
    std::vector<ChoiceButton*> choiceButtons() const;

private:
    // Takes the page off its host with the disappearance transition.
    void detach();

    bool m_rotated = false;
    QJsonArray m_networkSelectionArray;
    std::vector<std::shared_ptr<NetworkModel>> m_choiceArray;
    QPointer<os::Button> m_exit;
    MyBlock m_myBlock;
    qint64 m_selectedNumber = 0;
    QPointer<os::View> m_bgView;
    QPointer<os::View> m_wholeView;
    QPointer<os::ScrollView> m_scview;
};
