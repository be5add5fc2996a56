/*
 * Shows one message's text read-only and makes the links in it open on a tap. Setting a message
 * builds the text view if needed, puts the text in, runs the detector over it and underlines what
 * was found. The matches are offsets into that exact text, so text and matches have to be replaced
 * together. A tap goes the other way: from point to character position to match.
 */
#include "ChatKit/QVDisplayTextViewController.h"

#include "ChatKit/QVDisplayTitles.h"
#include "os/foundation/UrlOpener.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Touch.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace {

const QColor kLinkColor = os::rgb(0, 122, 255);

}  // namespace

QVDataDetectingTextView::QVDataDetectingTextView(const os::Rect& frame)
    : os::TextView(frame), m_detector(os::DataDetector::Types()) {}

void QVDataDetectingTextView::setDataDetectorTypes(os::DataDetector::Types types) {
    m_detector = os::DataDetector(types);
    // Sends the current text through again, so the matches come from the new detector and not from
    // the one just replaced.
    setDetectedText(text());
}

void QVDataDetectingTextView::setDetectedText(const QString& text) {
    setText(text);
    // The text has to be in the document before the marks are made, as they are placed by document
    // position.
    m_matches = m_detector.matches(text);
    markMatches();
}

void QVDataDetectingTextView::markMatches() {
    QTextDocument* document = editor()->document();
    for (const os::DataDetector::Match& match : m_matches) {
        QTextCursor cursor(document);
        cursor.setPosition(int(match.location));
        // The first position sets the anchor and this one extends the selection from it: location
        // 5 with length 3 selects characters 5, 6 and 7.
        cursor.setPosition(int(match.location + match.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontUnderline(true);
        if (match.type == os::DataDetector::Link)
            format.setForeground(kLinkColor);
        cursor.mergeCharFormat(format);
    }
}

std::optional<os::DataDetector::Match> QVDataDetectingTextView::matchAt(os::Point point) const {
    const os::EdgeInsets inset = textContainerInset();
    // The point is in this view's coordinates and the editor starts inside the inset, so with a
    // left inset of 8 an x of 20 becomes 12.
    const QPoint inEditor(int(point.x - inset.left), int(point.y - inset.top));
    // cursorForPosition() returns a nearest cursor even for a point outside the editor, so such
    // points are turned away first.
    if (!editor()->viewport()->rect().contains(inEditor))
        return std::nullopt;
    const QTextCursor cursor = editor()->cursorForPosition(inEditor);
    // The character under the point, not the gap after it: the cursor's
    // position is the nearer edge, so look at the one it lies in.
    const QRect before = editor()->cursorRect(cursor);
    // For character 4 drawn from x 40 to 50, a tap at 47 gives cursor 5 with its edge at 50, and
    // 47 < 50 steps back to 4; a tap at 43 gives cursor 4 directly.
    const int position = inEditor.x() < before.x() ? cursor.position() - 1 : cursor.position();
    for (const os::DataDetector::Match& match : m_matches) {
        if (position >= match.location && position < match.location + match.length)
            return match;
    }
    return std::nullopt;
}

void QVDataDetectingTextView::touchesEnded(const std::vector<os::Touch>& touches) {
    if (!touches.empty()) {
        const std::optional<os::DataDetector::Match> match = matchAt(touches.front().locationInView(this));
        // A link uses up the tap; other matches and plain text fall through to the base class.
        if (match && match->type == os::DataDetector::Link) {
            os::UrlOpener::shared().openURL(match->url);
            return;
        }
    }
    os::TextView::touchesEnded(touches);
}

QVDisplayTextViewController::QVDisplayTextViewController(QObject* owner) : os::ViewController(owner) {}

QVDisplayTextViewController::~QVDisplayTextViewController() = default;

void QVDisplayTextViewController::setMessage(std::shared_ptr<QVMessageModel> message) {
    m_message = std::move(message);
    // A null message empties the view, and with it the old matches.
    displayTextView()->setDetectedText(m_message ? m_message->text() : QString());
}

QVDataDetectingTextView* QVDisplayTextViewController::displayTextView() {
    if (!m_displayTextView) {
        auto* textView = new QVDataDetectingTextView(view()->frame());
        textView->setFont(os::systemFont(16));
        textView->setTextColor(os::black());
        textView->setBackgroundColor(os::clearColor());
        textView->setEditable(false);
        textView->setUserInteractionEnabled(true);
        textView->setDataDetectorTypes(os::DataDetector::All);
        textView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        view()->addSubview(textView);
        m_displayTextView = textView;
    }
    return m_displayTextView;
}

void QVDisplayTextViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(QVDisplayTitle("TextDetail"));
    view()->setBackgroundColor(os::white());
}
