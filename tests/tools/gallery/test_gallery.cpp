/*
 * Renders the gallery into temporary folders and inspects the PNG files that come out. One test
 * renders all entries and looks into each picture; the other checks that a filter narrows the run
 * to a single file.
 */
#include "tools/gallery/Gallery.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Some pixel differs from the first: the picture is not a blank sheet.
bool hasContent(const QImage& image) {
    // The picture must not be null; the caller asserts that first.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    // A picture of one colour still counts as content unless that colour is fully transparent.
    return qAlpha(first) != 0;
}

TEST(Gallery, RendersEveryEntryToANonEmptyPng) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto written = gallery::renderAll(folder.path());
    // One file per entry: an entry that was skipped shows here, before the pictures are looked at.
    ASSERT_EQ(written.size(), gallery::entries().size());
    for (const gallery::Rendered& file : written) {
        SCOPED_TRACE(file.name.toStdString());
        QImage image(file.path);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(hasContent(image));
    }
}

TEST(Gallery, FilterPicksEntriesByName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto written = gallery::renderAll(folder.path(), QStringLiteral("view/rounded"));
    // An ASSERT, because front() below needs an element. The file's name has a dash where the
    // filter has a slash.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written.front().path.endsWith(QStringLiteral("view-rounded-bordered.png")));
}

}  // namespace
