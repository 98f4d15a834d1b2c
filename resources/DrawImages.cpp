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
// panel with a picture's outline, standing where an album has no photo yet), symbol (a rounded
// square of the hue with a white picture named by the glyph: see drawSymbol), disc (the same
// picture on a disc), avatar (the picture in the hue on a light square, for someone or a room
// without a picture of their own), plain (the picture alone, in white, for a coloured button),
// segment (one end of a two-part switch, filled when chosen), callmark (a call's direction, glyph I
// in, O out, M missed, at the left of a light pill that holds its duration), symbolbutton (a button
// with the white picture named by the glyph), lightbutton (a pale button for dark text), bluebar
// (a deep bar of the hue for white text), aboutpage (the backdrop with the program's picture and
// the glyph as its name), menubutton (a flat bar
// with a thin border that stretches from caps of 2), logo (the dial pad's badge: a handset and the
// program's name).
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
#include <cmath>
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

void drawButton(QPainter& p, const ImageSpec& s, QRectF r, double radius = 5) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, tone(s, 170));
    shade.setColorAt(1, tone(s, 100));
    p.setPen(QPen(tone(s, 70), 1));
    p.setBrush(shade);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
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

// A light button for dark text: a pale gradient of the hue with a darker rim; pressed, a shade
// deeper.
void drawLightButton(QPainter& p, const ImageSpec& s, QRectF r) {
    const int top = s.pressed ? 215 : 245;
    const int bottom = s.pressed ? 185 : 215;
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, QColor::fromHsl(s.hue, 90, top));
    shade.setColorAt(1, QColor::fromHsl(s.hue, 90, bottom));
    p.setPen(QPen(QColor::fromHsl(s.hue, 90, 130), 1));
    p.setBrush(shade);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

// A bar of the hue, deep enough for white text, that stretches sideways without seams.
void drawBlueBar(QPainter& p, const ImageSpec& s, QRectF r) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, QColor::fromHsl(s.hue, 120, 105));
    shade.setColorAt(1, QColor::fromHsl(s.hue, 120, 70));
    p.fillRect(r, shade);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), QColor::fromHsl(s.hue, 120, 140));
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

QPainterPath handsetPath(QRectF r);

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
        p.drawPath(handsetPath(r));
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

void drawSymbol(QPainter& p, const QString& name, QRectF r, QColor colour);

// The About page: the light backdrop with the program's picture (a speech bubble on a rounded
// square of the hue) and, under it, its name (the glyph), above where the version box sits.
void drawAboutPage(QPainter& p, const ImageSpec& s, QRectF r) {
    drawBackdrop(p, s, r);
    const double side = 84;
    const QRectF icon(r.center().x() - side / 2, 44, side, side);
    QLinearGradient shade(icon.topLeft(), icon.bottomLeft());
    shade.setColorAt(0, tone(s, 150));
    shade.setColorAt(1, tone(s, 100));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(icon, side * 0.22, side * 0.22);
    const double inset = side * 0.2;
    drawSymbol(p, "chat", icon.adjusted(inset, inset, -inset, -inset), Qt::white);
    QFont font("DejaVu Sans");
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.setPen(tone(s, 70));
    p.drawText(QRectF(r.left(), icon.bottom() + 12, r.width(), 44), Qt::AlignCenter, s.glyph);
}

// A handset lying on its side, as the call tab shows it, inside `r`.
QPainterPath handsetPath(QRectF r) {
    const double w = r.width();
    const double h = r.height();
    const double x = r.left();
    const double y = r.top();
    QPainterPath handset;
    handset.moveTo(x + w * 0.22, y + h * 0.12);
    handset.lineTo(x + w * 0.38, y + h * 0.12);
    handset.lineTo(x + w * 0.44, y + h * 0.32);
    handset.lineTo(x + w * 0.34, y + h * 0.4);
    handset.cubicTo(x + w * 0.4, y + h * 0.55, x + w * 0.48, y + h * 0.63, x + w * 0.6,
                    y + h * 0.68);
    handset.lineTo(x + w * 0.68, y + h * 0.57);
    handset.lineTo(x + w * 0.88, y + h * 0.63);
    handset.lineTo(x + w * 0.88, y + h * 0.8);
    handset.cubicTo(x + w * 0.5, y + h * 0.92, x + w * 0.1, y + h * 0.5, x + w * 0.22,
                    y + h * 0.12);
    return handset;
}

