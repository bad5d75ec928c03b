/*
 * Draws the program's icons and the acute cursor in code, so the program needs no image files.
 * SpectrumPixmap paints one square picture: a sheet, a baseline, eight sticks and a Gaussian
 * envelope. MakeIcon gathers that picture at several sizes into one icon, and the application and
 * document icons differ only in colours and sheet shape. Each command's toolbar icon comes from
 * CommandIcon, which takes a standard style picture, a printer drawing or a short text glyph. The
 * cursor is drawn first as an image and then wrapped in a QCursor with its hot spot.
 */
#include "ui/artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>
#include <cmath>

#include "ui/dialogs/dialog_support.h"

namespace kestrel::ui {
namespace {

// A small spectrum: a baseline, sticks of a band and a Gaussian envelope.
QPixmap SpectrumPixmap(int size, QColor paper, QColor ink, QColor accent, bool folded) {
  // A transparent fill leaves the area outside the sheet see-through at every size.
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Everything is laid out on a 32 x 32 grid scaled by s, so at 32 pixels s = 1 and at 16 pixels s
  // = 0.5.
  const double s = size / 32.0;
  QPainterPath sheet;
  // The folded sheet cuts its top right corner off with a diagonal from (21, 2) to (27, 8), giving
  // a page with a turned corner.
  if (folded) {
    sheet.moveTo(5 * s, 2 * s);
    sheet.lineTo(21 * s, 2 * s);
    sheet.lineTo(27 * s, 8 * s);
    sheet.lineTo(27 * s, 30 * s);
    sheet.lineTo(5 * s, 30 * s);
    sheet.closeSubpath();
  } else {
    sheet.addRoundedRect(QRectF(1.5 * s, 1.5 * s, 29 * s, 29 * s), 5 * s, 5 * s);
  }
  p.setPen(QPen(ink, 1.2 * s));
  p.setBrush(paper);
  p.drawPath(sheet);
  const double base = 25 * s;
  const double left = folded ? 8 * s : 5 * s, right = folded ? 24 * s : 27 * s;
  p.setPen(QPen(ink, 1.0 * s));
  p.drawLine(QPointF(left, base), QPointF(right, base));
  p.setPen(QPen(accent, 1.6 * s));
  const double heights[] = {4, 8, 13, 16, 13, 9, 5, 3};
  for (int i = 0; i < 8; ++i) {
    // Eight sticks fill nine equal gaps, so none sits on the baseline's ends; unfolded, that is 22
    // / 9, about 2.44 units apart.
    const double x = left + (i + 1) * (right - left) / 9.0;
    p.drawLine(QPointF(x, base), QPointF(x, base - heights[i] * s));
  }
  QPainterPath envelope;
  envelope.moveTo(left, base);
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0;
    const double x = left + t * (right - left);
    // u is the distance from the centre in units of 0.2 of the width: at the centre the curve is
    // 18 units high, above the tallest stick (16); at each end u = 2.5 and exp(-6.25) is about
    // 0.002, so the curve is almost on the baseline.
    const double u = (t - 0.5) / 0.2;
    envelope.lineTo(x, base - 18 * s * std::exp(-u * u));
  }
  p.setPen(QPen(ink, 1.0 * s));
  p.setBrush(Qt::NoBrush);
  p.drawPath(envelope);
  return pixmap;
}

QIcon MakeIcon(QColor paper, QColor ink, QColor accent, bool folded) {
  QIcon icon;
  // Several sizes are stored so that QIcon can choose the closest one rather than scale a single
  // pixmap.
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(SpectrumPixmap(size, paper, ink, accent, folded));
  return icon;
}

}  // namespace

QIcon ApplicationIcon() {
  return MakeIcon(QColor(236, 242, 250), QColor(20, 40, 80), QColor(200, 150, 0), false);
}

// White folded sheet, so documents are told apart from the application's rounded square.
QIcon DocumentIcon() { return MakeIcon(Qt::white, QColor(60, 60, 60), QColor(150, 0, 150), true); }

QIcon DialogIcon() { return dialogs::DialogIcon(); }

QImage AcuteCursorImage(CursorVariant variant) {
  const bool darkLines = variant == CursorVariant::DarkLines;
  const QColor line = darkLines ? Qt::black : Qt::white;
  const QColor head = darkLines ? Qt::white : Qt::black;
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Antialiasing is off so the one-pixel cross lines stay sharp.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(line);
  p.drawLine(kAcuteHotX, 0, kAcuteHotX, 31);
  // The horizontal line stops at 4 and 28, and the arrowheads drawn next cover x 0 to 6 and 25 to
  // 31, so the line ends inside them.
  p.drawLine(4, kAcuteHotY, 28, kAcuteHotY);
  // Arrowheads filled in the contrasting colour and outlined in the line
  // colour, so that they stay visible on either background.
  p.setBrush(head);
  p.drawPolygon(
      QPolygon({QPoint(0, kAcuteHotY), QPoint(6, kAcuteHotY - 5), QPoint(6, kAcuteHotY + 5)}));
  p.drawPolygon(
      QPolygon({QPoint(31, kAcuteHotY), QPoint(25, kAcuteHotY - 5), QPoint(25, kAcuteHotY + 5)}));
  return image;
}

