#pragma once

#include "Controllers/Explore/TLCIntroReviewsCell.h"
#include "Models/TLCourseReviewsData.h"
#include "Models/V9TLReviewsData.h"
#include "os/foundation/Error.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace os {
class BarButtonItem;
}

// The paged reviews lists of both screen generations: 10 reviews a
// request, an offset that grows by 10 after each applied reply, replies to
// reviews left out, and a load-more footer hidden once a reply holds fewer
// than 10. What differs is a small strategy (TLReviewsFirstGeneration,
// TLReviewsSecondGeneration below): the requests and the offset's name, the
// pull-down header, the empty state, the review row and what a row tap
// opens. A failed request shows its error in the HUD and changes nothing:
// the list, the offset and the footer stay.
class TLReviewsListBase : public os::ViewController,
                          protected os::TableViewDataSource,
                          protected os::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    const QString& courseId() const { return m_courseId; }
    const QString& projectId() const { return m_projectId; }
    const QString& classroomId() const { return m_classroomId; }

    // The offset of the next page; 0: the next reply replaces the list.
    int totalReviews() const { return m_totalReviews; }
    // Requests the page at totalReviews().
    void requestMoreReviews();

    os::TableView* tableView() const { return m_tableView; }
    os::LoadMoreFooter* loadMoreFooter() const { return m_footer; }
    // Null in a list without pull-down or empty state.
    os::RefreshHeader* refreshHeader() const { return m_header; }
    os::EmptyStateView* emptyStateView() const { return m_emptyView; }

    void loadView() override;
    // Sets the list up; the subclass asks for the first page.
    void viewDidLoad() override;

protected:
    struct Style {
        QString title;
        QString cellIdentifier;
        bool pullDown = false;
        bool emptyState = false;
    };
    // What a page request sends its reply to: the reply's length before
    // filtering (ignored with an error) and the step that adds the reviews.
    using PageReply = std::function<void(qsizetype count, std::optional<os::Error> error, std::function<void()> add)>;

    explicit TLReviewsListBase(Style style);

    // Sends the request of the page at `offset`; false when the list names
    // nothing to ask for.
    virtual bool requestPage(int offset, PageReply reply) = 0;
    virtual qsizetype reviewCount() const = 0;
    // Forgets the reviews (the first page of a refresh replaces them).
    virtual void clearReviews() = 0;
    // Starts over from offset 0; replies to earlier requests are dropped.
    void reloadFromStart();
    // The reply handler of a request sent now.
    PageReply currentReply();

    QString m_courseId;
    QString m_projectId;
    QString m_classroomId;

private:
    void handleReply(quint64 epoch, qsizetype count, std::optional<os::Error> error, const std::function<void()>& add);
    void stopRefreshing();

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

    Style m_style;
    int m_totalReviews = 0;
    // Bumped by every start-over; a reply of an older epoch is stale.
    quint64 m_epoch = 0;
    QPointer<os::TableView> m_tableView;
    QPointer<os::LoadMoreFooter> m_footer;
    QPointer<os::RefreshHeader> m_header;
    QPointer<os::EmptyStateView> m_emptyView;

public:
    // Set by the embedding course page: YES once the list scrolls up, NO
    // when it is pulled down past its top.
    std::function<void(bool)> scrollToTopOffset;
};

// The first generation: course sets, plans and classrooms of the REST API;
// "offset" (a classroom: "start") as a number; pull-down, empty state; rows
// name the course in a course set's list and open the reviewer's profile
// from the avatar.
struct TLReviewsFirstGeneration {
    using Record = TLCourseReviewsData;
    using Cell = TLCIntroReviewsCell;
};
// The second generation: courses and classrooms of the mobile API; "start"
// as text; a row tap opens the reviewer's profile.
struct TLReviewsSecondGeneration {
    using Record = V9TLReviewsData;
    using Cell = V9TLCIntroReviewsCell;
};

template <class Generation>
class TLReviewsList : public TLReviewsListBase {
public:
    using Record = typename Generation::Record;
    using Reviews = QList<std::shared_ptr<Record>>;

    // The reviews shown, replies left out.
    const Reviews& reviews() const { return m_reviews; }
    // Appends the reviews (not the replies) of `reply`, in its order.
    void filtrateReviews(const Reviews& reply) {
        for (const auto& review : reply) {
            if (review && review->parentId == QStringLiteral("0"))
                m_reviews.append(review);
        }
    }

protected:
    using TLReviewsListBase::TLReviewsListBase;

    // Hands the request's reply to `reply`.
    void deliver(PageReply reply, std::optional<Reviews> list, std::optional<os::Error> error) {
        // A list comes with its reviewers' mapping error beside it; only a
        // missing list is a failure.
        if (!list) {
            reply(0, error ? error : std::optional<os::Error>(os::Error(QStringLiteral("TLReviews"), -1)), {});
            return;
        }
        const Reviews page = *list;
        reply(page.size(), std::nullopt, [this, page] { filtrateReviews(page); });
    }
    qsizetype reviewCount() const override { return m_reviews.size(); }
    void clearReviews() override { m_reviews.clear(); }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override {
        auto* cell = static_cast<typename Generation::Cell*>(
            tableView->dequeueReusableCellWithIdentifier(Generation::Cell::kReuseIdentifier, indexPath));
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
        cell->setReviewsData(m_reviews.value(indexPath.row));
        configureCell(cell);
        return cell;
    }
    virtual void configureCell(typename Generation::Cell* cell) { (void)cell; }

private:
    Reviews m_reviews;
};

// The reviews list of the first screen generation: the reviews tab of the
// course page for a course set, a plan or a classroom, and a page of its
// own (pushed from the lesson directory's "more" menu) whose bar carries
// the button that opens the posting page.
class TLReviewsViewController : public TLReviewsList<TLReviewsFirstGeneration> {
    Q_OBJECT
public:
    static TLReviewsViewController* initWithCourseId(const QString& courseSetId);
    static TLReviewsViewController* initWithCProjectId(const QString& projectId);
    static TLReviewsViewController* initWithClassroomId(const QString& classroomId);

    // Applies a reply (as the request's callback does).
    void handelReviewsData(const std::optional<Reviews>& reviews, const std::optional<os::Error>& error);
    // Opens the posting page for the plan; closing it reloads the list.
    void evaluate();
    // The bar of the page pushed on its own: colours and the posting button;
    // returns the standard back item (none: the bar's own).
    os::BarButtonItem* customBackItemWithTarget(QObject* target, const std::function<void()>& action);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }

protected:
    bool requestPage(int offset, PageReply reply) override;
    void configureCell(TLCIntroReviewsCell* cell) override;

private:
    TLReviewsViewController();
    bool m_barConfigured = false;
};

// The list of all reviews of a course or a classroom, second generation,
// opened from the intro page's reviews block.
class V9TLReviewsViewController : public TLReviewsList<TLReviewsSecondGeneration> {
    Q_OBJECT
public:
    static V9TLReviewsViewController* initWithCourseId(const QString& courseId);
    static V9TLReviewsViewController* initWithClassroomId(const QString& classroomId);

    // A new empty list, then the first page.
    void startRequestReviews();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    bool requestPage(int offset, PageReply reply) override;

private:
    V9TLReviewsViewController();
};
