#pragma once

#include "Controllers/Common/TLDropFliterMenu.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class TLMyQuestionData;

// The Me tab's "问答" page: the user's own threads ("发起", filter 0) or
// replies ("回复", filter 1), in pages of 20, reloaded from the first page
// whenever the page comes on screen or the filter changes; a tapped entry
// opens its thread page. The first generation's page keeps both filter
// choices in the header; V9TLQuestionBaseController drops them down.
//
// Each load is a generation of requests: a page of an earlier load (a
// filter change or a return to the page while it was loading) is dropped.
class TLQuestionBaseController : public os::ViewController,
                                 public os::TableViewDataSource,
                                 public os::TableViewDelegate,
                                 public TLDropFliterMenuHost {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    using ScrollBlock = std::function<void(bool, os::Point)>;

    TLQuestionBaseController();
    ~TLQuestionBaseController() override;

    bool isFirstGeneration() const { return m_firstGeneration; }
    unsigned type() const { return m_type; }
    const QList<std::shared_ptr<TLMyQuestionData>>& dataArray() const { return m_dataArray; }
    os::TableView* tableView() const { return m_tableView; }
    os::LoadMoreFooter* footer() const { return m_footer; }
    os::EmptyStateView* emptyState() const { return m_empty; }
    void setScrollToTopOffset(ScrollBlock block) { m_scrollToTopOffset = std::move(block); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void loadQuestionData();
    void requestionDataSource();
    // A new filter menu for the section header.
    TLDropFliterMenu* menu();

    // The filter menu.
    int numberOfRowsInMenu() override { return 2; }
    QString menuTitleForRowAtIndexPath(TLDropFliterMenu* menu, const os::IndexPath& indexPath) override;
    void menuDidSelectRowAtIndexPath(TLDropFliterMenu* menu, const os::IndexPath& indexPath) override;

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView* tableView, int section) override;
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

protected:
    explicit TLQuestionBaseController(bool firstGeneration);

private:
    os::ScrollView* filterMenuList() const override;
    bool m_firstGeneration;
    unsigned m_type = 0;
    QList<std::shared_ptr<TLMyQuestionData>> m_dataArray;
    quint64 m_loadGeneration = 0;
    ScrollBlock m_scrollToTopOffset;
    QPointer<os::TableView> m_tableView;
    QPointer<os::LoadMoreFooter> m_footer;
    QPointer<os::EmptyStateView> m_empty;
};

class V9TLQuestionBaseController : public TLQuestionBaseController {
    Q_OBJECT
public:
    V9TLQuestionBaseController() : TLQuestionBaseController(false) {}
};
