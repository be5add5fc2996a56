/*
 * Turns lines of visual format text into layout constraints, each in one left-to-right pass. The
 * reader settles the axis, then walks the views, adding size constraints as it goes but holding
 * the gaps back until it knows how the line ends, because that decides which neighbour carries
 * each gap. The parsing methods share one position and one error text: each moves the position
 * past what it accepts, and a failure comes back as an empty result. The functions at the end
 * strip spaces, run one reader per line and activate what it yields.
 */
#include "os/ui/VisualFormat.h"

#include "os/ui/View.h"

#include <QStringList>

#include <optional>
#include <set>

namespace os {

namespace {

constexpr double kStandardGapBetweenViews = 8;
constexpr double kStandardGapToSuperview = 20;

// One condition on a gap or a size, such as ">=50@750". The defaults stand for whatever the text
// leaves out, so an untouched one is a required, exact zero.
struct Predicate {
    LayoutRelation relation = LayoutRelation::Equal;
    double constant = 0;
    View* view = nullptr;  // size predicate against another view
    double priority = kLayoutPriorityRequired;
};

// Turns the relation round for when its two sides change places: a >= b + 8 is the same as b <= a
// - 8. The negation needs the two inequalities to have opposite enum values and Equal to be zero.
LayoutRelation flipped(LayoutRelation relation)
{
    return static_cast<LayoutRelation>(-static_cast<int>(relation));
}

// A recursive-descent reader over one format line.
class Reader {
public:
    Reader(const QString& text, const QHash<QString, View*>& views, const QHash<QString, double>& metrics)
        : text_(text), views_(views), metrics_(metrics)
    {
    }

    // Call once per reader: the position is not reset, and the constraints are moved out on
    // success.
    VisualFormatResult read()
    {
        bool vertical = false;
        if (text_.startsWith(QLatin1String("H:")))
            pos_ = 2;
        else if (text_.startsWith(QLatin1String("V:")))
            pos_ = 2, vertical = true;
        leading_ = vertical ? LayoutAttribute::Top : LayoutAttribute::Left;
        trailing_ = vertical ? LayoutAttribute::Bottom : LayoutAttribute::Right;
        size_ = vertical ? LayoutAttribute::Height : LayoutAttribute::Width;

        // The line as read: its views and the gaps before, between and after them.
        const bool fromSuperview = take('|');
        std::optional<std::vector<Predicate>> leadingGap;
        if (fromSuperview && !(leadingGap = connection(kStandardGapToSuperview)))
            return failed();
        std::vector<View*> chain;
        std::vector<std::vector<Predicate>> gaps;  // gaps[i]: after chain[i]
        std::optional<std::vector<Predicate>> gap;
        while (peek() == '[') {
            View* view = viewElement();
            if (!view)
                return failed();
            chain.push_back(view);
            // A bare "-" means 20 next to the superview but 8 between views, so the reader looks
            // past the gap before reading it.
            if (!(gap = connection(peekAfterConnectionIsSuperview() ? kStandardGapToSuperview
                                                                    : kStandardGapBetweenViews)))
                return failed();
            gaps.push_back(*gap);
        }
        if (chain.empty())
            return fail(QStringLiteral("a view is expected")), failed();
        const bool toSuperview = take('|');
        // The flag still describes the last gap read, so "[a]-5-" is refused here while "[a]"
        // passes as a line open at its end.
        if (!toSuperview && gapWasWritten_)
            return fail(QStringLiteral("a gap must be followed by a view or \"|\"")), failed();

        // Each gap is written as a constraint of the view that needs it: views
        // up to the first one of no fixed size take their leading edge from
        // the view before; in a line that ends at the superview, views after
        // it give their trailing edge from the view after, so a view between
        // two fixed ones gets both edges.
        // A line open at its end hangs every view on the one before it.
        size_t firstFree = 0;
        // Without a closing "|" this runs to the end of the chain, and every gap below takes the
        // first branch. In "|-[a(50)]-[b]-[c(60)]-|" it stops at 1, the index of b.
        while (firstFree < chain.size() && (!toSuperview || fixedSize_.count(chain[firstFree])))
            ++firstFree;
        if (fromSuperview)
            for (const Predicate& p : *leadingGap)
                add(chain[0], leading_, p.relation, superview(chain[0]), leading_, p.constant, p.priority);
        for (size_t i = 1; i < chain.size(); ++i) {
            for (const Predicate& p : gaps[i - 1]) {
                // In that example the first branch gives b.left = a.right + 8 and the second
                // b.right = c.left - 8; swapping the sides flips the relation and negates the
                // constant.
                if (i <= firstFree)
                    add(chain[i], leading_, p.relation, chain[i - 1], trailing_, p.constant, p.priority);
                else
                    add(chain[i - 1], trailing_, flipped(p.relation), chain[i], leading_, -p.constant, p.priority);
            }
        }
        // The last gap is measured inwards from the superview's far edge: "-(>=20)-|" becomes
        // view.right <= superview.right - 20.
        if (toSuperview)
            for (const Predicate& p : gaps.back())
                add(chain.back(), trailing_, flipped(p.relation), superview(chain.back()), trailing_, -p.constant,
                    p.priority);
        if (!atEnd())
            fail(QStringLiteral("unexpected \"%1\"").arg(text_.mid(pos_)));
        if (!error_.isEmpty())
            return failed();
        return {std::move(constraints_), {}};
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }
    void fail(const QString& message)
    {
        // The first message is kept, since later ones may only follow from it.
        if (error_.isEmpty())
            error_ = QStringLiteral("%1 at %2 of \"%3\"").arg(message).arg(pos_).arg(text_);
    }
    VisualFormatResult failed() { return {{}, error_.isEmpty() ? QStringLiteral("bad format") : error_}; }

