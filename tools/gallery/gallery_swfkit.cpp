// Document pages drawn by the Halvic SWF kit on its offscreen surface: an
// image page, a page of shapes and text, and a page under clip masks.
#include "tools/gallery/gallery_swfpages.h"

#include "glsurface.h"
#include "swf_writer.h"
#include "swfkit.h"

#include "os/ui/Color.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <GLES/gl.h>

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <functional>

namespace swfgallery {

// Takes pixels and stores twips, so x = 40 becomes tx = 800. The matrix is marked present even at
// (0, 0). The name is what later mask calls use to find the clip, so a placement without one
// cannot be addressed that way.
swfw::Place placeAt(unsigned id, unsigned depth, int x, int y, const std::string& name)
{
    swfw::Place p;
    p.characterId = static_cast<int>(id);
    p.depth = depth;
    p.hasMatrix = true;
    p.matrix.tx = x * kTwips;
    p.matrix.ty = y * kTwips;
    p.name = name;
    return p;
}

swfw::Shape pixelRect(int x0, int y0, int x1, int y1, const swfw::Fill& fill)
{
    return swfw::RectShape(x0 * kTwips, y0 * kTwips, x1 * kTwips, y1 * kTwips, fill);
}

// Takes the tags by value because it appends to them. Callers pass definitions and placements
// only; a ShowFrame or End of their own would come before the ones added here.
Bytes page(std::vector<Bytes> tags, int width, int height)
{
    tags.push_back(swfw::ShowFrame());
    tags.push_back(swfw::End());
    swfw::MovieOptions options;
    options.width = width;
    options.height = height;
    return swfw::Movie(tags, options);
}

Bytes jpegOf(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    // The buffer writes straight into data, which is then copied into the writer's byte type.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 92);
    return Bytes(data.begin(), data.end());
}

QImage sampleSlide(int width, int height)
{
    QImage slide(width, height, QImage::Format_RGB32);
    QPainter painter(&slide);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(230, 240, 255));
    painter.fillRect(slide.rect(), sky);
    painter.setBrush(QColor(255, 214, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.75, height * 0.3), height * 0.12, height * 0.12);
    painter.setBrush(QColor(70, 140, 80));
    // The hill is an ellipse centred below the lower edge, so only its top shows. At a height of
    // 300 the centre is at 330 and the vertical radius 135, which puts the crest at 195.
    painter.drawEllipse(QPointF(width * 0.3, height * 1.1), width * 0.6, height * 0.45);
    painter.end();
    return slide;
}

// Sets up the kit, draws one frame and tears everything down again, so each page starts with an
// empty library. The handler is installed before the definition is made and deleted only after the
// library is cleared. A failure does not stop the gallery: the entry becomes a canvas with the
// error text.
gallery::Built render(const Bytes& bytes, int width, int height, const std::function<void(CSwfMovie&)>& setup,
    const FrameSteps& steps)
{
    CSwfRenderHandler* handler = SwfCreateRenderHandler();
    SwfSetRenderHandler(handler);
    std::string error;
    auto surface = CSwfGlSurface::Create(width, height, &error);
    // Without a surface no definition is attempted, and the message from Create is kept for the
    // label below.
    CSwfMovieDef* def = surface ? SwfCreateMovieDefinition(bytes.data(), bytes.size()) : nullptr;
    QImage picture;
    if (def) {
        CSwfMovie* movie = CSwfMovie::Create(def);
        // Brings the first frame's objects onto the stage, so that setup can look up clips by
        // name.
        movie->Advance(0);
        if (setup)
            setup(*movie);
        {
            // The surface stays current for the whole block. The movie is released inside it,
            // before the scope ends.
            CSwfGlSurface::Scope draw(*surface);
            glClearColor(0.9f, 0.9f, 0.9f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            movie->SetDisplayViewport(0, 0, width, height);
            movie->BeginFrame();
            if (steps.beforeDisplay)
                steps.beforeDisplay(*movie);
            movie->Display();
            if (steps.afterDisplay)
                steps.afterDisplay(*movie);
            movie->EndFrame();
            movie->DropRef();
        }
        def->DropRef();
        const auto pixels = surface->ReadPixels();
        // QImage only wraps the buffer it is given, and pixels dies at the end of this block, so
        // copy() makes the picture own its data. A row is width * 4 bytes, four for each RGBA
        // pixel.
        picture = QImage(pixels.data(), width, height, width * 4, QImage::Format_RGBA8888).copy();
    } else if (error.empty()) {
        error = "the kit refused the page";
    }
    SwfClearLibrary();
    SwfDeleteRenderHandler(handler);
    if (picture.isNull()) {
        auto* view = gallery::canvas(width, height);
        auto* label = new os::Label(os::Rect(10, 10, width - 20, 40));
        label->setText(QString::fromStdString(error));
        view->addSubview(label);
        return gallery::of(view);
    }
    return gallery::of(new os::ImageView(os::Image(picture)));
}

} // namespace swfgallery

