#pragma once

#include <QString>

class TLSearchBar;

// What a TLSearchBar tells its delegate. Only the search button is
// required; the other answers default to doing nothing (and to allowing
// editing), which is what the bar does for a delegate that does not answer.
class TLSearchBarDelegate {
public:
    virtual ~TLSearchBarDelegate() = default;

    // The keyboard's search key (or the screen's own search button).
    virtual void searchBarSearchButtonClicked(TLSearchBar* searchBar) = 0;

    virtual void searchBarCancelButtonClicked(TLSearchBar* searchBar) { (void)searchBar; }
    virtual bool searchBarShouldBeginEditing(TLSearchBar* searchBar) {
        (void)searchBar;
        return true;
    }
    virtual void searchBarTextDidBeginEditing(TLSearchBar* searchBar) { (void)searchBar; }
    virtual void searchBarTextDidEndEditing(TLSearchBar* searchBar) { (void)searchBar; }
    virtual void searchBarTextDidChange(TLSearchBar* searchBar, const QString& searchText) {
        (void)searchBar;
        (void)searchText;
    }
};
