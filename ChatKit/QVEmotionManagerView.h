#pragma once

#include "ChatKit/QVEmotionCollectionView.h"
#include "ChatKit/QVEmotionManager.h"
#include "ChatKit/QVEmotionSectionBar.h"
#include "os/ui/CollectionView.h"
#include "os/ui/PageControl.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>

#include <memory>

class QVEmotionManagerViewDataSource {
public:
    virtual ~QVEmotionManagerViewDataSource() = default;
    virtual int numberOfEmotionManagers() = 0;
    virtual std::shared_ptr<QVEmotionManager> emotionManagerForColumn(int column) = 0;
    virtual QList<std::shared_ptr<QVEmotionManager>> emotionManagersAtManager() = 0;
};

class QVEmotionManagerViewDelegate {
public:
    virtual ~QVEmotionManagerViewDelegate() = default;
    // A tile tap: the emotion of the shown set and its index path.
    virtual void didSelecteEmotion(const QVEmotion& /*emotion*/, const os::IndexPath& /*indexPath*/) {}
};

// The emotion panel: the tiles of one set on a paging collection view, a
// page indicator under them and the bar of sets at the bottom. It shows
// what its data source returns and reloads whenever it enters a superview.
class QVEmotionManagerView : public os::View,
                             public os::CollectionViewDataSource,
                             public os::CollectionViewDelegate,
                             public QVEmotionSectionBarDelegate {
    Q_OBJECT
public:
    static constexpr double kPageControlHeight = 38;
    static constexpr double kSectionBarHeight = 36;

    explicit QVEmotionManagerView(const os::Rect& frame = {});
    ~QVEmotionManagerView() override;

    // Tiles a page counts for its indicator: 8 on a phone, 20 on a tablet.
    static int emotionsPerPage();

    QVEmotionManagerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVEmotionManagerViewDelegate* delegate) { m_delegate = delegate; }
    QVEmotionManagerViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(QVEmotionManagerViewDataSource* dataSource) { m_dataSource = dataSource; }
    bool isShowEmotionStoreButton() const { return m_isShowEmotionStoreButton; }
    os::CollectionView* emotionCollectionView() const { return m_emotionCollectionView; }
    os::PageControl* emotionPageControl() const { return m_emotionPageControl; }
    QVEmotionSectionBar* emotionSectionBar() const { return m_emotionSectionBar; }
    // The set shown.
    qint64 selectedIndex() const { return m_selectedIndex; }

    // The bar, the page count and the tiles from the data source; nothing
    // when it has no sets.
    void reloadData();

    void didMoveToSuperview() override;

    int numberOfItemsInSection(os::CollectionView*, int section) override;
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                   const os::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) override;
    void scrollViewDidEndDecelerating(os::ScrollView* scrollView) override;
    void didSelecteEmotionManager(const std::shared_ptr<QVEmotionManager>& emotionManager, int section) override;

private:
    void setup();

    QVEmotionManagerViewDelegate* m_delegate = nullptr;
    QVEmotionManagerViewDataSource* m_dataSource = nullptr;
    bool m_isShowEmotionStoreButton = true;
    qint64 m_selectedIndex = 0;
    // The set the tiles show (taken at reload).
    std::shared_ptr<QVEmotionManager> m_shownManager;
    QPointer<os::CollectionView> m_emotionCollectionView;
    QPointer<os::PageControl> m_emotionPageControl;
    QPointer<QVEmotionSectionBar> m_emotionSectionBar;
};
