#pragma once

#include "os/ui/View.h"

#include <QPointer>
#include <QString>

namespace os {

class Button;
class SearchController;
class TextField;
class ViewController;

enum class SearchBarStyle { Default, Prominent, Minimal };

// A search field with a cancel button that shows while searching. The
// minimal style draws no background behind the field; the default style a
// light grey one.
class SearchBar : public View {
    Q_OBJECT
public:
    static constexpr double kHeight = 44;

    explicit SearchBar(const Rect& frame = {});

    SearchBarStyle searchBarStyle() const { return m_style; }
    void setSearchBarStyle(SearchBarStyle style);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    QString text() const;
    // Sets the text as typing does: the search controller updates its results.
    void setText(const QString& text);
    TextField* textField() const { return m_field; }
    Button* cancelButton() const { return m_cancel; }
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool shows);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

private:
    SearchBarStyle m_style = SearchBarStyle::Default;
    TextField* m_field = nullptr;
    Button* m_cancel = nullptr;
    bool m_showsCancel = false;
};

class SearchControllerDelegate {
public:
    virtual ~SearchControllerDelegate() = default;
    virtual void willPresentSearchController(SearchController*) {}
    virtual void didPresentSearchController(SearchController*) {}
    virtual void willDismissSearchController(SearchController*) {}
    virtual void didDismissSearchController(SearchController*) {}
};

class SearchResultsUpdating {
public:
    virtual ~SearchResultsUpdating() = default;
    // The search text changed (or the search began).
    virtual void updateSearchResultsForSearchController(SearchController* searchController) = 0;
};

// Runs a search over a screen: its bar (placed by the caller, usually as a
// table's header) starts the search when its field begins editing; the
// results controller's view then covers the presentation context's view
// below the bar, and each change of the text asks the results updater.
// Cancel ends the search: the text empties and the results go.
class SearchController : public QObject {
    Q_OBJECT
public:
    // The results controller stays the caller's.
    explicit SearchController(ViewController* searchResultsController, QObject* owner = nullptr);
    ~SearchController() override;

    SearchBar* searchBar() const { return m_bar; }
    ViewController* searchResultsController() const { return m_results; }
    void setDelegate(SearchControllerDelegate* delegate) { m_delegate = delegate; }
    void setSearchResultsUpdater(SearchResultsUpdating* updater) { m_updater = updater; }
    // The controller whose view the results cover; the screen that shows
    // the bar (it defines the presentation context).
    ViewController* presentationContext() const { return m_context; }
    void setPresentationContext(ViewController* context) { m_context = context; }

    bool isActive() const { return m_active; }
    void setActive(bool active);

private:
    void textChanged();

    QPointer<SearchBar> m_bar;
    QPointer<ViewController> m_results;
    QPointer<ViewController> m_context;
    SearchControllerDelegate* m_delegate = nullptr;
    SearchResultsUpdating* m_updater = nullptr;
    bool m_active = false;
};

}  // namespace os
