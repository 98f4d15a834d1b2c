// Draws the program's images from resources/images.txt into a resource folder, at build time:
//   draw_images <images.txt> <output folder>
// Each line "name width height kind hue pressed glyph" gives one PNG or JPEG. Kinds: button
// (rounded, shaded), groupbutton (a button with two white figures, for making a room), panel
// (stretchable: plain centre, border, rounded corners), listbar (a list row's background, alike in
// every column), badge (a count's pill), bubble (chat bubble: white with its tail on the right for
// "chatfrom" (own messages), shaded with its tail on the left for "chatto" (the others')), icon (a
// disc with a glyph), tab (a white glyph on transparency, for the tab bar), mark (a check or an
// arrow), wave (a voice wave of 1 to 3 bars, the frames of a clip playing; frame 0, the still
// picture, has all three), key (a shaded button with a white plus for glyph +, a smiling face for
// glyph E), backdrop (a soft full-screen gradient), tool (a button of the chat's more panel: its
// light symbol, on a lighter cell when pressed; glyph K keyboard, C camera, P picture, V vibrate),
// bar (the dark strip behind those buttons), mic (a round microphone button), hud (a dark
// translucent panel with a microphone, or with a return arrow when the glyph is X, for the
// recording indicator's white text), tip (a dark translucent panel for light text), nophoto (a
// panel with a picture's outline, standing where an album has no photo yet).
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
#include <QTransform>

#include "platform/uikit/ImagePixelsFile.h"

#include <algorithm>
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

// A navigation bar's back button: a button body whose left end is an arrow point.
void drawBackButton(QPainter& p, const ImageSpec& s, QRectF r) {
    const QRectF area = r.adjusted(0.5, 0.5, -0.5, -0.5);
    const double arrow = area.height() * 0.4;
    const double radius = 4;
    QPainterPath path;
    path.moveTo(area.left(), area.center().y());
    path.lineTo(area.left() + arrow, area.top());
    path.lineTo(area.right() - radius, area.top());
    path.quadTo(area.topRight(), QPointF(area.right(), area.top() + radius));
    path.lineTo(area.right(), area.bottom() - radius);
    path.quadTo(area.bottomRight(), QPointF(area.right() - radius, area.bottom()));
    path.lineTo(area.left() + arrow, area.bottom());
    path.closeSubpath();
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, tone(s, 170));
    shade.setColorAt(1, tone(s, 100));
    p.setPen(QPen(tone(s, 70), 1));
    p.setBrush(shade);
    p.drawPath(path);
}

// Two people side by side, the one in front a little larger, in `colour`, inside `r`.
void drawPeople(QPainter& p, QRectF r, QColor colour) {
    const double h = r.height();
    auto figure = [&](double centreX, double scale) {
        const double head = h * 0.32 * scale;
        const double top = r.bottom() - h * scale;
        p.drawEllipse(QRectF(centreX - head / 2, top, head, head));
        const double shoulders = h * 0.62 * scale;
        QPainterPath body;
        body.moveTo(centreX - shoulders / 2, r.bottom());
        body.arcTo(QRectF(centreX - shoulders / 2, top + head * 1.1, shoulders, shoulders), 180,
                   -180);
        body.closeSubpath();
        p.drawPath(body);
    };
    p.setPen(Qt::NoPen);
    p.setBrush(colour.darker(115));
    figure(r.center().x() + h * 0.22, 0.85);
    p.setBrush(colour);
    figure(r.center().x() - h * 0.12, 1.0);
}

void drawGroupButton(QPainter& p, const ImageSpec& s, QRectF r) {
    drawButton(p, s, r);
    const double side = r.height() * 0.62;
    drawPeople(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side),
               Qt::white);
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