    // Whether the connection starting here ends at the superview ("-|", "-N-|").
    bool peekAfterConnectionIsSuperview() const
    {
        int i = pos_;
        if (i < text_.size() && text_[i] == '-') {
            ++i;
            // Skips the gap's own text: for "-|" it stops at once, for "-10-|" on the second dash,
            // which is then stepped over.
            while (i < text_.size() && text_[i] != '-' && text_[i] != '[' && text_[i] != '|')
                ++i;
            if (i < text_.size() && text_[i] == '-')
                ++i;
        }
        return i < text_.size() && text_[i] == '|';
    }

    // "" (flush), "-" (standard), "-N-" or "-(list)-"; the gaps between the
    // previous element and the next.
    std::optional<std::vector<Predicate>> connection(double standard)
    {
        gapWasWritten_ = false;
        // Without a dash the neighbours touch, as a required gap of zero. The last view of an open
        // line gets one too, but read() makes no constraint from it.
        if (!take('-'))
            return std::vector<Predicate>{Predicate{}};
        gapWasWritten_ = true;
        if (peek() == '[' || peek() == '|')
            return std::vector<Predicate>{Predicate{LayoutRelation::Equal, standard}};
        std::optional<std::vector<Predicate>> list = peek() == '(' ? predicateList() : single();
        if (!list)
            return std::nullopt;
        if (!take('-'))
            return fail(QStringLiteral("\"-\" expected after a gap")), std::nullopt;
        return list;
    }

    std::optional<std::vector<Predicate>> single()
    {
        std::optional<Predicate> p = predicate(false);
        if (!p)
            return std::nullopt;
        return std::vector<Predicate>{*p};
    }

    std::optional<std::vector<Predicate>> predicateList()
    {
        if (!take('('))
            return fail(QStringLiteral("\"(\" expected")), std::nullopt;
        std::vector<Predicate> list;
        // At least one entry is needed, and each becomes its own constraint, so "(>=50,<=100)"
        // bounds a size from both sides.
        do {
            std::optional<Predicate> p = predicate(true);
            if (!p)
                return std::nullopt;
            list.push_back(*p);
        } while (take(','));
        if (!take(')'))
            return fail(QStringLiteral("\")\" expected")), std::nullopt;
        return list;
    }

    std::optional<Predicate> predicate(bool viewsAllowed)
    {
        Predicate p;
        // With no operator the relation stays Equal, so "(100)" and "(==100)" mean the same.
        for (auto [text, relation] : {std::pair{"==", LayoutRelation::Equal}, {">=", LayoutRelation::GreaterThanOrEqual},
                                      {"<=", LayoutRelation::LessThanOrEqual}}) {
            if (text_.mid(pos_, 2) == QLatin1String(text)) {
                pos_ += 2;
                p.relation = relation;
                break;
            }
        }
        if (std::optional<double> number = this->number()) {
            p.constant = *number;
        } else {
            const QString name = identifier();
            if (name.isEmpty())
                return fail(QStringLiteral("a number or a name is expected")), std::nullopt;
            // A metric takes precedence over a view of the same name.
            if (metrics_.contains(name))
                p.constant = metrics_.value(name);
            else if (viewsAllowed && views_.value(name))
                p.view = views_.value(name);
            else
                return fail(QStringLiteral("unknown name \"%1\"").arg(name)), std::nullopt;
        }
        if (take('@')) {
            std::optional<double> priority = number();
            // The name is consumed only when it is a metric; otherwise the priority stays unset
            // and the check below reports it.
            if (!priority && metrics_.contains(identifierPeek()))
                priority = metrics_.value(identifier());
            if (!priority || *priority <= 0 || *priority > kLayoutPriorityRequired)
                return fail(QStringLiteral("a priority of 1 to 1000 is expected")), std::nullopt;
            p.priority = *priority;
        }
        return p;
    }

