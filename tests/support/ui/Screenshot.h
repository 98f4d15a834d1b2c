#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <vector>

class QWidget;

namespace mireval::test {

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

}  // namespace mireval::test
