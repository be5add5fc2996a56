#pragma once

namespace os {
class ScrollView;
}

// What the emotion panel and the share menu share about their scroll views.

// The page nearest to a horizontally paging scroll view's offset.
int QVPageForScrollView(const os::ScrollView* scrollView);

// Removes and deletes the scroll view's content views (its own scroll
// indicators stay).
void QVRemoveContentViews(os::ScrollView* scrollView);