    // Reads an optional sign, then digits and dots, so in "10-" the dash is left for the caller.
    // The position moves only on success, which lets predicate() try a name at the same place.
    std::optional<double> number()
    {
        int end = pos_;
        if (end < text_.size() && (text_[end] == '-' || text_[end] == '+'))
            ++end;
        while (end < text_.size() && (text_[end].isDigit() || text_[end] == '.'))
            ++end;
        bool ok = false;
        const double value = text_.mid(pos_, end - pos_).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        pos_ = end;
        return value;
    }

    QString identifierPeek() const
    {
        int end = pos_;
        while (end < text_.size() && (text_[end].isLetterOrNumber() || text_[end] == '_'))
            ++end;
        if (end == pos_ || text_[pos_].isDigit())
            return {};
        return text_.mid(pos_, end - pos_);
    }
    QString identifier()
    {
        const QString name = identifierPeek();
        pos_ += name.size();
        return name;
    }

    // "[name]" or "[name(list)]": the view, with its size constraints added.
    View* viewElement()
    {
        take('[');
        const QString name = identifier();
        View* view = views_.value(name);
        if (!view)
            return fail(QStringLiteral("unknown view \"%1\"").arg(name)), nullptr;
        if (peek() == '(') {
            std::optional<std::vector<Predicate>> sizes = predicateList();
            if (!sizes)
                return nullptr;
            for (const Predicate& p : *sizes) {
                if (p.view)
                    add(view, size_, p.relation, p.view, size_, 0, p.priority);
                else
                    addSize(view, p);
                // Only an exact, required size counts as fixed: "(100)" does, "(>=100)" and
                // "(100@750)" do not. This later decides which edges the neighbouring gaps use.
                if (p.relation == LayoutRelation::Equal && p.priority == kLayoutPriorityRequired)
                    fixedSize_.insert(view);
            }
        }
        if (!take(']'))
            return fail(QStringLiteral("\"]\" expected")), nullptr;
        return view;
    }

    View* superview(View* view)
    {
        View* parent = view->superview();
        if (!parent)
            fail(QStringLiteral("\"|\" needs the view to have a superview"));
        return parent;
    }

    void add(View* first, LayoutAttribute a, LayoutRelation relation, View* second, LayoutAttribute b, double constant,
             double priority)
    {
        // A null here comes from superview(), which has already recorded the error; read() checks
        // for it before returning its constraints.
        if (!second)
            return;
        LayoutConstraintPtr c = LayoutConstraint::make(first, a, relation, second, b, 1, constant);
        c->setPriority(priority);
        constraints_.push_back(std::move(c));
    }
    void addSize(View* view, const Predicate& p)
    {
        LayoutConstraintPtr c = LayoutConstraint::make(view, size_, p.relation, p.constant);
        c->setPriority(p.priority);
        constraints_.push_back(std::move(c));
    }

    const QString& text_;
    const QHash<QString, View*>& views_;
    const QHash<QString, double>& metrics_;
    int pos_ = 0;
    bool gapWasWritten_ = false;
    QString error_;
    LayoutAttribute leading_ = LayoutAttribute::Left;
    LayoutAttribute trailing_ = LayoutAttribute::Right;
    LayoutAttribute size_ = LayoutAttribute::Width;
    std::vector<LayoutConstraintPtr> constraints_;
    std::set<View*> fixedSize_;
};

}  // namespace

VisualFormatResult constraintsWithVisualFormat(const QString& format, const QHash<QString, View*>& views,
                                               const QHash<QString, double>& metrics)
{
    QString compact = format;
    // Spaces may stand anywhere in a line. Error messages quote this compacted text, and their
    // positions count its characters, not those of the format passed in.
    compact.remove(QLatin1Char(' '));
    VisualFormatResult result = Reader(compact, views, metrics).read();
    if (!result.error.isEmpty())
        result.constraints.clear();
    return result;
}

QString activateVisualFormats(const QStringList& formats, const QHash<QString, View*>& views,
                              const QHash<QString, double>& metrics)
{
    // Lines are activated one by one: when one is bad, those before it are already active and
    // those after it are not read.
    for (const QString& format : formats) {
        VisualFormatResult result = constraintsWithVisualFormat(format, views, metrics);
        if (!result.error.isEmpty())
            return result.error;
        LayoutConstraint::activate(result.constraints);
    }
    return {};
}

}  // namespace os
