/*
 * Keeps a ring of recent PaneHealth snapshots and turns them into figures. Add writes at next_ and
 * restarts the history when the sign-in changes or the time goes backwards, so rates never span
 * either. Figures uses the newest snapshot for the stall flag and frame age. For rates, it
 * compares that snapshot with the oldest one inside kWindowNanos.
 */
#include "video/HealthRates.h"

void HealthRates::Add(const PaneHealth& h) {
  if (count_ > 0) {
    const PaneHealth& newest = Sample(0);
    if (newest.signIn != h.signIn || h.takenNanos < newest.takenNanos) count_ = 0;
  }
  samples_[static_cast<std::size_t>(next_)] = h;
  next_ = (next_ + 1) % kSamples;
  if (count_ < kSamples) ++count_;
}

const PaneHealth& HealthRates::Sample(int back) const {
  // The double modulo keeps the index non-negative: with next_ at 0, back 0 gives kSamples - 1.
  const int i = ((next_ - 1 - back) % kSamples + kSamples) % kSamples;
  return samples_[static_cast<std::size_t>(i)];
}

bool HealthRates::Stalled(const PaneHealth& h) {
  if (!h.live) return false;
  const std::int64_t since = h.lastFrameNanos > h.liveSinceNanos ? h.lastFrameNanos : h.liveSinceNanos;
  // Measured from the later of the last frame and going live, so a pane that just went live has
  // time for its first frame. A zero start never counts as stalled.
  return since != 0 && h.takenNanos - since > kStallNanos;
}

HealthFigures HealthRates::Figures() const {
  HealthFigures f;
  if (count_ == 0) return f;
  const PaneHealth& now = Sample(0);
  if (now.lastFrameNanos != 0) {
    f.secondsSinceFrame = static_cast<double>(now.takenNanos - now.lastFrameNanos) / 1e9;
    if (f.secondsSinceFrame < 0) f.secondsSinceFrame = 0;
  }
  f.stalled = Stalled(now);
  if (count_ < 2) return f;
  // The oldest snapshot inside the window; the previous one at least.
  int back = 1;
  while (back + 1 < count_ && now.takenNanos - Sample(back + 1).takenNanos <= kWindowNanos) ++back;
  const PaneHealth& then = Sample(back);
  const std::int64_t span = now.takenNanos - then.takenNanos;
  if (span <= 0) return f;
  const double seconds = static_cast<double>(span) / 1e9;
  // Unsigned differences: right across a wrap of a counter.
  f.fpsReceived = static_cast<double>(now.framesReceived - then.framesReceived) / seconds;
  f.fpsShown = static_cast<double>(now.framesShown - then.framesShown) / seconds;
  f.kbitPerSecond = static_cast<double>(now.bytesReceived - then.bytesReceived) * 8.0 / 1000.0 / seconds;
  f.ratesKnown = true;
  return f;
}
