/*
 * Provides the table, refresh header, optional load-more footer and loading state that the study
 * lists share. A subclass calls setUpList once the view is loaded and passes in its own loading
 * functions. beginLoading then blocks selection until the subclass ends the loading, as
 * TLPagedStudyList does in handleDataSource.
 */
#include "Controllers/Me/TLStudyListController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Common/UITableView+EmptyBackground.h"
#include "Controllers/Me/TLStudyListSupport.h"
#include "os/ui/Label.h"

TLStudyListController::~TLStudyListController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLStudyListController::loadView() {
    m_tableView = tl_page_root::loadRootList(this);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
}

void TLStudyListController::setUpList(std::function<void()> refresh, std::function<void()> more) {
    m_tableView->setEstimatedRowHeight(100);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setTableFooterView(new os::View);
    m_empty = tl_empty_background::attachNoRecordBackground(m_tableView);

    m_header = new os::RefreshHeader(std::move(refresh));
    m_header->stateLabel()->setHidden(true);
    m_header->lastUpdatedLabel()->setHidden(true);
    m_header->attachTo(m_tableView);
    // Without a more function no footer is created here. TLPagedStudyList uses m_footer unchecked,
    // so it has to pass one.
    if (more) {
        m_footer = new os::LoadMoreFooter(std::move(more));
        m_footer->stateLabel()->setHidden(true);
        m_footer->setLoadingTextHidden(true);
        m_footer->attachTo(m_tableView);
    }
    // Connected last, when header, footer and empty background are in place.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TLStudyListController::beginLoading() {
    m_tableView->setAllowsSelection(false);
    TLHUDView::showNativeLoading(view());
}

void TLStudyListController::scrollViewDidScroll(os::ScrollView* scrollView) {
    // The callback is optional; without one, scrolling is not reported.
    if (m_scrollToTopOffset)
        m_scrollToTopOffset(tl_study_list::scrollFlag(scrollView, view()));
}
