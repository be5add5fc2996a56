/*
 * Renders a document page through the page player and keeps the annotation layers aligned with it.
 * drawPage() opens the page; the GL view's draw handler then works out the layout, renders, and
 * passes the same scales and offsets to the label view. Parsed annotations enter through
 * drawAnnos(): a whole set replaces the page's map, while a single one reaches drawSingleAnno()
 * directly or through m_paced. The overlay hands strokes back by callback, and they are then filed
 * in the page. After clearLastPageAndAnno() the player and layers are null, hence the null tests
 * before use.
 */
#include "halvic/sdk/live/doc/PageDrawingView.h"

#include "halvic/sdk/kit/GLView.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "os/foundation/Timer.h"
#include "os/ui/Screen.h"

#include <QDebug>

namespace {

// Filing and removal both build their key here, so a cleaner's number finds the entry that was
// filed: 42 becomes "42" on both sides.
QString annoKey(qint64 annoID)
{
    return QString::number(annoID);
}

// Child layers are placed in this view's own coordinates, so the origin is dropped: a frame at
// (10, 20) of 300 by 200 gives (0, 0, 300, 200).
os::Rect ownBounds(const os::Rect& frame)
{
    return {0, 0, frame.width(), frame.height()};
}

}  // namespace

PageDrawingView::PageDrawingView(const os::Rect& frame, SwfPlayerFactory factory, PageDrawingTrait trait)
    : os::View(frame),
      m_factory(std::move(factory)),
      m_trait(trait),
      m_paced([this](const auto& anno) { drawSingleAnno(anno); })
{
    m_annoLabelView = new HVPDocPageLabelView(ownBounds(frame), DocPageLabelTrait{.drawsPointers = m_trait.recorded});
    m_annoLabelView->drawPage(m_docPage);
    addSubview(m_annoLabelView);

    if (!m_trait.recorded) {
        m_annoDrawingView = new HVPDocAnnoDrawingView(ownBounds(frame));
        m_annoDrawingView->setDelegate(this);
        addSubview(m_annoDrawingView);
    }

    m_glkView = new hvkit::GLView(ownBounds(frame));
    m_glkView->setBackgroundColor(Qt::transparent);
    // This handler is where page rendering starts. Code that wants the page drawn again marks the
    // GL view for redraw instead of calling the player.
    m_glkView->setDrawHandler([this](hvkit::GLView&) { drawAllAnnos(); });
    addSubview(m_glkView);
    // The GL view is added last but must lie beneath the label view and the overlay, or the page
    // would cover its annotations.
    sendSubviewToBack(m_glkView);

    m_player = m_factory.create();
    if (!m_docSwfSink)
        m_docSwfSink = std::make_unique<HVDocSwfEvent>(this);
    // The player gets a raw pointer while this view keeps ownership, so the sink has to be
    // detached before it is freed.
    m_player->SetSink(m_docSwfSink.get());
    m_player->SetBackgroundColor(255, 255, 255);
    // Device pixels per point: the player's rectangle is in pixels.
    m_currentRatio = os::Screen::main().scale();
}

PageDrawingView::~PageDrawingView()
{
    // The document view tears down first; a view destroyed on its own still
    // leaves no player, sink or timer behind.
    clearLastPageAndAnno();
}

void PageDrawingView::setFrame(const os::Rect& frame)
{
    os::View::setFrame(frame);
    const os::Rect inside = ownBounds(frame);
    if (m_annoLabelView) {
        m_annoLabelView->setFrame(inside);
        // A resize affects the whole page, so the label view leaves the single-annotation state
        // that a handed-back stroke may have set.
        m_annoLabelView->isDrawingSingleAnno = false;
    }
    if (m_annoDrawingView)
        m_annoDrawingView->setFrame(inside);
    if (m_glkView) {
        m_glkView->setFrame(inside);
        m_glkView->setNeedsRedraw();
    }
    if (m_annoLabelView)
        m_annoLabelView->drawPage(m_docPage);
}

