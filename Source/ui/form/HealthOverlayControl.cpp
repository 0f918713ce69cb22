/*
 * Switches the health overlay for every pane at once and, while on, refreshes each pane's health
 * and strip line from a 500 ms timer.
 */
#include "form/HealthOverlayControl.h"

#include <QTimerEvent>

#include "form/MFormView.h"
#include "pane/MViewer.h"

void HealthOverlayControl::Register(MessageRouter& router) {
  router.RegisterCommand(kCmdHealthOverlay, [this] { Toggle(); });
}

void HealthOverlayControl::SetOn(bool on) {
  on_ = on;
  for (int i = 0; i < form_.PaneCount(); ++i) form_.Pane(i)->SetHealthOverlay(on);
  if (on) {
    timer_.start(kPeriodMs, this);
    Refresh();
    return;
  }
  timer_.stop();
  StatusStrip* strip = form_.Strip();
  if (strip == nullptr) return;
  // Off clears each pane's strip line with an empty rect and text.
  for (int i = 0; i < form_.PaneCount(); ++i) strip->SetHealth(i, QRect(), 0, QString(), false);
}

void HealthOverlayControl::Refresh() {
  if (!on_) return;
  StatusStrip* strip = form_.Strip();
  for (int i = 0; i < form_.PaneCount(); ++i) {
    const PaneHealth health = form_.StatusOf(i).health;
    // Every pane is told its health, even one that is covered or has no strip.
    QString line = form_.Pane(i)->ShowHealth(health);
    if (strip == nullptr) continue;
    // A pane under an enlarged one shows no title, and no health either.
    if (form_.Layout().CoveredBy(i) >= 0) line.clear();
    strip->SetHealth(i, form_.PaneRect(i), form_.Geometry().TitleWidth(), line, HealthRates::Stalled(health));
  }
}

void HealthOverlayControl::timerEvent(QTimerEvent* e) {
  // Other timers go to QObject.
  if (e->timerId() != timer_.timerId()) return QObject::timerEvent(e);
  Refresh();
}