// A tab's picture of what it holds, in white outlines: a speech bubble (C, conversations), a
// clock (H, call history), a person (A, contacts), a handset (M, calls), three dots (…, more) and
// a gear (S, settings); any other glyph in a rounded box.
void drawTab(QPainter& p, const ImageSpec& s, QRectF r) {
    const double w = r.width();
    const double h = r.height();
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (s.glyph == "C") {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(w * 0.1, h * 0.15, w * 0.8, h * 0.55), w * 0.18, w * 0.18);
        QPainterPath tail;
        tail.moveTo(w * 0.3, h * 0.66);
        tail.lineTo(w * 0.22, h * 0.88);
        tail.lineTo(w * 0.48, h * 0.69);
        p.drawPath(bubble.united(tail));
        p.setBrush(Qt::white);
        for (double x : {0.33, 0.5, 0.67})
            p.drawEllipse(QPointF(w * x, h * 0.43), w * 0.04, w * 0.04);
    } else if (s.glyph == "H") {
        p.drawEllipse(QPointF(w / 2, h / 2), w * 0.38, h * 0.38);
        p.drawPolyline(QList<QPointF>{{w / 2, h * 0.25}, {w / 2, h / 2}, {w * 0.68, h * 0.62}});
    } else if (s.glyph == "A") {
        p.drawEllipse(QPointF(w / 2, h * 0.33), w * 0.16, h * 0.17);
        QPainterPath body;
        body.moveTo(w * 0.15, h * 0.88);
        body.cubicTo(w * 0.18, h * 0.55, w * 0.82, h * 0.55, w * 0.85, h * 0.88);
        body.closeSubpath();
        p.drawPath(body);
    } else if (s.glyph == "M") {
        QPainterPath handset;
        handset.moveTo(w * 0.22, h * 0.12);
        handset.lineTo(w * 0.38, h * 0.12);
        handset.lineTo(w * 0.44, h * 0.32);
        handset.lineTo(w * 0.34, h * 0.4);
        handset.cubicTo(w * 0.4, h * 0.55, w * 0.48, h * 0.63, w * 0.6, h * 0.68);
        handset.lineTo(w * 0.68, h * 0.57);
        handset.lineTo(w * 0.88, h * 0.63);
        handset.lineTo(w * 0.88, h * 0.8);
        handset.cubicTo(w * 0.5, h * 0.92, w * 0.1, h * 0.5, w * 0.22, h * 0.12);
        p.drawPath(handset);
    } else if (s.glyph == "\u2026") {
        p.setBrush(Qt::white);
        for (double x : {0.22, 0.5, 0.78})
            p.drawEllipse(QPointF(w * x, h / 2), w * 0.08, w * 0.08);
    } else if (s.glyph == "S") {
        QPainterPath gear;
        const QPointF c(w / 2, h / 2);
        for (int tooth = 0; tooth < 8; ++tooth) {
            QPainterPath t;
            t.addRect(QRectF(-w * 0.07, -h * 0.42, w * 0.14, h * 0.2));
            gear.addPath(QTransform().translate(c.x(), c.y()).rotate(tooth * 45).map(t));
        }
        QPainterPath ring;
        ring.addEllipse(c, w * 0.28, h * 0.28);
        p.drawPath(gear.united(ring));
        p.drawEllipse(c, w * 0.1, h * 0.1);
    } else {
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 6, 6);
        drawGlyph(p, s.glyph, r, Qt::white);
    }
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
    } else if (s.name.contains("rrow")) {
        bool left = s.name.contains("previous");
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
    if (bars == 0) {  // the still picture of a clip not playing: every wave
        bars = 3;
    }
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

void drawKey(QPainter& p, const ImageSpec& s, QRectF r) {
    drawButton(p, s, r);
    QPointF c = r.center();
    double size = std::min(r.width(), r.height()) * 0.3;
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (s.glyph == "+") {
        p.drawLine(QPointF(c.x() - size, c.y()), QPointF(c.x() + size, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - size), QPointF(c.x(), c.y() + size));
        return;
    }
    p.drawEllipse(c, size * 1.2, size * 1.2);
    p.drawArc(QRectF(c.x() - size * 0.6, c.y() - size * 0.5, size * 1.2, size * 1.1), 200 * 16,
              140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(c.x() - size * 0.42, c.y() - size * 0.3), 1.6, 1.6);
    p.drawEllipse(QPointF(c.x() + size * 0.42, c.y() - size * 0.3), 1.6, 1.6);
}

// The symbol of a more-panel button, in `colour`, centred in `r`.
void drawToolSymbol(QPainter& p, const QString& glyph, QRectF r, QColor colour) {
    QPointF c = r.center();
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (glyph == "K") {  // a keyboard
        QRectF body(c.x() - 14, c.y() - 9, 28, 18);
        p.drawRoundedRect(body, 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int row = 0; row < 2; ++row) {
            for (int key = 0; key < 5; ++key) {
                p.drawRect(
                    QRectF(body.left() + 4 + key * 4.4, body.top() + 3.5 + row * 4.5, 2.6, 2.6));
            }
        }
        p.drawRect(QRectF(body.left() + 8, body.bottom() - 5, 12, 2.4));
    } else if (glyph == "C") {  // a camera
        QRectF body(c.x() - 14, c.y() - 7, 28, 19);
        p.drawRoundedRect(body, 3, 3);
        p.drawRect(QRectF(c.x() - 5, body.top() - 4, 10, 4));
        p.drawEllipse(QPointF(c.x(), body.center().y()), 5.5, 5.5);
    } else if (glyph == "P") {  // a picture: a frame with a hill and a sun
        QRectF frame(c.x() - 14, c.y() - 10, 28, 20);
        p.drawRoundedRect(frame, 2, 2);
        p.drawPolyline(QList<QPointF>{{frame.left() + 2, frame.bottom() - 2},
                                      {frame.left() + 10, frame.top() + 8},
                                      {frame.left() + 16, frame.bottom() - 6},
                                      {frame.left() + 20, frame.top() + 11},
                                      {frame.right() - 2, frame.bottom() - 2}});
        p.drawEllipse(QPointF(frame.right() - 7, frame.top() + 6), 2.5, 2.5);
    } else {  // a phone shaking
        QRectF phone(c.x() - 6, c.y() - 11, 12, 22);
        p.drawRoundedRect(phone, 2.5, 2.5);
        for (int side : {-1, 1}) {
            for (int wave = 1; wave <= 2; ++wave) {
                double x = c.x() + side * (6 + 4 * wave);
                p.drawLine(QPointF(x, c.y() - 3 - wave * 2), QPointF(x, c.y() + 3 + wave * 2));
            }
        }
    }
}

void drawTool(QPainter& p, const ImageSpec& s, QRectF r) {
    if (s.pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 6, 6);
    }
    drawToolSymbol(p, s.glyph, r, s.pressed ? QColor(Qt::white) : QColor(225, 232, 240));
}

