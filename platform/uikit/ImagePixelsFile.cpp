/*
 * Stores a picture's pixels in a file that can later be mapped straight into a QImage. write
 * converts to premultiplied ARGB32 and writes a 24-byte header, then the rows packed at width * 4
 * bytes, through QSaveFile so the file is replaced whole on commit. map maps the file read-only,
 * checks the header against the file's length and a pixel limit, and wraps the rows in a QImage
 * without copying; the QImage's cleanup function unmaps the file once the last copy releases the
 * pixels.
 */
#include "platform/uikit/ImagePixelsFile.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace uikit {

namespace {

// Every pixels file starts with these eight bytes; a file without them is refused.
constexpr char kMagic[8] = {'M', 'R', 'V', 'P', 'I', 'X', '1', '\n'};

struct Header {
    char magic[8];
    quint32 width;
    quint32 height;
    quint32 bytesPerLine;
    quint32 reserved;
};
// Mappings start page-aligned, so a header of a multiple of 8 bytes keeps the first row aligned,
// and rows of width * 4 bytes keep every pixel 4-byte aligned.
static_assert(sizeof(Header) == 24 && sizeof(Header) % 8 == 0, "rows stay aligned");

struct Mapping {
    void* address;
    size_t length;
};

// The cleanup function QImage calls when its buffer is released; it owns the Mapping allocated in
// map.
void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

// The file's bytes mapped read-only; {nullptr, 0} when it cannot be.
Mapping mapFile(const QString& path) {
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {nullptr, 0};
    struct stat status {};
    Mapping mapping{nullptr, 0};
    // A file shorter than the header is never mapped, so the header can always be read.
    if (fstat(descriptor, &status) == 0 && status.st_size >= qint64(sizeof(Header))) {
        const auto length = static_cast<size_t>(status.st_size);
        void* address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (address != MAP_FAILED)
            mapping = {address, length};
    }
    // The mapping stays valid after its descriptor is closed.
    close(descriptor);
    return mapping;
}

// Counts are widened to 64 bits, so two 32-bit values cannot overflow. For example, 100 x 50 needs
// bytesPerLine 400 and a length of exactly 24 + 50 * 400 = 20024 bytes; any byte more or less
// refuses the file.
bool isWhole(const Header& header, size_t length, qint64 maxPixels) {
    const qint64 width = header.width;
    const qint64 height = header.height;
    return std::memcmp(header.magic, kMagic, sizeof(kMagic)) == 0 && width > 0 && height > 0 &&
           width * height <= maxPixels && header.bytesPerLine == width * 4 &&
           qint64(length) == qint64(sizeof(Header)) + height * header.bytesPerLine;
}

}  // namespace

QString ImagePixelsFile::pathBeside(const QString& picturePath) {
    return picturePath + QStringLiteral(".pixels");
}

bool ImagePixelsFile::write(const QImage& image, const QString& path) {
    if (image.isNull())
        return false;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.width = quint32(pixels.width());
    header.height = quint32(pixels.height());
    header.bytesPerLine = quint32(pixels.width()) * 4;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(reinterpret_cast<const char*>(&header), sizeof(header));
    for (int y = 0; y < pixels.height(); ++y)
        file.write(reinterpret_cast<const char*>(pixels.constScanLine(y)), header.bytesPerLine);
    // commit puts the finished file in place of `path`; until then, or when it fails, the old file
    // stays as it was.
    return file.commit();
}

QImage ImagePixelsFile::map(const QString& path, qint64 maxPixels) {
    const Mapping mapping = mapFile(path);
    if (mapping.address == nullptr)
        return {};
    Header header{};
    std::memcpy(&header, mapping.address, sizeof(header));
    if (!isWhole(header, mapping.length, maxPixels)) {
        // A refused mapping has no QImage to release it, so it is unmapped here.
        munmap(mapping.address, mapping.length);
        return {};
    }
    // The image is built on const data, so it stays read-only; writing to it makes a copy of the
    // pixels.
    const auto* rows = static_cast<const uchar*>(mapping.address) + sizeof(Header);
    // The mapping lives as long as the image's pixels: the last copy unmaps it.
    return QImage(rows, int(header.width), int(header.height), qsizetype(header.bytesPerLine),
                  QImage::Format_ARGB32_Premultiplied, &unmap, new Mapping(mapping));
}

}  // namespace uikit
