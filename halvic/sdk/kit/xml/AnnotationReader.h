#pragma once

#include "halvic/sdk/kit/xml/TextValues.h"
#include "halvic/sdk/kit/xml/XmlEventReader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvkit::xml {

// Annotation kinds, as the page models file them.
enum AnnoKind : int64_t {
    kAnnoPoint = 1,
    kAnnoFreePen = 2,
    kAnnoCleaner = 3,
    kAnnoText = 4,
    kAnnoCircle = 5,
    kAnnoRect = 6,
    kAnnoLine = 7,
    kAnnoLineEx = 8,
    kAnnoPointEx = 9,
    kAnnoFreePenEx = 10,
};

struct AnnoPoint {
    double x = 0, y = 0;
    bool operator==(const AnnoPoint&) const = default;
};

struct AnnoRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const AnnoRect&) const = default;
};

// One annotation of a page, in page units. Which fields mean something
// depends on `type`: free pens have points, a line colour and a step type;
// ellipses and rectangles a rect; lines start and end points and a line
// type; pointers a point and a point type; texts a point, a font size, a
// text colour (in `color`) and a text; erasures the removed id.
struct AnnoRecord {
    int64_t type = 0;
    int64_t annoID = 0;
    uint8_t lineSize = 0;
    std::optional<Rgba> color;
    std::vector<AnnoPoint> points;
    AnnoPoint point;
    AnnoPoint startPoint;
    AnnoPoint endPoint;
    AnnoRect rect;
    uint8_t stepType = 0;
    uint8_t lineType = 0;
    uint8_t pointType = 0;
    uint8_t fontSize = 0;
    int64_t removedAnnoID = 0;
    std::optional<std::string> text;
};

// The two producers' dialects of the annotation XML.
enum class AnnoDialect {
    Live,      // kinds 2 (stroke in steps when "flag" is present), 3-6, 8-10
    Recorded,  // kinds 1-10, with 1, 2 and 7 folded into 9, 10 and 8
};

struct AnnoParseResult {
    std::vector<AnnoRecord> annotations;  // in document order
    std::optional<XmlError> error;        // set when the parse stopped early
};

// A note the reader leaves on the way ("颜色取值错误", "解析坐标点出错"),
// with the parser event ("didStartElement", "didEndElement") and the source
// line that noticed it.
using AnnoNoteSink = std::function<void(std::string_view note, std::string_view event, int sourceLine)>;

// Reads one annotation XML text. The annotations finished before an error
// stay in the result.
AnnoParseResult readAnnotations(std::string_view document, AnnoDialect dialect, const AnnoNoteSink& notes = {});

}  // namespace hvkit::xml
