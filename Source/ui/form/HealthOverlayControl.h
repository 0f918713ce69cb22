// The panes' health overlay, switched for every pane at once (F2 on the main
// window, the pane menu's item 33041). While it is on, one timer of the form
// reads every pane's status snapshot about twice a second and hands the
// health part to the pane (drawn over its picture) or, for a picture nothing
// can be drawn over, to the pane's title strip. Off, no timer runs.
#pragma once

#include <QBasicTimer>
#include <QObject>

#include "MessageRouter.h"

class MFormView;

inline constexpr int kCmdHealthOverlay = 33041;

class HealthOverlayControl : public QObject {
 public:
  static constexpr int kPeriodMs = 500;

  explicit HealthOverlayControl(MFormView& form) : form_(form) {}
  // Claims command 33041 (the pane menu's item, forwarded to the form).
  void Register(MessageRouter& router);
  void Toggle() { SetOn(!on_); }
  void SetOn(bool on);
  bool On() const { return on_; }
  bool TimerRunning() const { return timer_.isActive(); }
  // One update of every pane and the strip.
  void Refresh();

 protected:
  void timerEvent(QTimerEvent* e) override;

 private:
  MFormView& form_;
  QBasicTimer timer_;
  bool on_ = false;
};
