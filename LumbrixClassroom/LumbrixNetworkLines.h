#pragma once

#include "os/ui/View.h"

#include <QJsonArray>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace os {
class Button;
class LayoutConstraint;
class ScrollView;
}

// The recorded class's line chooser: a white panel over its owner with one
// button per stream line, two to a row. Lines come as the session lists
// them ("name", "current", "index"); the chosen line's number (counted from
// 1) goes to the owner's block and the chooser fades away. It is used once:
// a choice or the close button takes it off its owner and deletes it (an
// owner keeping at most one open holds it by a QPointer).
class LumbrixNetworkLines : public os::View {
    Q_OBJECT
public:
    using NetworkLineBlock = std::function<void(int line)>;

    static constexpr int kFirstLineTag = 101;
    static constexpr double kRowHeight = 50;
    static constexpr double kLineHeight = 40;
    // The panel around the list: its title row and its foot.
    static constexpr double kPanelChrome = 98;
    static constexpr double kEmptyPanelHeight = 132;
    static constexpr double kMaxPanelHeight = 270;
    static constexpr double kPanelWidth = 300;

    // Covers `frame` (the owner's bounds) with the panel centred on it.
    explicit LumbrixNetworkLines(const os::Rect& frame);

    void setNetworkLineBlock(NetworkLineBlock block) { m_networkLineBlock = std::move(block); }
    // Nothing (the session has no lines) leaves an empty panel; a list
    // replaces the buttons and sizes the panel to its rows.
    void setNetworkLinesArray(const std::optional<QJsonArray>& lines);
    const std::optional<QJsonArray>& networkLinesArray() const { return m_networkLinesArray; }

    // The tapped line is marked, reported and the chooser closes.
    void networkLineBtnClicked(os::Button& line);
    // Leaves the owner at once; nothing is reported.
    void closeBtnClicked();

    os::View* containerView() const { return m_containerView; }
    os::ScrollView* scrollView() const { return m_scrollView; }
    os::Button* closeButton() const { return m_closeButton; }
    const std::shared_ptr<os::LayoutConstraint>& containerViewHeight() const { return m_containerViewHeight; }
    // The button of line `index` (from 0), or null.
    os::Button* lineButton(int index) const;

private:
    NetworkLineBlock m_networkLineBlock;
    QPointer<os::View> m_containerView;
    std::optional<QJsonArray> m_networkLinesArray;
    std::shared_ptr<os::LayoutConstraint> m_containerViewHeight;
    QPointer<os::ScrollView> m_scrollView;
    QPointer<os::Button> m_closeButton;
};
