// The health overlay of one pane: the picture path's figures drawn small in
// the picture's top left corner, white on a dark translucent box so that
// they read on any picture, the first line red while the picture has
// stalled. The text is drawn once per change into a pixmap; repaints of the
// picture under it only copy that. It takes no mouse events (clicks and the
// menu go to the pane). Over the YUV video widget nothing can be drawn: the
// pane then hides it and the form shows the one-line text in the pane's
// strip (HealthLine).
#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include "video/HealthRates.h"

// The overlay's lines for a snapshot and its figures, in the interface
// language; the first is the stalled mark when the pane has stalled.
QStringList HealthLines(const PaneHealth& h, const HealthFigures& f);
// The same on one line, for the title strip.
QString HealthLine(const PaneHealth& h, const HealthFigures& f);

class HealthOverlay : public QWidget {
 public:
  static constexpr int kMargin = 4;  // from the picture's corner

  explicit HealthOverlay(QWidget* picture);
  // Shows |lines| (the first red when |stalled|); repaints only the
  // overlay's own rectangle, and only when the text changed.
  void SetLines(const QStringList& lines, bool stalled);
  const QStringList& Lines() const { return lines_; }
  bool Stalled() const { return stalled_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList lines_;
  bool stalled_ = false;
  QPixmap face_;
};
