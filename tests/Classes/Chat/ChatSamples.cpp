/*
 * Builds sample media for chat tests inside the object's temporary folder. picture() paints a sky,
 * hill and sun into a JPEG, and clip() writes a sine tone as a WAV file. Each one turns its name
 * into a folder path through missing(), writes the file there and returns that path.
 */
#include "tests/Classes/Chat/ChatSamples.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/WavFile.h"

#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <numbers>

QString ChatSamples::picture(const QString& name, const QSize& size, const QColor& tint) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(200, 225, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 150, 70));
    // The ellipse is wider than the picture and starts at 60% of its height, so only its top arc
    // shows. For a 100×80 picture it spans x −20 to 120 and y 48 to 128.
    painter.drawEllipse(
        QRectF(-size.width() * 0.2, size.height() * 0.6, size.width() * 1.4, size.height()));
    painter.setBrush(tint);
    // Both sides come from the width, so the sun stays round.
    painter.drawEllipse(
        QRectF(size.width() * 0.7, size.height() * 0.1, size.width() * 0.2, size.width() * 0.2));
    painter.end();
    QString path = missing(name);
    image.save(path, "JPEG", 85);
    return path;
}

QString ChatSamples::clip(const QString& name, double seconds) {
    audio::AudioFormat format = audio::AudioFormat::call();
    // Each frame takes two little-endian bytes. At 8000 Hz, 0.5 s gives 4000 frames in 8000 bytes,
    // and an amplitude of 8000 keeps the 440 Hz sine inside qint16.
    auto frames = static_cast<qsizetype>(seconds * format.sampleRate);
    QByteArray samples(frames * 2, '\0');
    for (qsizetype i = 0; i < frames; ++i) {
        double wave = std::sin(2 * std::numbers::pi * 440 * double(i) / format.sampleRate);
        qToLittleEndian<qint16>(static_cast<qint16>(8000 * wave), samples.data() + 2 * i);
    }
    QString path = missing(name);
    audio::WavFile::write(path, format, samples);
    return path;
}

// Only joins the name to the folder and creates nothing.
QString ChatSamples::missing(const QString& name) const {
    return dir_.filePath(name);
}