QCursor AcuteCursor(CursorVariant variant) {
  return QCursor(QPixmap::fromImage(AcuteCursorImage(variant)), kAcuteHotX, kAcuteHotY);
}

}  // namespace kestrel::ui

#include <QApplication>
#include <QStyle>

#include "ui/commands.h"

namespace kestrel::ui {
namespace {

// A 16 x 16 button face with a short glyph, for commands that have no
// standard picture.
QIcon GlyphIcon(const QString &glyph, QColor colour) {
  // Each size is drawn separately so the text is rendered at that size rather than scaled.
  QIcon icon;
  for (int size : {16, 24, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = p.font();
    font.setBold(true);
    // Font size depends on glyph length: three or more characters use 5/12 of the size, two use
    // half, one uses 3/4; at 24 pixels that gives 10, 12 and 18, and integer division makes it 6
    // for three characters at 16.
    font.setPixelSize(glyph.size() > 2   ? size * 5 / 12
                      : glyph.size() > 1 ? size / 2
                                         : size * 3 / 4);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    icon.addPixmap(pixmap);
  }
  return icon;
}

// A printer: paper in, the body, paper out.
QIcon PrinterIcon(QColor ink) {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawing in 16-unit coordinates with half-unit offsets puts the 1-pixel outlines on pixel
    // centres at 16 pixels, where they come out sharp.
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(ink, 1.0));
    p.setBrush(Qt::white);
    // Drawn in order paper in, body, paper out, so the output sheet covers the front of the body.
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 205, 215));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 5), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    p.drawLine(QPointF(6, 12), QPointF(10, 12));
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon CommandIcon(int id) {
  QStyle *style = QApplication::style();
  const QColor ink(30, 50, 110), red(170, 20, 20), green(0, 120, 40), amber(170, 110, 0);
  switch (id) {
    case cmd::kFileNew:
      // Standard pictures come from the current style, so they follow the platform's look.
      return style->standardIcon(QStyle::SP_FileIcon);
    case cmd::kFileOpen:
      return style->standardIcon(QStyle::SP_DialogOpenButton);
    case cmd::kFileSave:
      return style->standardIcon(QStyle::SP_DialogSaveButton);
    case cmd::kEditCut:
      return GlyphIcon(QString::fromUtf8("\u2702"), ink);
    case cmd::kEditCopy:
      return GlyphIcon(QStringLiteral("Cp"), ink);
    case cmd::kEditPaste:
      return GlyphIcon(QStringLiteral("Pa"), ink);
    case cmd::kFilePrint:
      return PrinterIcon(ink);
    case cmd::kEditUndo:
      return GlyphIcon(QString::fromUtf8("\u21b6"), ink);
    case cmd::kAcuteCursor:
      return GlyphIcon(QString::fromUtf8("\u2194"), ink);
    case cmd::kMolConstants:
      return GlyphIcon(QStringLiteral("C"), ink);
    case cmd::kParameters:
      return GlyphIcon(QStringLiteral("P"), ink);
    case cmd::kEditAssignment:
      return GlyphIcon(QStringLiteral("EA"), green);
    case cmd::kClearAssignment:
      return GlyphIcon(QStringLiteral("CA"), red);
    case cmd::kStartFit:
      return GlyphIcon(QStringLiteral("Fit"), red);
    case cmd::kRecalculate:
      return GlyphIcon(QString::fromUtf8("\u21bb"), green);
    case cmd::kDeleteZeroIntensities:
      return GlyphIcon(QStringLiteral("0"), red);
    case cmd::kGetInfo:
      return GlyphIcon(QStringLiteral("i"), ink);
    case cmd::kAppAbout:
      return GlyphIcon(QStringLiteral("?"), ink);
    case cmd::kShowWhole:
      return GlyphIcon(QString::fromUtf8("\u21d4"), amber);
    case cmd::kScaleToScreen:
      return GlyphIcon(QString::fromUtf8("\u21d5"), amber);
    case cmd::kZoomIn:
      return GlyphIcon(QStringLiteral("+"), amber);
    case cmd::kZoomOut:
      return GlyphIcon(QString::fromUtf8("\u2212"), amber);
    case cmd::kUndoView:
      return GlyphIcon(QString::fromUtf8("\u21ba"), amber);
    default:
      // Commands without a picture get a null icon, so their buttons show no image.
      return {};
  }
}

}  // namespace kestrel::ui