void PageDrawingView::drawAllAnnos()
{
    const os::Size size = frame().size;
    const os::Size inside = bounds().size;
    const double pageWidth = m_docPage ? m_docPage->pageWidth : 0;
    const double pageHeight = m_docPage ? m_docPage->pageHeight : 0;
    // When no layout comes back, nothing is rendered and the offsets and scales keep their
    // previous values. The label view is still redrawn.
    if (auto layout = hvkit::layoutPage(m_docModeType, size.toQt(), inside.toQt(), pageWidth, pageHeight,
                                        hvkit::PageFitTrait{.fillAtOrigin = m_trait.recorded}))
        applyLayout(*layout);
    if (m_annoLabelView)
        m_annoLabelView->setNeedsRedraw();
}

void PageDrawingView::applyLayout(const hvkit::PageLayout& layout)
{
    m_offX = layout.offX;
    m_offY = layout.offY;
    m_scale = layout.scale;
    m_scaleX = layout.scaleX;
    m_scaleY = layout.scaleY;
    // One layout may ask for several rectangles; they are rendered in list order, and only then
    // does the label view get the new numbers.
    for (const QRectF& rect : layout.renders)
        render(rect);
    giveLabelViewLayout();
}

void PageDrawingView::render(const QRectF& rect)
{
    if (!m_player)
        return;
    const hvkit::PixelRect pixels = hvkit::toPixels(rect, m_currentRatio);
    m_player->SetRenderRect(pixels.x, pixels.y, pixels.width, pixels.height);
    m_player->Render();
}

void PageDrawingView::giveLabelViewLayout()
{
    if (!m_annoLabelView)
        return;
    m_annoLabelView->scaleX = m_scaleX;
    m_annoLabelView->scaleY = m_scaleY;
    m_annoLabelView->offX = m_offX;
    m_annoLabelView->offY = m_offY;
}

void PageDrawingView::redrawWholePage()
{
    if (!m_annoLabelView)
        return;
    giveLabelViewLayout();
    m_annoLabelView->isDrawingSingleAnno = false;
    m_annoLabelView->setNeedsRedraw();
}

void PageDrawingView::drawPage(std::shared_ptr<HVPDocPage> page, const QString& strFullName, const QString& strSlideInfo,
                               const QByteArray& animations)
{
    m_docPage = std::move(page);
    // What waited for the old page belongs to it.
    m_paced.clear();
    // The bytes are required even when a file path is given: a page with empty pageData is not
    // opened, though it still becomes the current page and the layers are redrawn.
    if (m_player && m_docPage && !m_docPage->pageData.isEmpty()) {
        int opened = 0;
        // The movie is opened with the GL view's context current. The result is read right after
        // this call, so the work has to run before runWithContext() returns.
        m_glkView->runWithContext([&] {
            if (!strFullName.isEmpty()) {
                opened = m_player->OpenFile(strFullName.toUtf8().constData(), strSlideInfo.toUtf8().constData(), 0);
            } else {
                // A page given without its file opens from its bytes.
                const QByteArray& data = m_docPage->pageData;
                opened = m_player->OpenFile(reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()),
                                            animations.isEmpty()
                                                ? nullptr
                                                : reinterpret_cast<const unsigned char*>(animations.constData()),
                                            int(animations.size()), 0);
            }
        });
        // Nonzero counts as opened. A failed open sends the delegate nothing, and the steps below
        // run either way.
        if (opened != 0) {
            qDebug() << "open OK";
            if (auto* delegate = m_pageDrawingViewDelegate.get())
                delegate->docOpenFinishSuccess(m_docPage, m_docPage->pageID);
        }
    }
    if (m_annoLabelView) {
        // The page is emptied after the open and the delegate call, so annotations already in it,
        // or put there during either, do not stay.
        m_annoLabelView->setDocPage(m_docPage);
        if (m_docPage)
            m_docPage->annos.clear();
        m_annoLabelView->isDrawingSingleAnno = false;
        m_annoLabelView->setNeedsRedraw();
    }
    if (m_glkView)
        m_glkView->setNeedsRedraw();
}

void PageDrawingView::goToAnimationStep(qint32 step)
{
    if (m_player)
        m_player->GotoAnimation(step, true);
}

