/*
 * Formats a pane's health snapshot and the figures derived from it, and paints the result in a
 * small widget over the picture. HealthLines and HealthLine read the same fields through strings
 * from the string table, and show "-" where rates are unknown or no frame has arrived. SetLines
 * renders the lines once into face_ and sizes the widget to fit. paintEvent then only copies
 * face_, so a repaint measures and lays out nothing.
 */
#include "pane/HealthOverlay.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "controls/Skin.h"
#include "StringTable.h"

namespace {

constexpr int kFontPixels = 10;
constexpr int kPadding = 3;
const QColor kBoxColour(0, 0, 0, 205);
const QColor kStalledColour(255, 70, 70);

QString Ui(UiText key) { return QString::fromUtf8(UiString(key)); }

QString Number(double v, int decimals) { return QString::number(v, 'f', decimals); }

// Rates print with one decimal, or "-" while ratesKnown is false.
QString Rate(const HealthFigures& f, double v) { return f.ratesKnown ? Number(v, 1) : QStringLiteral("-"); }

// A negative secondsSinceFrame means no frame has arrived yet.
QString SinceFrame(const HealthFigures& f) {
  return f.secondsSinceFrame < 0 ? QStringLiteral("-") : Number(f.secondsSinceFrame, 1);
}

QFont OverlayFont() {
  QFont font = skin::PlainFont();
  font.setPixelSize(kFontPixels);
  return font;
}

}  // namespace

QStringList HealthLines(const PaneHealth& h, const HealthFigures& f) {
  QStringList lines;
  if (f.stalled) lines << Ui(UiText::kHealthStalled);
  lines << Ui(UiText::kHealthRates).arg(Rate(f, f.fpsReceived), Rate(f, f.fpsShown));
  lines << Ui(UiText::kHealthBitRate).arg(f.ratesKnown ? Number(f.kbitPerSecond, 0) : QStringLiteral("-"));
  lines << Ui(UiText::kHealthQueue).arg(h.queueLength);
  lines << Ui(UiText::kHealthDropped).arg(h.framesDropped).arg(h.framesSkipped);
  // Before any frame arrives, a no-frame line replaces the seconds-since-last-frame line.
  lines << (f.secondsSinceFrame < 0 ? Ui(UiText::kHealthNoFrame) : Ui(UiText::kHealthLastFrame).arg(SinceFrame(f)));
  lines << Ui(UiText::kHealthReconnects).arg(h.reconnects);
  return lines;
}

QString HealthLine(const PaneHealth& h, const HealthFigures& f) {
  QString line = Ui(UiText::kHealthLine)
                     .arg(Rate(f, f.fpsReceived), Rate(f, f.fpsShown),
                          f.ratesKnown ? Number(f.kbitPerSecond, 0) : QStringLiteral("-"))
                     .arg(h.queueLength)
                     .arg(h.framesDropped)
                     .arg(h.framesSkipped)
                     .arg(SinceFrame(f))
                     .arg(h.reconnects);
  // In the single line the stalled mark comes first, followed by a space, where HealthLines gives
  // it a line of its own.
  if (f.stalled) line = Ui(UiText::kHealthStalled) + QLatin1Char(' ') + line;
  return line;
}

HealthOverlay::HealthOverlay(QWidget* picture) : QWidget(picture) {
  // Mouse events pass through to the pane, and no background is drawn, so only the pixmap's
  // rounded box covers the picture.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void HealthOverlay::SetLines(const QStringList& lines, bool stalled) {
  // Unchanged text and mark skip the redraw, while the null face_ check makes the first call draw
  // even for an empty list.
  if (lines == lines_ && stalled == stalled_ && !face_.isNull()) return;
  lines_ = lines;
  stalled_ = stalled;
  const QFont font = OverlayFont();
  const QFontMetrics metrics(font);
  int width = 0;
  QFont bold = font;
  bold.setBold(true);
  for (int i = 0; i < lines_.size(); ++i) {
    // The stalled first line is drawn bold, so it is measured bold to keep it inside the box.
    const QFontMetrics m(stalled_ && i == 0 ? bold : font);
    width = std::max(width, m.horizontalAdvance(lines_[i]));
  }
  // Height is one font line per text line plus padding: three lines at a line height of 13 give 39
  // + 6 = 45 pixels.
  const QSize size(width + 2 * kPadding, metrics.height() * static_cast<int>(lines_.size()) + 2 * kPadding);
  const qreal ratio = devicePixelRatioF();
  // The pixmap is sized in device pixels and tagged with the ratio, so text stays sharp on dense
  // screens while size stays in logical pixels.
  QPixmap face(size * ratio);
  face.setDevicePixelRatio(ratio);
  face.fill(Qt::transparent);
  {
    // The painter lives in this inner block so it finishes before face_ takes the pixmap.
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBoxColour);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 3, 3);
    int y = kPadding;
    for (int i = 0; i < lines_.size(); ++i) {
      const bool mark = stalled_ && i == 0;
      QFont lineFont = font;
      lineFont.setBold(mark);
      p.setFont(lineFont);
      p.setPen(mark ? kStalledColour : QColor(Qt::white));
      p.drawText(QRect(kPadding, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, lines_[i]);
      y += metrics.height();
    }
  }
  face_ = face;
  // A new size repaints the old and the new rectangle; else only this one.
  if (geometry().size() != size) {
    setGeometry(kMargin, kMargin, size.width(), size.height());
  } else {
    update();
  }
}

void HealthOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Only the cached pixmap is copied; its transparent corners leave the picture visible around the
  // rounded box.
  p.drawPixmap(0, 0, face_);
}
