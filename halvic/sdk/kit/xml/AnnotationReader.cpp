/*
 * Builds annotation records from XML while the parser streams its events. The start of a command
 * creates a record from the attributes, the points inside it fill in the geometry, and the end of
 * the command files the record, joining stroke steps that share an id. Only one record is open at
 * a time, and without one the closing elements are ignored. Since a box is computed when its end
 * point closes, the first corner has to come before the end point.
 */
#include "halvic/sdk/kit/xml/AnnotationReader.h"

namespace hvkit::xml {

namespace {

constexpr std::string_view kColourNote = "颜色取值错误";
constexpr std::string_view kPointNote = "解析坐标点出错";

// Keeps the low byte instead of clamping: "300" gives 44 and "-1" gives 255. An absent attribute
// gives 0.
uint8_t low8(std::optional<std::string_view> text) { return static_cast<uint8_t>(intValue(text.value_or("")) & 0xFF); }

class AnnotationHandler final : public XmlEventHandler {
public:
    AnnotationHandler(AnnoDialect dialect, const AnnoNoteSink& notes) : dialect_(dialect), notes_(notes) {}

    // Moves the list out, so it is meant to be called once, after the parse.
    std::vector<AnnoRecord> take() { return std::move(finished_); }

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        if (name == "command") {
            // Text collected outside a command belongs to none: it must not
            // run into the first point of this one.
            collected_.clear();
            // A kind the dialect does not take leaves entry_ empty, and everything up to the next
            // command is then skipped.
            entry_ = makeEntry(attributes);
        }
        // Closing an element does not reset this flag. Text after a closed point therefore goes on
        // being collected, which is how a text annotation's words, standing between its last point
        // and the end of the command, reach apply.
        storing_ = name == "p" || name == "ep";
    }

    void characters(std::string_view data) override
    {
        if (storing_)
            collected_.append(data);
    }

    void endElement(std::string_view name) override
    {
        if (!entry_)
            return;
        if (storing_) {
            // White space between two point elements is collected ahead of the second one, so it
            // has to be trimmed before the value is split.
            const std::string value(trimmed(collected_));
            collected_.clear();
            apply(name, value);
        }
        if (name == "command") {
            file(std::move(*entry_));
            entry_.reset();
        }
    }

private:
    std::optional<AnnoRecord> makeEntry(const XmlAttributes& a)
    {
        const int32_t code = intValue(a.find("type").value_or(""));
        const auto flag = a.find("flag");
        AnnoRecord r;
        bool penColour = false;
        // Maps the XML kind to the stored one. The recorded dialect folds 1, 2 and 7 into 9, 10
        // and 8; the live one refuses 1 and 7 and keeps 2 as a plain stroke when it has no flag.
        switch (code) {
        case 1:
        case 9:
            if (code == 1 && dialect_ == AnnoDialect::Live)
                return std::nullopt;
            r.type = kAnnoPointEx;
            r.pointType = low8(a.find("style"));
            break;
        case 2:
        case 10:
            penColour = true;
            r.lineSize = low8(a.find("linesize"));
            if (code == 2 && dialect_ == AnnoDialect::Live && !flag) {
                r.type = kAnnoFreePen;
                break;
            }
            r.type = kAnnoFreePenEx;
            // An absent flag equals none of the words, so it gives 0, as an unknown word does.
            r.stepType = flag == "begin" ? 1 : flag == "add" ? 2 : flag == "end" ? 3 : 0;
            break;
        case 3:
            r.type = kAnnoCleaner;
            r.removedAnnoID = longLongValue(a.find("removed").value_or(""));
            break;
        case 4:
            r.type = kAnnoText;
            r.fontSize = low8(a.find("fontsize"));
            break;
        case 5:
        case 6:
            r.type = code == 5 ? kAnnoCircle : kAnnoRect;
            r.lineSize = low8(a.find("linesize"));
            break;
        case 7:
        case 8:
            if (code == 7 && dialect_ == AnnoDialect::Live)
                return std::nullopt;
            r.type = kAnnoLineEx;
            r.lineSize = low8(a.find("linesize"));
            r.lineType = low8(a.find("style"));
            break;
        default:
            return std::nullopt;
        }
        r.annoID = longLongValue(a.find("id").value_or(""));
        // Erasures and pointers are left out here, so a missing colour on them raises no note.
        if (r.type != kAnnoCleaner && r.type != kAnnoPointEx)
            r.color = colour(a.find("color"), penColour);
        return r;
    }

