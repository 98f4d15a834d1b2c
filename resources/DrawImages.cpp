// Draws the program's images from resources/images.txt into a resource folder, at build time:
//   draw_images <images.txt> <output folder>
// Each line "name width height kind hue pressed glyph" gives one PNG or JPEG. Kinds: button
// (rounded, shaded), panel (stretchable: plain centre, border, rounded corners), listbar (a
// list row's background, alike in every column), badge (a count's pill), bubble (chat
// bubble: white with its tail on the right for "chatfrom" (own messages), shaded with its tail
// on the left for "chatto" (the others')), icon (a disc with a glyph), tab (a
// white glyph on transparency, for the tab bar), mark (a check or an arrow), wave (a voice wave
// of 0 to 3 bars), backdrop (a soft full-screen gradient).
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>

namespace {

struct ImageSpec {
    QString name;
    int width = 0;
    int height = 0;
    QString kind;
    int hue = 0;  // -1: grey
    bool pressed = false;
    QString glyph;
};

QColor tone(const ImageSpec& spec, int lightness) {
    if (spec.pressed) {
        lightness = lightness * 4 / 5;
    }
    return spec.hue < 0 ? QColor::fromHsl(0, 0, lightness)
                        : QColor::fromHsl(spec.hue, 150, lightness);
}

void drawButton(QPainter& p, const ImageSpec& s, QRectF r) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, tone(s, 170));
    shade.setColorAt(1, tone(s, 100));
    p.setPen(QPen(tone(s, 70), 1));
    p.setBrush(shade);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void drawPanel(QPainter& p, const ImageSpec& s, QRectF r) {
    p.setPen(QPen(tone(s, 150), 1));
    p.setBrush(s.hue < 0 ? QColor(245, 245, 245) : QColor::fromHsl(s.hue, 60, 235));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// A list row's bar: the same in every column, so it stretches sideways without seams, with a
// soft light gradient and a separator line at the bottom.
void drawListBar(QPainter& p, const ImageSpec& s, QRectF r) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, QColor::fromHsl(s.hue, 60, 250));
    shade.setColorAt(1, QColor::fromHsl(s.hue, 60, 236));
    p.fillRect(r, shade);
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), QColor::fromHsl(s.hue, 40, 205));
}

// A count badge: a saturated pill with a white rim, for white text.
void drawBadge(QPainter& p, const ImageSpec& s, QRectF r) {
    const double radius = r.height() / 2 - 0.5;
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor::fromHsl(s.hue, 210, 105));
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

void drawBubble(QPainter& p, const ImageSpec& s, QRectF r) {
    // The tail points at the avatar: own messages sit on the right, the others' on the left.
    bool own = s.name.startsWith("chatfrom");
    QRectF body = own ? r.adjusted(0, 0, -6, 0) : r.adjusted(6, 0, 0, 0);
    QPainterPath path;
    path.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QPainterPath tail;
    double x = own ? body.right() - 1 : body.left() + 1;
    double tip = own ? r.right() : r.left();
    tail.moveTo(x, 10);
    tail.lineTo(tip, 14);
    tail.lineTo(x, 18);
    path = path.united(tail);
    p.setPen(QPen(own ? QColor(190, 190, 190) : tone(s, 120), 1));
    p.setBrush(own ? (s.pressed ? QColor(225, 225, 225) : Qt::white) : tone(s, 200));
    p.drawPath(path);
}

void drawGlyph(QPainter& p, const QString& glyph, QRectF r, QColor colour) {
    QFont font("DejaVu Sans");
    font.setPixelSize(static_cast<int>(r.height() * 0.55));
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, glyph == "-" ? QString() : glyph);
}

void drawIcon(QPainter& p, const ImageSpec& s, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(tone(s, 120));
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    drawGlyph(p, s.glyph, r, Qt::white);
}

void drawTab(QPainter& p, const ImageSpec& s, QRectF r) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 6, 6);
    drawGlyph(p, s.glyph, r, Qt::white);
}

