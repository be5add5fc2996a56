#pragma once

#include "os/foundation/NotificationCenter.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

#include <QFont>
#include <QString>

class TLSearchBarDelegate;
class TLSearchBarRoundedView;

namespace os {
class ImageView;
}

// The app's search field: a white rounded plate with a grey magnifier and
// a text field whose edits, return key and clear button go to the delegate.
// The bar is built for the frame it is made with.
class TLSearchBar : public os::View {
    Q_OBJECT
public:
    static inline const QString kSearchIconName = QStringLiteral("Enter_SearchIcon_Gray");

    TLSearchBar();
    explicit TLSearchBar(const os::Rect& frame);
    ~TLSearchBar() override;

    os::TextField* textField() const { return m_textField; }
    os::ImageView* searchImageView() const { return m_searchImageView; }
    TLSearchBarRoundedView* backgroundView() const { return m_backgroundView; }

    // Not owned; clear it before the delegate goes.
    TLSearchBarDelegate* delegate() const { return m_delegate; }
    void setDelegate(TLSearchBarDelegate* delegate) { m_delegate = delegate; }

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    QFont font() const;
    void setFont(const QFont& font);
    // When the clear button (the text field's right view) shows.
    os::TextFieldViewMode rightViewMode() const;
    void setRightViewMode(os::TextFieldViewMode mode);

    // The cancel action: tells the delegate.
    void pressedCancel();

private:
    void setUpView();

    os::TextField* m_textField = nullptr;
    os::ImageView* m_searchImageView = nullptr;
    TLSearchBarRoundedView* m_backgroundView = nullptr;
    TLSearchBarDelegate* m_delegate = nullptr;
    QString m_placeholder;
    os::NotificationCenter::Token m_textObserver = 0;
};