// The dark strip under the more panel's buttons (light symbols, the recording time in green).
void drawBar(QPainter& p, const ImageSpec& s, QRectF r) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, QColor::fromHsl(s.hue, 30, 68));
    shade.setColorAt(1, QColor::fromHsl(s.hue, 30, 50));
    p.fillRect(r, shade);
    p.setPen(QColor::fromHsl(s.hue, 30, 35));
    p.drawLine(QPointF(0, r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
}

// A microphone standing on its foot, in `colour`, inside `r`.
void drawMicrophone(QPainter& p, QRectF r, QColor colour) {
    double w = r.width();
    double h = r.height();
    QRectF capsule(r.left() + w * 0.36, r.top() + h * 0.1, w * 0.28, h * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    p.setPen(QPen(colour, std::max(1.5, w * 0.06), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QRectF cradle(r.left() + w * 0.26, r.top() + h * 0.3, w * 0.48, h * 0.45);
    p.drawArc(cradle, 180 * 16, 180 * 16);
    p.drawLine(QPointF(r.center().x(), cradle.bottom()),
               QPointF(r.center().x(), r.top() + h * 0.88));
    p.drawLine(QPointF(r.left() + w * 0.35, r.top() + h * 0.88),
               QPointF(r.left() + w * 0.65, r.top() + h * 0.88));
}

void drawMic(QPainter& p, const ImageSpec& s, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(tone(s, 110));
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    drawMicrophone(
        p, r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2),
        Qt::white);
}

void drawHud(QPainter& p, const ImageSpec& s, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(r, 10, 10);
    // The symbol under the two text rows at the top.
    QRectF symbol(r.center().x() - 32, 46, 64, 64);
    if (s.glyph == "X") {  // slide back to keep recording: a return arrow, in red
        QColor red(235, 90, 80);
        p.setPen(QPen(red, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath arrow;
        arrow.moveTo(symbol.left() + 14, symbol.top() + 22);
        arrow.lineTo(symbol.right() - 22, symbol.top() + 22);
        arrow.arcTo(QRectF(symbol.right() - 36, symbol.top() + 22, 28, 28), 90, -180);
        arrow.lineTo(symbol.left() + 18, symbol.top() + 50);
        p.drawPath(arrow);
        p.drawPolyline(QList<QPointF>{{symbol.left() + 24, symbol.top() + 12},
                                      {symbol.left() + 14, symbol.top() + 22},
                                      {symbol.left() + 24, symbol.top() + 32}});
    } else {
        drawMicrophone(p, symbol, Qt::white);
    }
}

void drawBackdrop(QPainter& p, const ImageSpec& s, QRectF r) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    // The call screens, the profile headers and the More tab's profile band carry light text.
    bool dark = s.name.startsWith("mircall") || s.name.startsWith("userinfo_bg") ||
                s.name.startsWith("userinfo_p_bg");
    shade.setColorAt(0, dark ? QColor(40, 60, 80) : QColor(236, 240, 244));
    shade.setColorAt(1, dark ? QColor(15, 25, 35) : QColor(214, 221, 228));
    p.fillRect(r, shade);
}

void drawTip(QPainter& p, const ImageSpec&, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 130));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void drawNoPhoto(QPainter& p, const ImageSpec& s, QRectF r) {
    drawPanel(p, s, r);
    drawToolSymbol(p, "P", r, tone(s, 150));
}

QImage draw(const ImageSpec& s) {
    QImage image(s.width, s.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF rect(0, 0, s.width, s.height);
    if (s.kind == "button") {
        drawButton(painter, s, rect);
    } else if (s.kind == "backbutton") {
        drawBackButton(painter, s, rect);
    } else if (s.kind == "groupbutton") {
        drawGroupButton(painter, s, rect);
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
    } else if (s.kind == "key") {
        drawKey(painter, s, rect);
    } else if (s.kind == "bar") {
        drawBar(painter, s, rect);
    } else if (s.kind == "tool") {
        drawTool(painter, s, rect);
    } else if (s.kind == "mic") {
        drawMic(painter, s, rect);
    } else if (s.kind == "hud") {
        drawHud(painter, s, rect);
    } else if (s.kind == "tip") {
        drawTip(painter, s, rect);
    } else if (s.kind == "nophoto") {
        drawNoPhoto(painter, s, rect);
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
        if (fields.isEmpty() || fields[0] == "#") {  // "#@2x.png" is the dial pad's key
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
        if (jpeg)
            image = image.convertToFormat(QImage::Format_RGB32);
        const QString path = output.filePath(spec.name);
        // The pixels as decoding the file gives them (a JPEG's with its losses).
        if (!image.save(path, nullptr, jpeg ? 90 : -1) ||
            !uikit::ImagePixelsFile::write(QImage(path),
                                           uikit::ImagePixelsFile::pathBeside(path))) {
            std::fprintf(stderr, "draw_images: cannot write %s\n", qPrintable(spec.name));
            return 1;
        }
    }
    return 0;
}
