#pragma once

#include "TolvaneIM/TLMessageTarget.h"
#include "os/ui/ViewController.h"

#include <QString>

#include <functional>

// The contact picker used to forward a card; the caller shows it inside a
// navigation container.
//
// Placeholder: a titled screen with a cancel button that dismisses it. The
// list of conversations and contacts to pick from comes with the chat
// screens.
class TLCPickViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit TLCPickViewController(QObject* owner = nullptr);

    // Makes this the picker that the IM's forwarding presents.
    static void installAsForwardingPicker();

    // What the cancel button does: dismisses the picker (with its container).
    void cancel();

    // Called on a pick with the picker, the picked record and a conversation
    // number: a recent conversation with its convNo, a person with null, a
    // group with its conversationId (null when it has none). The picker
    // stays on screen; the block's owner dismisses it.
    using ContactPicked =
        std::function<void(TLCPickViewController* picker, TLMessageTarget picked, QString conversationNo)>;
    void setContactPicked(ContactPicked block) { m_contactPicked = std::move(block); }
    const ContactPicked& contactPicked() const { return m_contactPicked; }
    // What picking a row does: hands the record to the block.
    void pick(const TLMessageTarget& picked, const QString& conversationNo);

private:
    ContactPicked m_contactPicked;
};