void PageDrawingView::drawAnnos(const hvkit::AnnoList& annos)
{
    if (annos.size() >= 2) {
        // The page's whole set.
        if (m_docPage) {
            m_docPage->annos.clear();
            for (const auto& anno : annos)
                m_docPage->annos.insert(annoKey(anno->annoID), anno);
        }
        if (m_annoLabelView) {
            giveLabelViewLayout();
            m_annoLabelView->isDrawingSingleAnno = false;
            m_annoLabelView->drawPage(m_docPage);
        }
        return;
    }
    // The layers get the current scales and offsets first, since a change drawn directly below
    // uses them at once.
    giveLabelViewLayout();
    if (m_trait.recorded)
        drawSingleAnno(annos.isEmpty() ? nullptr : annos.first());
    else
        m_paced.add(annos.isEmpty() ? nullptr : annos.first());
}

void PageDrawingView::fileAnno(const std::shared_ptr<HVPAnnoBase>& anno)
{
    // Without a page there is no map to file it in.
    if (m_docPage)
        m_docPage->annos.insert(annoKey(anno->annoID), anno);
}

void PageDrawingView::removePointers()
{
    // Entries are matched by type, not by ID, so a pointer filed under a different number also
    // goes.
    if (m_docPage)
        m_docPage->annos.removeIf([](const auto& entry) { return entry.value()->type == 9; });
}

void PageDrawingView::drawSingleAnno(const std::shared_ptr<HVPAnnoBase>& anno)
{
    // The null is stored too: after an empty change anno() returns null, while the page and the
    // layers stay as they were.
    m_anno = anno;
    if (!anno)
        return;
    switch (anno->type) {
    case 3: {
        const qint64 removed = static_cast<const HVPAnnoCleaner&>(*anno).removedAnnoID;
        if (m_docPage) {
            // An ID of 0 means everything: 7 removes only the entry "7", 0 empties the map.
            if (removed != 0)
                m_docPage->annos.remove(annoKey(removed));
            else
                m_docPage->annos.clear();
        }
        redrawWholePage();
        break;
    }
    case 10:
    case 1:
    case 9:
        if (m_trait.recorded) {
            // One pointer on the page at a time.
            if (anno->type == 9)
                removePointers();
            fileAnno(anno);
            if (m_annoLabelView)
                m_annoLabelView->anno = anno;
            redrawWholePage();
        } else if (m_annoDrawingView) {
            // A live stroke or pointer goes to the overlay without being filed here. The overlay
            // needs the page's current layout before it draws, or the points would land beside the
            // page content.
            m_annoDrawingView->scaleX = m_scaleX;
            m_annoDrawingView->scaleY = m_scaleY;
            m_annoDrawingView->offX = m_offX;
            m_annoDrawingView->offY = m_offY;
            qDebug().noquote() << QString::asprintf("self.scaleX=%f--self.scaleY=%f--_offX=%f--_offY=%f", m_scaleX,
                                                    m_scaleY, m_offX, m_offY);
            m_annoDrawingView->drawSomeSpecialAnnos(anno);
        }
        break;
    default:
        fileAnno(anno);
        if (m_annoLabelView)
            m_annoLabelView->anno = anno;
        redrawWholePage();
        break;
    }
}

void PageDrawingView::docAnnoDrawingViewDidFinishDrawingFreePenEXAnno(HVPDocAnnoDrawingView*,
                                                                      const std::shared_ptr<HVPAnnoFreePenEx>& anno)
{
    hvkit::log(__func__, __LINE__, QString());
    // The stroke now becomes part of the page: it is filed first, so later whole-page redraws
    // include it, and then given to the label view as a single annotation. The single flag stays
    // set until a path such as redrawWholePage() or setFrame() clears it.
    m_anno = anno;
    fileAnno(anno);
    if (!m_annoLabelView)
        return;
    giveLabelViewLayout();
    m_annoLabelView->needDrawFreePenEx = true;
    m_annoLabelView->isDrawingSingleAnno = true;
    m_annoLabelView->anno = anno;
    m_annoLabelView->setNeedsRedraw();
}

