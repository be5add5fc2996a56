#pragma once

#include "os/ui/Touch.h"
#include "os/ui/View.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <map>
#include <vector>

namespace os {

class GestureRecognizer;

// Delivers the touches of one view tree (a window, or the root of a tree
// that is in no window) the way the phone does:
//  - a touch goes down in the view that the root's hitTest() finds;
//  - the gesture recognisers of that view and of its superviews up to the
//    root (front-most view first) see every touch before the view does;
//  - the view then gets touchesBegan/Moved/Ended, until a recogniser
//    recognises and cancels them (touchesCancelled, nothing more after);
//  - a view may keep a recogniser of a superview from beginning through
//    View::gestureRecognizerShouldBegin (a button does this for taps).
// Real mouse presses on a View arrive here through View::event; tests send
// synthetic touches through os/ui/EventSynthesis.h. Locations are in the
// root view's coordinates.
class TouchDispatch : public QObject {
    Q_OBJECT
public:
    struct Input {
        int identifier = 0;
        Point location;
    };

    explicit TouchDispatch(View* root);
    ~TouchDispatch() override;

    View* root() const { return m_root; }
    // The dispatch of the tree `view` is in: its window's, else one owned
    // by the tree's root view (made on first use).
    static TouchDispatch* forView(View* view);

    // Fingers going down, moving, lifting, cancelled. began() returns the
    // hit-tested view of each finger (null where nothing takes touches).
    std::vector<View*> began(const std::vector<Input>& inputs);
    void moved(const std::vector<Input>& inputs);
    void ended(const std::vector<Input>& inputs);
    void cancelled(const std::vector<int>& identifiers);
    // One finger.
    View* began(int identifier, Point location) { return began(std::vector<Input>{{identifier, location}}).front(); }
    void moved(int identifier, Point location) { moved(std::vector<Input>{{identifier, location}}); }
    void ended(int identifier, Point location) { ended(std::vector<Input>{{identifier, location}}); }

    // Fingers down at the moment.
    int activeTouchCount() const { return int(m_touches.size()); }

    // Called by a recogniser about to recognise: whether the arbitration
    // lets it (the delegate's should-begin, the views' answers, a rival
    // already recognised); on yes the rivals still possible fail and the
    // views' touches are cancelled when the recogniser asks for it.
    bool recognizerMayRecognize(GestureRecognizer* recognizer);
    void recognizerDidRecognize(GestureRecognizer* recognizer);

private:
    // Moves the known touches among `inputs` to their new places and phase;
    // returns their identifiers.
    std::vector<int> moveTouches(const std::vector<Input>& inputs, Touch::Phase phase);
    struct Tracked {
        Touch touch;
        QPointer<View> view;
        QList<QPointer<GestureRecognizer>> recognizers;
        bool viewCancelled = false;
    };

    void deliver(Touch::Phase phase, const std::vector<int>& identifiers);
    void endSequenceIfIdle();
    QList<QPointer<GestureRecognizer>> recognizersFor(View* view) const;
    int tapCountFor(Point location);

    QPointer<View> m_root;
    std::map<int, Tracked> m_touches;
    QList<QPointer<GestureRecognizer>> m_sequence;
    // The last lifted finger, for tap counts.
    Point m_lastTapLocation;
    TimePoint m_lastTapTime{};
    int m_lastTapCount = 0;
};

}  // namespace os