// A person's head and shoulders, filled, inside `r`.
void fillPerson(QPainter& p, QRectF r, QColor colour) {
    const double w = r.width();
    const double h = r.height();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(r.left() + w / 2, r.top() + h * 0.32), w * 0.2, h * 0.2);
    QPainterPath body;
    body.moveTo(r.left() + w * 0.12, r.bottom());
    body.cubicTo(r.left() + w * 0.12, r.top() + h * 0.5, r.left() + w * 0.88, r.top() + h * 0.5,
                 r.left() + w * 0.88, r.bottom());
    body.closeSubpath();
    p.drawPath(body);
}

// An arrow from `from` to `to` with its head at `to`.
void drawArrow(QPainter& p, QPointF from, QPointF to, double head) {
    p.drawLine(from, to);
    const QPointF along = (from - to) / std::hypot(from.x() - to.x(), from.y() - to.y());
    const QPointF across(-along.y(), along.x());
    p.drawPolyline(QList<QPointF>{to + (along + across) * head, to, to + (along - across) * head});
}

// The picture `name` in `colour`, drawn inside `r` (a square): what a settings row, a menu item,
// a room or a key stands for, so that no icon is only a letter.
void drawSymbol(QPainter& p, const QString& name, QRectF r, QColor colour) {
    const double w = r.width();
    const double h = r.height();
    const double x = r.left();
    const double y = r.top();
    auto at = [&](double fx, double fy) { return QPointF(x + w * fx, y + h * fy); };
    auto box = [&](double fx, double fy, double fw, double fh) {
        return QRectF(x + w * fx, y + h * fy, w * fw, h * fh);
    };
    const double line = std::max(1.5, w * 0.08);
    const QPen pen(colour, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == "person") {
        fillPerson(p, box(0.1, 0.08, 0.8, 0.84), colour);
    } else if (name == "personplus") {
        fillPerson(p, box(0.02, 0.12, 0.68, 0.8), colour);
        p.setPen(QPen(colour, line * 1.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.82, 0.14), at(0.82, 0.46));
        p.drawLine(at(0.66, 0.3), at(0.98, 0.3));
    } else if (name == "people") {
        QColor behind = colour;
        behind.setAlpha(150);
        fillPerson(p, box(0.36, 0.06, 0.6, 0.7), behind);
        fillPerson(p, box(0.02, 0.2, 0.68, 0.76), colour);
    } else if (name == "handset") {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(handsetPath(r));
    } else if (name == "backspace") {
        QPainterPath key;
        key.moveTo(at(0.06, 0.5));
        key.lineTo(at(0.32, 0.2));
        key.lineTo(at(0.94, 0.2));
        key.lineTo(at(0.94, 0.8));
        key.lineTo(at(0.32, 0.8));
        key.closeSubpath();
        p.drawPath(key);
        p.drawLine(at(0.48, 0.36), at(0.76, 0.64));
        p.drawLine(at(0.76, 0.36), at(0.48, 0.64));
    } else if (name == "bell") {
        QPainterPath bell;
        bell.moveTo(at(0.16, 0.74));
        bell.cubicTo(at(0.28, 0.62), at(0.22, 0.16), at(0.5, 0.16));
        bell.cubicTo(at(0.78, 0.16), at(0.72, 0.62), at(0.84, 0.74));
        bell.closeSubpath();
        p.setBrush(colour);
        p.drawPath(bell);
        p.drawEllipse(at(0.5, 0.84), w * 0.07, h * 0.07);
    } else if (name == "speaker") {
        QPainterPath cone;
        cone.moveTo(at(0.1, 0.38));
        cone.lineTo(at(0.28, 0.38));
        cone.lineTo(at(0.5, 0.18));
        cone.lineTo(at(0.5, 0.82));
        cone.lineTo(at(0.28, 0.62));
        cone.lineTo(at(0.1, 0.62));
        cone.closeSubpath();
        p.setBrush(colour);
        p.drawPath(cone);
        p.setBrush(Qt::NoBrush);
        for (double radius : {0.16, 0.3})
            p.drawArc(
                QRectF(at(0.52 - radius, 0.5 - radius), QSizeF(w * radius * 2, h * radius * 2)),
                -45 * 16, 90 * 16);
    } else if (name == "block") {
        p.drawEllipse(box(0.14, 0.14, 0.72, 0.72));
        p.drawLine(at(0.27, 0.73), at(0.73, 0.27));
    } else if (name == "lock") {
        p.drawArc(box(0.3, 0.12, 0.4, 0.44), 0, 180 * 16);
        p.drawLine(at(0.3, 0.34), at(0.3, 0.46));
        p.drawLine(at(0.7, 0.34), at(0.7, 0.46));
        p.setBrush(colour);
        p.drawRoundedRect(box(0.2, 0.44, 0.6, 0.44), w * 0.06, w * 0.06);
    } else if (name == "info") {
        p.drawEllipse(box(0.12, 0.12, 0.76, 0.76));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(at(0.5, 0.31), w * 0.06, h * 0.06);
        p.drawRoundedRect(box(0.44, 0.42, 0.12, 0.32), w * 0.04, w * 0.04);
    } else if (name == "trash") {
        p.drawLine(at(0.16, 0.26), at(0.84, 0.26));
        p.drawLine(at(0.4, 0.14), at(0.6, 0.14));
        QPainterPath bin;
        bin.moveTo(at(0.24, 0.3));
        bin.lineTo(at(0.3, 0.88));
        bin.lineTo(at(0.7, 0.88));
        bin.lineTo(at(0.76, 0.3));
        p.drawPath(bin);
        p.drawLine(at(0.43, 0.42), at(0.44, 0.76));
        p.drawLine(at(0.57, 0.42), at(0.56, 0.76));
    } else if (name == "card") {
        p.drawRoundedRect(box(0.08, 0.2, 0.84, 0.6), w * 0.08, w * 0.08);
        fillPerson(p, box(0.14, 0.3, 0.3, 0.4), colour);
        p.setPen(pen);
        p.drawLine(at(0.54, 0.4), at(0.82, 0.4));
        p.drawLine(at(0.54, 0.58), at(0.76, 0.58));
    } else if (name == "globe") {
        p.drawEllipse(box(0.1, 0.1, 0.8, 0.8));
        p.drawEllipse(box(0.32, 0.1, 0.36, 0.8));
        p.drawLine(at(0.1, 0.5), at(0.9, 0.5));
        p.drawLine(at(0.5, 0.1), at(0.5, 0.9));
    } else if (name == "envelope") {
        p.drawRoundedRect(box(0.1, 0.24, 0.8, 0.52), w * 0.05, w * 0.05);
        p.drawPolyline(QList<QPointF>{at(0.12, 0.28), at(0.5, 0.56), at(0.88, 0.28)});
    } else if (name == "chat") {
        QPainterPath bubble;
        bubble.addRoundedRect(box(0.08, 0.14, 0.84, 0.56), w * 0.16, w * 0.16);
        QPainterPath tail;
        tail.moveTo(at(0.28, 0.64));
        tail.lineTo(at(0.2, 0.88));
        tail.lineTo(at(0.46, 0.68));
        p.setBrush(colour);
        p.drawPath(bubble.united(tail));
    } else if (name == "cap") {  // a school's mortarboard
        QPainterPath board;
        board.moveTo(at(0.04, 0.4));
        board.lineTo(at(0.5, 0.2));
        board.lineTo(at(0.96, 0.4));
        board.lineTo(at(0.5, 0.6));
        board.closeSubpath();
        p.setBrush(colour);
        p.drawPath(board);
        p.setBrush(Qt::NoBrush);
        p.drawArc(box(0.24, 0.3, 0.52, 0.5), 180 * 16, 180 * 16);
        p.drawLine(at(0.86, 0.44), at(0.86, 0.72));
    } else if (name == "star") {
        QPainterPath star;
        for (int point = 0; point < 10; ++point) {
            const double angle = -M_PI / 2 + point * M_PI / 5;
            const double radius = (point % 2 == 0 ? 0.42 : 0.18) * w;
            const QPointF corner(x + w / 2 + radius * std::cos(angle),
                                 y + h * 0.53 + radius * std::sin(angle));
            if (point == 0)
                star.moveTo(corner);
            else
                star.lineTo(corner);
        }
        star.closeSubpath();
        p.setBrush(colour);
        p.drawPath(star);
    } else if (name == "pin") {
        QPainterPath pin;
        pin.moveTo(at(0.5, 0.92));
        pin.cubicTo(at(0.18, 0.56), at(0.18, 0.1), at(0.5, 0.1));
        pin.cubicTo(at(0.82, 0.1), at(0.82, 0.56), at(0.5, 0.92));
        QPainterPath hole;
        hole.addEllipse(at(0.5, 0.38), w * 0.11, h * 0.11);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(pin.subtracted(hole));
    } else if (name == "film") {
        p.setBrush(colour);
        p.drawRoundedRect(box(0.12, 0.22, 0.76, 0.56), w * 0.06, w * 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        for (int hole = 0; hole < 4; ++hole) {
            for (double row : {0.27, 0.67}) {
                p.drawRect(box(0.2 + hole * 0.17, row, 0.08, 0.06));
            }
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (name == "note") {
        p.setBrush(colour);
        p.drawEllipse(at(0.3, 0.76), w * 0.13, h * 0.1);
        p.drawEllipse(at(0.72, 0.68), w * 0.13, h * 0.1);
        p.setBrush(Qt::NoBrush);
        p.drawLine(at(0.42, 0.76), at(0.42, 0.2));
        p.drawLine(at(0.84, 0.68), at(0.84, 0.12));
        p.setPen(QPen(colour, line * 1.8, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(at(0.42, 0.22), at(0.84, 0.14));
    } else if (name == "chart") {
        p.drawPolyline(QList<QPointF>{at(0.12, 0.12), at(0.12, 0.86), at(0.9, 0.86)});
        p.drawPolyline(
            QList<QPointF>{at(0.22, 0.7), at(0.42, 0.48), at(0.58, 0.6), at(0.86, 0.24)});
        drawArrow(p, at(0.7, 0.45), at(0.86, 0.24), w * 0.1);
    } else if (name == "city") {  // a city's buildings
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRect(box(0.1, 0.42, 0.22, 0.48));
        p.drawRect(box(0.36, 0.14, 0.26, 0.76));
        p.drawRect(box(0.66, 0.32, 0.24, 0.58));
        p.setBrush(QColor(255, 255, 255, 0));
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setBrush(Qt::white);
        for (int row = 0; row < 4; ++row)
            p.drawRect(box(0.44, 0.22 + row * 0.15, 0.1, 0.07));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (name == "megaphone") {  // the system account's announcements
        QPainterPath horn;
        horn.moveTo(at(0.16, 0.4));
        horn.lineTo(at(0.7, 0.16));
        horn.lineTo(at(0.7, 0.84));
        horn.lineTo(at(0.16, 0.6));
        horn.closeSubpath();
        p.setBrush(colour);
        p.drawPath(horn);
        p.drawLine(at(0.3, 0.64), at(0.36, 0.86));
        p.setBrush(Qt::NoBrush);
        p.drawArc(box(0.62, 0.3, 0.3, 0.4), -60 * 16, 120 * 16);
    } else if (name == "listmode") {  // the people shown as a list: rows of a dot and a line
        for (double row : {0.22, 0.5, 0.78}) {
            p.drawPoint(at(0.14, row));
            p.drawLine(at(0.32, row), at(0.9, row));
        }
    } else if (name == "tilemode") {  // the people shown as tiles: a grid of four squares
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (double left : {0.1, 0.56})
            for (double top : {0.1, 0.56})
                p.drawRoundedRect(box(left, top, 0.34, 0.34), w * 0.04, w * 0.04);
    } else if (name == "update") {  // a new version: an arrow up out of a tray
        drawArrow(p, at(0.5, 0.7), at(0.5, 0.16), w * 0.2);
        p.drawPolyline(
            QList<QPointF>{at(0.16, 0.6), at(0.16, 0.86), at(0.84, 0.86), at(0.84, 0.6)});
    } else {
        drawGlyph(p, name, r, colour);
    }
}

// A symbol on a rounded square (kind "symbol") or a disc (kind "disc") of the hue.
void drawSymbolIcon(QPainter& p, const ImageSpec& s, QRectF r, bool disc) {
    const QRectF body = r.adjusted(1, 1, -1, -1);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0, tone(s, 150));
    shade.setColorAt(1, tone(s, 105));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    if (disc)
        p.drawEllipse(body);
    else
        p.drawRoundedRect(body, body.width() * 0.22, body.width() * 0.22);
    const double inset = body.width() * (disc ? 0.24 : 0.18);
    drawSymbol(p, s.glyph, body.adjusted(inset, inset, -inset, -inset), Qt::white);
}

// Someone or a room without a picture: the symbol in the hue on a light square.
void drawAvatar(QPainter& p, const ImageSpec& s, QRectF r) {
    p.setPen(QPen(tone(s, 200), 1));
    p.setBrush(s.hue < 0 ? QColor(236, 236, 236) : QColor::fromHsl(s.hue, 90, 232));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.width() * 0.12, r.width() * 0.12);
    const double inset = r.width() * 0.16;
    drawSymbol(p, s.glyph, r.adjusted(inset, inset, -inset, -inset), tone(s, 120));
}

// A call's mark: its direction on a small disc at the left of a light pill.
void drawCallMark(QPainter& p, const ImageSpec& s, QRectF r) {
    const QRectF pill = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(tone(s, 170), 1));
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const double d = r.height() - 6;
    const QRectF disc(r.left() + 3, r.top() + 3, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(tone(s, 110));
    p.drawEllipse(disc);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF a = disc.adjusted(d * 0.27, d * 0.27, -d * 0.27, -d * 0.27);
    if (s.glyph == "O")
        drawArrow(p, a.bottomLeft(), a.topRight(), d * 0.2);
    else
        drawArrow(p, a.topRight(), a.bottomLeft(), d * 0.2);
    if (s.glyph == "M") {  // missed: the arrow struck through
        p.drawLine(QPointF(a.left(), a.top()),
                   QPointF(a.left() + a.width() * 0.45, a.top() + a.height() * 0.45));
    }
}

// One end of a two-part switch: glyph L the left end, R the right; chosen (pressed) it is filled
// with the hue for white text, else pale for dark text.
void drawSegment(QPainter& p, const ImageSpec& s, QRectF r) {
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 8;
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);
    QPainterPath squared;  // the end that meets the other part stays square
    squared.addRect(s.glyph == "L" ? body.adjusted(body.width() / 2, 0, 0, 0)
                                   : body.adjusted(0, 0, -body.width() / 2, 0));
    shape = shape.united(squared);
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    if (s.pressed) {
        shade.setColorAt(0, QColor::fromHsl(s.hue, 150, 105));
        shade.setColorAt(1, QColor::fromHsl(s.hue, 150, 75));
    } else {
        shade.setColorAt(0, QColor::fromHsl(s.hue, 40, 250));
        shade.setColorAt(1, QColor::fromHsl(s.hue, 40, 228));
    }
    p.setPen(QPen(QColor::fromHsl(s.hue, 80, 120), 1.5));
    p.setBrush(shade);
    p.drawPath(shape);
}

// The dial pad's badge: a handset and the program's name in a pill.
void drawLogo(QPainter& p, const ImageSpec& s, QRectF r) {
    const QRectF pill = r.adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(tone(s, 115));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const double side = pill.height() * 0.8;
    const QRectF icon(pill.left() + pill.height() * 0.35, pill.center().y() - side / 2, side, side);
    p.setBrush(Qt::white);
    p.drawPath(handsetPath(icon));
    QFont font("DejaVu Sans");
    font.setPixelSize(int(pill.height() * 0.55));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pill.adjusted(icon.right() - pill.left() + 2, 0, -pill.height() * 0.3, 0),
               Qt::AlignCenter, s.glyph);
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
    } else if (s.kind == "symbol" || s.kind == "disc") {
        drawSymbolIcon(painter, s, rect, s.kind == "disc");
    } else if (s.kind == "avatar") {
        drawAvatar(painter, s, rect);
    } else if (s.kind == "plain") {
        const double side = std::min(rect.width(), rect.height()) * 0.86;
        drawSymbol(painter, s.glyph,
                   QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side),
                   Qt::white);
    } else if (s.kind == "aboutpage") {
        drawAboutPage(painter, s, rect);
    } else if (s.kind == "symbolbutton") {
        drawButton(painter, s, rect);
        const double side = rect.height() * 0.6;
        drawSymbol(painter, s.glyph,
                   QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side),
                   Qt::white);
    } else if (s.kind == "lightbutton") {
        drawLightButton(painter, s, rect);
    } else if (s.kind == "bluebar") {
        drawBlueBar(painter, s, rect);
    } else if (s.kind == "callmark") {
        drawCallMark(painter, s, rect);
    } else if (s.kind == "segment") {
        drawSegment(painter, s, rect);
    } else if (s.kind == "menubutton") {
        // Corners within 2 pixels, so that caps of 2 stretch it cleanly.
        drawButton(painter, s, rect, 1.5);
    } else if (s.kind == "logo") {
        drawLogo(painter, s, rect);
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