void PageDrawingView::switchDoc(bool)
{
    // Waiting changes are dropped along with the filed ones, otherwise a change from the previous
    // document could be drawn after the switch. The page itself stays current.
    m_anno.reset();
    m_paced.clear();
    if (m_docPage)
        m_docPage->annos.clear();
    if (m_annoLabelView) {
        m_annoLabelView->anno.reset();
        m_annoLabelView->isDrawingSingleAnno = false;
        m_annoLabelView->setNeedsRedraw();
    }
}

void PageDrawingView::setGlkBackColor(qint32 red, qint32 green, qint32 blue)
{
    if (m_player)
        m_player->SetBackgroundColor(red, green, blue);
    // The player takes components of 0 to 255 and the GL view takes fractions, so 51 becomes 0.2
    // here. Both get the same colour.
    if (m_glkView)
        m_glkView->setBackgroundColor(QColor::fromRgbF(red / 255.0, green / 255.0, blue / 255.0, 1.0));
}

// The order matters: waiting changes go first, then the player's render resources, the timer, the
// sink, the player and finally the layers. A second call finds null members and does nothing more,
// which lets the destructor repeat it.
void PageDrawingView::clearLastPageAndAnno()
{
    if (m_annoLabelView) {
        m_annoLabelView->anno.reset();
        m_annoLabelView->isDrawingSingleAnno = false;
        m_annoLabelView->setNeedsRedraw();
    }
    m_docPage.reset();
    m_paced.clear();
    auto withContext = [this](const std::function<void()>& work) {
        if (m_glkView)
            m_glkView->runWithContext(work);
        else
            work();
    };
    if (m_player)
        withContext([this] { m_player->FreeRender(); });
    if (m_animationTimer) {
        m_animationTimer->cancel();
        m_animationTimer.reset();
    }
    // Detaching comes before the sink is freed, so the player never holds a pointer to a destroyed
    // sink.
    if (m_player)
        m_player->SetSink(nullptr);
    m_docSwfSink.reset();
    // The player goes last but still needs the surface its movie was built on.
    auto* player = std::exchange(m_player, nullptr);
    // m_player is already null here, so a callback that reaches this view during destruction finds
    // no player to call.
    if (player)
        withContext([&] { m_factory.destroy(player); });
    // The layers are deleted from the event loop, so a teardown started inside one of their
    // callbacks does not destroy the caller under itself.
    for (os::View* layer : {static_cast<os::View*>(m_glkView), static_cast<os::View*>(m_annoLabelView),
                            static_cast<os::View*>(m_annoDrawingView)}) {
        if (layer)
            layer->deleteLater();
    }
    m_glkView = nullptr;
    m_annoLabelView = nullptr;
    m_annoDrawingView = nullptr;
}

void PageDrawingView::OnBeginDraw(SwfPlayerBase*)
{
    qDebug() << "OnBeginDraw";
}

void PageDrawingView::OnEndDraw(SwfPlayerBase*)
{
    qDebug() << "OnEndDraw";
}

// The player asks for its clock here. Each tick calls its OnTimer(), about 15 times a second at
// 0.066 s, until OnKillTimer() or the teardown cancels the timer.
void PageDrawingView::OnSetTimer(SwfPlayerBase*)
{
    qDebug() << "OnSetTimer";
    // Ticks in every mode: the animation runs on while the page is scrolled or zoomed.
    m_animationTimer = os::Timer::schedule(os::seconds(kAnimationInterval), os::seconds(kAnimationInterval), true, [this] {
        // The tick may end the animation (OnKillTimer): the timer outlives its own call.
        const auto running = m_animationTimer;
        if (m_player)
            m_player->OnTimer();
    }, nullptr, os::RunLoopMode::Common);
}

void PageDrawingView::OnKillTimer(SwfPlayerBase*)
{
    qDebug() << "OnKillTimer";
    if (m_animationTimer)
        m_animationTimer->cancel();
    m_animationTimer.reset();
}

// Rendering is left to the GL view's draw handler, which recomputes the layout first, rather than
// done inside the player's callback.
void PageDrawingView::NeedDraw(SwfPlayerBase*)
{
    qDebug() << "NeedDraw";
    if (m_glkView)
        m_glkView->setNeedsRedraw();
}

void PageDrawingView::OnOpenComplete(SwfPlayerBase*, int)
{
    qDebug() << "doc open ok";
}
