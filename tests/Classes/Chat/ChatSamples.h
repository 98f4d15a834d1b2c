#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// Pictures and voice clips made on the spot in a temporary folder, for the chat cells.
class ChatSamples {
  public:
    // A JPEG preview of `size` pixels: a sky over a hill, tinted `tint`.
    QString picture(const QString& name, const QSize& size, const QColor& tint = Qt::yellow);
    // A 16-bit 8000 Hz WAV clip of `seconds` of a tone.
    QString clip(const QString& name, double seconds);
    // A path in the folder where no file is.
    QString missing(const QString& name) const;
    QString folder() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};
