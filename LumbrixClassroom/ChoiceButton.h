#pragma once

#include "LumbrixClassroom/NetworkModel.h"
#include "os/ui/Button.h"


#include <memory>

namespace os {
class ImageView;
class Label;
}

// One choice of the live class's network selection: its icon at the left
// and its name.
class ChoiceButton : public os::Button {
    Q_OBJECT
public:
    explicit ChoiceButton(const os::Rect& frame = {});

    std::shared_ptr<NetworkModel> Network() const { return m_network; }
    // Shows the choice: the picture named by its key and its name.
    void setNetwork(std::shared_ptr<NetworkModel> network);
    bool isSeleted() const { return m_isSeleted; }
    void setIsSeleted(bool selected) { m_isSeleted = selected; }
    // Spare outlets: the button draws through its own image and title.
    os::ImageView* iconView() const { return m_iconView; }
    os::Label* nameLabel() const { return m_nameLabel; }
    os::Label* priceLabel() const { return m_priceLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<NetworkModel> m_network;
    bool m_isSeleted = false;
    os::ImageView* m_iconView = nullptr;
    os::Label* m_nameLabel = nullptr;
    os::Label* m_priceLabel = nullptr;
};
