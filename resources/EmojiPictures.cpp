// Scales every PNG picture of a folder by one factor, smoothly (at least one pixel a side), and
// writes its pixels beside it as "<name>.bgra": the width and the height (32-bit little-endian),
// then the rows of premultiplied BGRA pixels, as a colour font's plain bitmaps hold them (a build
// step of scripts/make_colour_emoji_font.py):
//     emoji_pictures <folder> <factor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool writePixels(const QImage& picture, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 size[2] = {qToLittleEndian(quint32(picture.width())),
                             qToLittleEndian(quint32(picture.height()))};
    bool written = file.write(reinterpret_cast<const char*>(size), sizeof size) == sizeof size;
    // Premultiplied ARGB32 lies in memory as B, G, R, A on a little-endian machine.
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; written && y < pixels.height(); ++y) {
        const qint64 row = qint64(pixels.width()) * 4;
        written = file.write(reinterpret_cast<const char*>(pixels.constScanLine(y)), row) == row;
    }
    return written && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the pixels are written as they lie in memory");
    if (argc != 3) {
        std::fprintf(stderr, "usage: emoji_pictures <folder> <factor>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool number = false;
    const double factor = QString::fromLocal8Bit(argv[2]).toDouble(&number);
    if (!number || factor <= 0) {
        std::fprintf(stderr, "emoji_pictures: the factor must be a positive number\n");
        return 2;
    }
    int done = 0;
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QString path = folder.filePath(name);
        const QImage picture(path);
        if (picture.isNull()) {
            std::fprintf(stderr, "emoji_pictures: cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QSize size(std::max(1, int(std::lround(picture.width() * factor))),
                         std::max(1, int(std::lround(picture.height() * factor))));
        const QImage smaller = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString beside = folder.filePath(QFileInfo(name).completeBaseName() + ".bgra");
        if (!writePixels(smaller, beside)) {
            std::fprintf(stderr, "emoji_pictures: cannot write %s\n", qPrintable(beside));
            return 1;
        }
        ++done;
    }
    std::printf("%d pictures scaled by %g\n", done, factor);
    return 0;
}