void drawMark(QPainter& p, const ImageSpec& s, QRectF r) {
    p.setPen(QPen(tone(s, 90), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    double w = r.width();
    double h = r.height();
    if (s.name.startsWith("blueArrow")) {  // the pull-to-refresh arrow, pointing down
        p.setPen(QPen(tone(s, 150), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(w / 2, h * 0.08), QPointF(w / 2, h * 0.9));
        p.drawPolyline(
            QList<QPointF>{{w * 0.18, h * 0.65}, {w / 2, h * 0.9}, {w * 0.82, h * 0.65}});
    } else if (s.name.contains("rrow") || s.name == "back.png") {
        bool left = s.name == "back.png";
        QPointF a(left ? w * 0.65 : w * 0.35, h * 0.2);
        QPointF b(left ? w * 0.3 : w * 0.7, h * 0.5);
        QPointF c(left ? w * 0.65 : w * 0.35, h * 0.8);
        p.drawPolyline(QList<QPointF>{a, b, c});
    } else if (s.name.startsWith("Unselected") || s.name.startsWith("sonundeffect") ||
               s.name.startsWith("check_normal")) {
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
    } else {
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        p.drawPolyline(
            QList<QPointF>{{w * 0.28, h * 0.52}, {w * 0.45, h * 0.7}, {w * 0.74, h * 0.32}});
    }
}

void drawWave(QPainter& p, const ImageSpec& s, QRectF r) {
    int bars = s.name.contains("loading") ? 1 : s.name.at(s.name.lastIndexOf('_') + 1).digitValue();
    bool others = s.name.startsWith("voicechatto");
    p.setPen(QPen(others ? Qt::white : tone(s, 90), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The waves open away from the bubble's tail: leftwards in own bubbles, rightwards in the
    // others'.
    QPointF centre(others ? r.left() + 3 : r.right() - 3, r.center().y());
    for (int i = 1; i <= bars; ++i) {
        double radius = 4.5 * i;
        QRectF arc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        p.drawArc(arc, others ? -45 * 16 : 135 * 16, 90 * 16);
    }
    p.setBrush(others ? Qt::white : tone(s, 90));
    p.drawEllipse(centre, 1.5, 1.5);
}

void drawBackdrop(QPainter& p, const ImageSpec& s, QRectF r) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    bool dark = s.name.startsWith("mircall");
    shade.setColorAt(0, dark ? QColor(40, 60, 80) : QColor(236, 240, 244));
    shade.setColorAt(1, dark ? QColor(15, 25, 35) : QColor(214, 221, 228));
    p.fillRect(r, shade);
}

QImage draw(const ImageSpec& s) {
    QImage image(s.width, s.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF rect(0, 0, s.width, s.height);
    if (s.kind == "button") {
        drawButton(painter, s, rect);
    } else if (s.kind == "panel") {
        drawPanel(painter, s, rect);
    } else if (s.kind == "listbar") {
        drawListBar(painter, s, rect);
    } else if (s.kind == "badge") {
        drawBadge(painter, s, rect);
    } else if (s.kind == "bubble") {
        drawBubble(painter, s, rect);
    } else if (s.kind == "tab") {
        drawTab(painter, s, rect);
    } else if (s.kind == "mark") {
        drawMark(painter, s, rect);
    } else if (s.kind == "wave") {
        drawWave(painter, s, rect);
    } else if (s.kind == "backdrop") {
        drawBackdrop(painter, s, rect);
    } else {
        drawIcon(painter, s, rect);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_images <images.txt> <output folder>\n");
        return 2;
    }
    QFile table(QString::fromLocal8Bit(argv[1]));
    QDir output(QString::fromLocal8Bit(argv[2]));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text) || !output.mkpath(".")) {
        std::fprintf(stderr, "draw_images: cannot read %s or make %s\n", argv[1], argv[2]);
        return 1;
    }
    QTextStream lines(&table);
    while (!lines.atEnd()) {
        QStringList fields = lines.readLine().simplified().split(' ', Qt::SkipEmptyParts);
        if (fields.isEmpty() || fields[0].startsWith('#')) {
            continue;
        }
        if (fields.size() != 7) {
            std::fprintf(stderr, "draw_images: bad line for %s\n", qPrintable(fields[0]));
            return 1;
        }
        ImageSpec spec{fields[0],         fields[1].toInt(), fields[2].toInt(), fields[3],
                       fields[4].toInt(), fields[5] == "1",  fields[6]};
        QImage image = draw(spec);
        bool jpeg = spec.name.endsWith(".jpg");
        if (!(jpeg ? image.convertToFormat(QImage::Format_RGB32) : image)
                 .save(output.filePath(spec.name), nullptr, jpeg ? 90 : -1)) {
            std::fprintf(stderr, "draw_images: cannot write %s\n", qPrintable(spec.name));
            return 1;
        }
    }
    return 0;
}
