#pragma once

#include <QString>

class QWidget;

namespace mireval::test {

// Saves what `widget` shows as screenshots/<name>.png in the build folder (made when missing)
// and returns the file's path; empty when it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);

}  // namespace mireval::test