namespace {

using namespace swfgallery;
using swfw::Color;

// A circle of four curves around (cx, cy), in pixels.
swfw::Shape circle(int cx, int cy, int r, Color colour)
{
    swfw::Shape shape;
    shape.xMin = (cx - r) * kTwips;
    shape.xMax = (cx + r) * kTwips;
    shape.yMin = (cy - r) * kTwips;
    shape.yMax = (cy + r) * kTwips;
    shape.fills.push_back(swfw::Solid(colour));
    shape.lines.push_back({2 * kTwips, {43, 51, 59, 255}});
    swfw::Path path;
    // Fill and line numbers count from 1 in SWF, with 0 meaning none, so both point at the single
    // entries added above.
    path.fill1 = 1;
    path.line = 1;
    const int x = cx * kTwips, y = cy * kTwips, d = r * kTwips;
    // 0.4142 is the tangent of 22.5 degrees. It puts each control point where the tangents at both
    // ends of a 45 degree piece meet. For r = 40, d is 800 and k is 331.
    const int k = static_cast<int>(d * 0.4142);  // four quadratic arcs need two each for a round look
    path.startX = x + d;
    path.startY = y;
    // Eight pieces run once around and end at the starting point, which closes the outline. The
    // factor 7071 / 10000 is the cosine of 45 degrees; the multiplication comes first, so integer
    // division loses less than one twip: 800 gives 565.
    path.segments = {{true, x + d, y + k, x + d * 7071 / 10000, y + d * 7071 / 10000},
        {true, x + k, y + d, x, y + d}, {true, x - k, y + d, x - d * 7071 / 10000, y + d * 7071 / 10000},
        {true, x - d, y + k, x - d, y}, {true, x - d, y - k, x - d * 7071 / 10000, y - d * 7071 / 10000},
        {true, x - k, y - d, x, y - d}, {true, x + k, y - d, x + d * 7071 / 10000, y - d * 7071 / 10000},
        {true, x + d, y - k, x + d, y}};
    shape.paths.push_back(path);
    return shape;
}

// A two-colour gradient whose square spans `size` pixels around (cx, cy).
swfw::Fill gradient(swfw::Fill::Kind kind, Color from, Color to, int size, int cx, int cy)
{
    swfw::Fill fill;
    fill.kind = kind;
    fill.stops = {{0, from}, {255, to}};
    // SWF defines gradients on a square 32768 twips wide around the origin. Scaling by the wanted
    // width over 32768 fits it, so 400 pixels give 8000 / 32768, about 0.244, and the translation
    // then moves the centre to (cx, cy).
    fill.matrix.a = fill.matrix.d = static_cast<double>(size) * kTwips / 32768.0;
    fill.matrix.tx = cx * kTwips;
    fill.matrix.ty = cy * kTwips;
    return fill;
}

const bool imagePage = gallery::add(QStringLiteral("swfkit/image-page"), [] {
    // The image page's template with the slide as its replacement picture.
    swfw::Fill fill;
    fill.kind = swfw::Fill::Kind::Bitmap;
    fill.bitmapId = 1;
    fill.matrix.a = fill.matrix.d = kTwips;
    swfw::MovieOptions options;
    options.kind = swfw::MovieOptions::Kind::Compressed;
    options.frameRate = 0.25;
    // Integer division makes the page 13 by 10 pixels: 256 / 20 is 12 and 192 / 20 is 9, each plus
    // one so the shape is not cut off.
    options.width = 256 / kTwips + 1;
    options.height = 192 / kTwips + 1;
    const QImage placeholder = sampleSlide(16, 12);
    const Bytes movie = swfw::Movie({swfw::SetBackgroundColor({255, 255, 255, 255}),
        swfw::DefineBitsJpeg2(1, jpegOf(placeholder)), swfw::DefineShape(2, swfw::RectShape(0, 0, 256, 192, fill)),
        swfw::PlaceObject2(placeAt(2, 1)), swfw::ShowFrame(), swfw::End()}, options);
    const Bytes slide = jpegOf(sampleSlide(400, 300));
    // The replacement has to be set before render loads the movie. It is cleared afterwards so
    // that later pages keep their own pictures, and slide stays alive until then.
    SwfSetReplacementPicture(slide.data(), slide.size());
    // 400 x 300 picture pixels make a 160 x 120 pixel frame, drawn here at 400 x 300.
    gallery::Built built = render(movie, 400, 300);
    SwfClearReplacementPicture();
    return built;
});

const bool shapesAndText = gallery::add(QStringLiteral("swfkit/shape-and-text"), [] {
    const swfw::Fill band = gradient(swfw::Fill::Kind::Linear, {255, 114, 0, 255}, {255, 200, 120, 255}, 400, 200, 30);
    const swfw::Fill glow = gradient(swfw::Fill::Kind::Radial, {255, 255, 255, 255}, {90, 150, 230, 255}, 120, 320, 200);
    // Block letters on a 1024 EM square: "T", "O" (a square ring) and "P".
    const swfw::Glyph letterT{{{{0, -800}, {600, -800}, {600, -680}, {360, -680}, {360, 0}, {240, 0}, {240, -680}, {0, -680}}}};
    // The inner contour runs the opposite way to the outer one, which leaves a hole. Glyph y is
    // negative above the baseline, so the letters stand on y = 0.
    const swfw::Glyph letterO{{{{0, -800}, {560, -800}, {560, 0}, {0, 0}}, {{120, -680}, {120, -120}, {440, -120}, {440, -680}}}};
    const swfw::Glyph letterP{{{{0, -800}, {520, -800}, {520, -360}, {120, -360}, {120, 0}, {0, 0}},
        {{120, -680}, {120, -480}, {400, -480}, {400, -680}}}};
    swfw::TextRun title;
    title.fontId = 5;
    title.color = {255, 255, 255, 255};
    title.x = 20 * kTwips;
    title.y = 48 * kTwips;
    title.height = 36 * kTwips;
    // Each pair is a glyph index and an advance. The indices follow the order given to DefineFont,
    // T, O, P, so this run reads "TOP". At 36 pixels a T is 600 / 1024 * 36, about 21 pixels wide,
    // and the advance of 26 leaves a gap.
    title.glyphs = {{0, 26 * kTwips}, {1, 26 * kTwips}, {2, 26 * kTwips}};
    // Copies the title to keep its font and left edge; colour, baseline, size and glyphs are then
    // replaced.
    swfw::TextRun caption = title;
    caption.color = {43, 51, 59, 255};
    caption.y = 280 * kTwips;
    caption.height = 16 * kTwips;
    caption.glyphs = {{2, 12 * kTwips}, {1, 12 * kTwips}, {0, 12 * kTwips}, {2, 12 * kTwips}};
    swfw::Shape curve;
    curve.xMax = 200 * kTwips;
    curve.yMax = 120 * kTwips;
    curve.lines.push_back({3 * kTwips, {0, 150, 136, 255}});
    swfw::Path wave;
    wave.line = 1;
    wave.startX = 20 * kTwips;
    wave.startY = 200 * kTwips;
    wave.segments = {{true, 70 * kTwips, 120 * kTwips, 120 * kTwips, 200 * kTwips},
        {true, 170 * kTwips, 280 * kTwips, 220 * kTwips, 200 * kTwips}};
    curve.paths.push_back(wave);
    swfw::Place faded = placeAt(4, 4, 150, 0);
    faded.hasCxform = true;
    // SWF colour transforms count 256 as one, so 128 halves the opacity of this second circle.
    faded.cxform.aMul = 128;
    // Depth decides what covers what, not the order of the tags: the faded circle at depth 4 lies
    // below the full one at depth 5 although it is placed later. Text sits on top at depth 6.
    const Bytes movie = page({swfw::SetBackgroundColor({255, 255, 255, 255}),
        swfw::DefineShape(1, pixelRect(0, 0, 400, 60, band)), swfw::DefineShape(2, pixelRect(240, 120, 400, 280, glow)),
        swfw::DefineShape(3, curve), swfw::DefineShape(4, circle(60, 150, 40, {255, 114, 0, 255})),
        swfw::DefineFont(5, {letterT, letterO, letterP}), swfw::DefineText(6, 0, 8000, 0, 6000, {title, caption}),
        swfw::PlaceObject2(placeAt(1, 1)), swfw::PlaceObject2(placeAt(2, 2)), swfw::PlaceObject2(placeAt(3, 3)),
        swfw::PlaceObject2(placeAt(4, 5)), swfw::PlaceObject2(faded), swfw::PlaceObject2(placeAt(6, 6))}, 400, 300);
    return render(movie, 400, 300);
});

const bool maskPage = gallery::add(QStringLiteral("swfkit/mask-page"), [] {
    const Bytes slide = jpegOf(sampleSlide(360, 120));
    swfw::Fill picture;
    picture.kind = swfw::Fill::Kind::Bitmap;
    picture.bitmapId = 1;
    picture.matrix.a = picture.matrix.d = kTwips;
    swfw::Place clip = placeAt(3, 3, 20, 160);
    // Makes the circle a mask for depth 4 alone. The orange rectangle there shows only inside it,
    // while the picture at depth 1 is left untouched.
    clip.clipDepth = 4;
    const Bytes movie = page({swfw::SetBackgroundColor({255, 255, 255, 255}), swfw::DefineBitsJpeg2(1, slide),
        swfw::DefineShape(2, pixelRect(0, 0, 360, 120, picture)), swfw::DefineShape(3, circle(60, 60, 60, {0, 0, 0, 255})),
        swfw::DefineShape(4, pixelRect(0, 0, 360, 120, swfw::Solid({255, 114, 0, 255}))),
        swfw::PlaceObject2(placeAt(2, 1, 20, 20, "blinds")), swfw::PlaceObject2(clip),
        swfw::PlaceObject2(placeAt(4, 4, 20, 160))}, 400, 300);
    return render(movie, 400, 300, [](CSwfMovie& movie) {
        // Horizontal blinds half open over the picture clip.
        float region[4];
        // The name must match the one given to the picture's placement. If the clip is not found,
        // the page is drawn without blinds.
        if (!movie.GetClipRegion("blinds", region))
            return;
        const float left = region[0], top = region[1], right = region[2], height = region[3] - region[1];
        movie.ClearClipMask("blinds");
        for (int i = 0; i < 10; ++i) {
            // Each of the ten bands shows its upper half. In a region 120 high a band is 12 high
            // and its strip 6, so the second strip runs from top + 12 to top + 18.
            const float y0 = top + static_cast<float>(i) * height / 10, y1 = y0 + 0.5f * height / 10;
            // Four corners as x, y pairs, both upper ones first and then both lower ones, eight
            // numbers in all. Strips add up, which is why the old mask is cleared before the loop
            // and not inside it.
            const float strip[8] = {left, y0, right, y0, left, y1, right, y1};
            movie.AddClipMask("blinds", strip, 8);
        }
    });
});

}  // namespace
