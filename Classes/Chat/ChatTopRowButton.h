#pragma once

#include <QRectF>
#include <QString>

namespace uikit {
class Button;
}

// A button of a chat screen's top row (profile, more history, edit, leave): `title` in 14
// points over the stretched picture `background`, found by its object name `name`.
uikit::Button* chatTopRowButton(const QRectF& frame, const QString& title, const char* background,
                                const QString& name);
