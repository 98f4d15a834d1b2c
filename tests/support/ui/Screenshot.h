#pragma once

#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

class QColor;
class QImage;
class QWidget;

namespace mireval::test {

// Where two pictures of one size differ: how many pixels, and the rectangle that holds them
// (none and an empty rectangle when they are the same).
struct PixelDifference {
    int count = 0;
    QRect area;
};
PixelDifference differingPixels(const QImage& a, const QImage& b);

// Whether the two pictures are the same byte for byte; when not, how many pixels differ and
// where.
testing::AssertionResult samePixels(const QImage& drawn, const QImage& expected);

// Saves what `widget` shows as screenshots/<name>.png in the build folder (made when missing)
// and returns the file's path; empty when it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);

// Saves the screenshot as saveScreenshot does and checks what it shows: the file was written,
// the picture is not one flat colour, and each of `elements` is shown, lies wholly inside
// `widget` and draws something there (its part of the picture is not one flat colour).
//
//     EXPECT_TRUE(screenshotShows(&window, "alert-two-buttons", {alert, alert->button(0)}));
testing::AssertionResult screenshotShows(QWidget* widget, const QString& name,
                                         const std::vector<const QWidget*>& elements = {});

// Checks that what `window` shows on its screen, once the event loop has turned a few times
// (its pending changes and repaints done), is what a complete repaint of it draws: repainting
// only the parts that changed left nothing stale. When not, saves both pictures as
// screenshots/<name>-screen.png and <name>-repaint.png.
testing::AssertionResult screenShowsFullRepaint(QWidget* window, const QString& name);

// The contrast ratio of two colours as the web's accessibility guidelines reckon it: 1 (the
// same) to 21 (black on white); text wants 4.5 at least.
double contrastRatio(const QColor& a, const QColor& b);

// The mean colour of the pixels of `area` in `picture`.
QColor meanColour(const QImage& picture, const QRect& area);

// The contrast between `text`, the colour a label draws its text in, and the mean colour of
// what `window` shows behind `label` (the label hidden while the window is grabbed).
double textContrast(QWidget* window, QWidget* label, const QColor& text);

}  // namespace mireval::test