    // "#RRGGBB,flag": the flag (non-zero = opaque) counts for free pens only.
    std::optional<Rgba> colour(std::optional<std::string_view> text, bool penColour)
    {
        // A missing or misshapen colour is noted but does not cost the annotation: the record
        // stays, without a colour.
        auto rgba = annoColour(text, penColour);
        if (!rgba)
            note(kColourNote, "didStartElement", __LINE__);
        return rgba;
    }

    std::optional<AnnoPoint> readPoint(std::string_view value)
    {
        // Only the number of parts is checked. "12,34" is a point, "12" and "12,34,5" are refused,
        // and "a,b" reads as (0, 0).
        const auto parts = split(value, ',');
        if (parts.size() != 2) {
            note(kPointNote, "didEndElement", __LINE__);
            return std::nullopt;
        }
        return AnnoPoint{floatValue(parts[0]), floatValue(parts[1])};
    }

    void apply(std::string_view name, const std::string& value)
    {
        AnnoRecord& r = *entry_;
        if (name == "command") {
            if (r.type == kAnnoText)
                r.text = value;
            return;
        }
        const bool boxed = r.type == kAnnoCircle || r.type == kAnnoRect;
        if (name == "ep") {
            if (!boxed && r.type != kAnnoLineEx)
                return;
            // A malformed end point leaves the previous one.
            if (const auto read = readPoint(value))
                endPoint_ = *read;
            // The size is signed: first corner (30, 40) and end point (10, 60) give x 30, y 40,
            // width -20, height 20.
            if (boxed)
                r.rect = {point_.x, point_.y, endPoint_.x - point_.x, endPoint_.y - point_.y};
            else
                r.endPoint = endPoint_;
            return;
        }
        if (name != "p" || r.type == kAnnoCleaner)
            return;
        const auto read = readPoint(value);
        if (!read)
            return;
        switch (r.type) {
        case kAnnoPointEx:
        case kAnnoText:
            point_ = *read;
            r.point = *read;
            break;
        case kAnnoLineEx:
            point_ = *read;
            r.startPoint = *read;
            break;
        case kAnnoFreePen:
        case kAnnoFreePenEx:
            r.points.push_back(*read);
            break;
        default:  // ellipse and rectangle: the first corner
            point_ = *read;
            break;
        }
    }

    // A stroke that arrives in steps continues the earlier stroke of its id
    // in the same text; a stroke step never merges into another kind.
    void file(AnnoRecord entry)
    {
        if (entry.type == kAnnoFreePenEx) {
            // Only the step type and the points are taken over; colour and line size stay those of
            // the first step. A "begin" with 2 points followed by an "add" with 3 leaves one
            // record with 5 points and step type 2, at the place of the "begin".
            for (AnnoRecord& earlier : finished_) {
                if (earlier.annoID == entry.annoID && earlier.type == kAnnoFreePenEx) {
                    earlier.stepType = entry.stepType;
                    earlier.points.insert(earlier.points.end(), entry.points.begin(), entry.points.end());
                    return;
                }
            }
        }
        finished_.push_back(std::move(entry));
    }

    void note(std::string_view text, std::string_view event, int line)
    {
        if (notes_)
            notes_(text, event, line);
    }

    AnnoDialect dialect_;
    // Held by reference, so the sink has to outlive the handler.
    const AnnoNoteSink& notes_;
    std::vector<AnnoRecord> finished_;
    // Set from the start of an accepted command to its end.
    std::optional<AnnoRecord> entry_;
    std::string collected_;
    bool storing_ = false;
    // Both corners are kept from one command to the next, not reset with the record.
    AnnoPoint point_;     // the last first corner or start point read
    AnnoPoint endPoint_;  // the last end point read
};

}  // namespace

AnnoParseResult readAnnotations(std::string_view document, AnnoDialect dialect, const AnnoNoteSink& notes)
{
    AnnotationHandler handler(dialect, notes);
    AnnoParseResult result;
    result.error = XmlEventReader::parse(document, handler);
    // Taken even after an error. A command still open at that moment sits in entry_, not in the
    // finished list, and is dropped.
    result.annotations = handler.take();
    return result;
}

}  // namespace hvkit::xml
