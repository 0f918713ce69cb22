// The pane's health counters in one place: what the frame queue (written by
// the link's reader), the render (written by its thread) and the session's
// reconnections counted since the user's last sign-in. Read on the UI thread
// from atomics; nothing here runs per frame.
#include <chrono>

#include "pane/ViewerSession.h"

namespace {

std::int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void ViewerSession::TakeHealthBaseline() {
  const std::uint64_t signIn = signIns_.load();
  if (signIn == healthBaseSignIn_) return;  // a reconnection keeps counting
  healthBaseSignIn_ = signIn;
  HealthBase b;
  b.shown = render_.FramesPresented();
  b.skipped = render_.FramesSkipped();
  if (const MFrameQueue* q = render_.Queue()) {
    b.received = q->FramesReceived();
    b.bytes = q->BytesReceived();
    b.dropped = q->Overflows() + q->FramesDiscarded();
  }
  b.atNanos = SteadyNanos();
  healthBase_ = b;
}

void ViewerSession::MarkLiveForHealth() { liveSinceNanos_ = SteadyNanos(); }

PaneHealth ViewerSession::Health() const {
  PaneHealth h;
  h.takenNanos = SteadyNanos();
  h.signIn = signIns_.load();
  h.reconnects = reconnects_.load();
  h.live = state_.load() >= kPaneLive;
  h.liveSinceNanos = h.live ? liveSinceNanos_ : 0;
  // A sign-in whose picture has not started yet has counted nothing.
  if (h.signIn != healthBaseSignIn_) return h;
  const HealthBase& b = healthBase_;
  h.framesShown = render_.FramesPresented() - b.shown;
  h.framesSkipped = render_.FramesSkipped() - b.skipped;
  if (const MFrameQueue* q = render_.Queue()) {
    h.framesReceived = q->FramesReceived() - b.received;
    h.bytesReceived = q->BytesReceived() - b.bytes;
    h.framesDropped = q->Overflows() + q->FramesDiscarded() - b.dropped;
    h.queueLength = q->Count();
    const std::int64_t last = q->LastFrameNanos();
    h.lastFrameNanos = last >= b.atNanos ? last : 0;
  }
  return h;
}
