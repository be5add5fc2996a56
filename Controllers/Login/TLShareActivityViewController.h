#pragma once

#include "Controllers/Common/TLOverlayWindow.h"
#include "Controllers/Login/TLShareActivity.h"
#include "os/ui/Button.h"
#include "os/ui/CollectionView.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include <QList>
#include <QPointer>
#include <QVariantList>

// The share panel of both screen generations: a sheet at the bottom with
// "分享至", the platform tiles in a grid and "取消", over a dimmed backdrop,
// in an alert-level window of its own. A tile, the cancel button, a tap on
// the backdrop or a rotation takes it off; the tile shares by itself.
class TLShareActivityViewController : public os::ViewController, public os::CollectionViewDataSource {
    Q_OBJECT
public:
    static constexpr double kTileWidth = 60;
    static constexpr double kTileHeight = 70;

    // initWithShareActivityItems:applicationActivities:shareActivityType:
    // (style 0 light, 1 dark). The tiles are the panel's from now on;
    // `applicationActivities` is kept and not used.
    TLShareActivityViewController(const QList<TLShareActivity*>& shareActivityItems,
                                  const QVariantList& applicationActivities, unsigned shareActivityType = 0);
    ~TLShareActivityViewController() override;

    const QList<QPointer<TLShareActivity>>& shareActivityItems() const { return m_shareActivityItems; }
    const QVariantList& applicationActivities() const { return m_applicationActivities; }
    unsigned shareActivityType() const { return m_shareActivityType; }
    os::View* containerView() const { return m_containerView; }
    os::CollectionView* collectionView() const { return m_collectionView; }
    os::Button* cancelButton() const { return m_cancelButton; }
    os::Window* backWindow() const { return m_overlay.window(); }
    // The tile of a platform type (null when not offered).
    TLShareActivity* tile(quint64 platformType) const;

    // Puts the panel on screen in its own window.
    void show();
    // Takes it off (animated); the panel's window goes when it has ended.
    void dismissWithAnimation();
    void cancelButtonClick();
    // Any rotation while shown takes the panel off.
    void willRotateToInterfaceOrientation(double duration);

    int numberOfItemsInSection(os::CollectionView* collectionView, int section) override;
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                   const os::IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    void configUI();
    void showAnimation();
    void tearDownWindow();

    QList<QPointer<TLShareActivity>> m_shareActivityItems;
    QVariantList m_applicationActivities;
    unsigned m_shareActivityType;
    QPointer<os::View> m_containerView;
    QPointer<os::CollectionView> m_collectionView;
    QPointer<os::Button> m_cancelButton;
    TLOverlayWindow m_overlay;
    bool m_dismissing = false;
};
