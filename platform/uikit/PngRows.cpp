#include "platform/uikit/PngRows.h"

#include <QIODevice>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <vector>

namespace uikit {
namespace {

// An interlaced picture's pixels arrive for every row in each pass, so its result's sums are
// all held at once: such a result is made no larger than this and enlarged after.
constexpr int kLargestInterlacedSide = 1024;

void readFromDevice(png_structp png, png_bytep out, png_size_t length) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(out), qint64(length)) != qint64(length))
        png_error(png, "the picture ends early");
}

[[noreturn]] void stopReading(png_structp png, png_const_charp) {
    std::longjmp(png_jmpbuf(png), 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The sums of opacity-weighted colour of the result's pixels, for the result rows that take
// pixels at a time (one row, or all of them for an interlaced picture).
class Reduction {
  public:
    void prepare(const QSize& from, const QSize& to, bool interlaced) {
        from_ = from;
        to_ = to;
        interlaced_ = interlaced;
        sums_.assign(size_t(to.width()) * 4 * (interlaced ? to.height() : 1), 0);
        columnOf_.resize(size_t(from.width()));
        for (int x = 0; x < from.width(); ++x)
            columnOf_[size_t(x)] = int(qint64(x) * to.width() / from.width());
        result_ = QImage(to, QImage::Format_ARGB32_Premultiplied);
        current_ = 0;
    }

    // The `count` RGBA pixels of `row` that lie in picture row `y`, at x0, x0 + step, ...
    void add(const png_byte* row, int y, int x0, int step, int count) {
        const int target = int(qint64(y) * to_.height() / from_.height());
        if (!interlaced_ && target != current_) {
            finish(current_);
            current_ = target;
        }
        uint64_t* sums = sums_.data() + (interlaced_ ? size_t(target) * to_.width() * 4 : 0);
        for (int i = 0, x = x0; i < count; ++i, x += step) {
            const png_byte* pixel = row + size_t(i) * 4;
            const uint32_t alpha = pixel[3];
            uint64_t* sum = sums + size_t(columnOf_[size_t(x)]) * 4;
            sum[0] += pixel[0] * alpha;
            sum[1] += pixel[1] * alpha;
            sum[2] += pixel[2] * alpha;
            sum[3] += alpha;
        }
    }

    QImage result() {
        if (interlaced_) {
            for (int target = 0; target < to_.height(); ++target)
                finish(target);
        } else {
            finish(current_);
        }
        return result_;
    }

  private:
    // How many of the picture's `length` lines fall on line `index` of `reduced` lines.
    static uint64_t covered(int index, int length, int reduced) {
        const auto first = [&](int at) { return (qint64(at) * length + reduced - 1) / reduced; };
        return uint64_t(first(index + 1) - first(index));
    }

    void finish(int target) {
        uint64_t* sums = sums_.data() + (interlaced_ ? size_t(target) * to_.width() * 4 : 0);
        auto* line = reinterpret_cast<QRgb*>(result_.scanLine(target));
        const uint64_t rows = covered(target, from_.height(), to_.height());
        for (int x = 0; x < to_.width(); ++x) {
            uint64_t* sum = sums + size_t(x) * 4;
            const uint64_t count =
                std::max<uint64_t>(1, rows * covered(x, from_.width(), to_.width()));
            const auto mean = [&](uint64_t value, uint64_t scale) {
                return int((value + count * scale / 2) / (count * scale));
            };
            line[x] =
                qRgba(mean(sum[0], 255), mean(sum[1], 255), mean(sum[2], 255), mean(sum[3], 1));
            std::fill(sum, sum + 4, 0);
        }
    }

    QSize from_;
    QSize to_;
    bool interlaced_ = false;
    std::vector<uint64_t> sums_;
    std::vector<int> columnOf_;
    QImage result_;
    int current_ = 0;
};

// Reads the picture into `reduction`; false when libpng stops on an error. Only plain values
// live in this frame, which an error leaves by a long jump.
bool readRows(png_structp png, png_infop info, QIODevice& device, const QSize& size,
              qint64 maxPixels, Reduction& reduction, std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &device, readFromDevice);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || qint64(width) * height > maxPixels)
        return false;
    const int colour = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4)
        return false;
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    QSize to = size.boundedTo(QSize(int(width), int(height)));
    if (interlaced)
        to = to.boundedTo(QSize(kLargestInterlacedSide, kLargestInterlacedSide));
    reduction.prepare(QSize(int(width), int(height)), to, interlaced);
    row.resize(size_t(width) * 4);
    // Without the library's interlace handling each pass comes as a small picture of its own.
    const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0)
            continue;
        const int x0 = interlaced ? int(PNG_PASS_START_COL(pass)) : 0;
        const int step = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, row.data(), nullptr);
            const png_uint_32 y =
                interlaced ? PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass)) : r;
            reduction.add(row.data(), int(y), x0, step, int(columns));
        }
    }
    return true;
}

}  // namespace

QImage PngRows::reduced(QIODevice& device, const QSize& size, qint64 maxPixels) {
    if (size.isEmpty())
        return {};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopReading, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    Reduction reduction;
    std::vector<png_byte> row;
    const bool read = readRows(png, info, device, size, maxPixels, reduction, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return read ? reduction.result() : QImage();
}

}  // namespace uikit
