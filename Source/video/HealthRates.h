// A pane's health in figures: the counters of its picture path read at one
// moment (PaneHealth, filled by the pane's status snapshot), and the rates
// made from two such snapshots over a window of about two seconds
// (HealthRates). Plain data and arithmetic: no clock of its own, no Qt; the
// snapshot carries the time it was taken.
#pragma once

#include <array>
#include <cstdint>

struct PaneHealth {
  // The steady clock when the snapshot was taken (nanoseconds).
  std::int64_t takenNanos = 0;
  // The sign-in the counters belong to: it changes with every sign-in of the
  // user, and the counters start again from 0 then.
  std::uint64_t signIn = 0;
  // Since that sign-in (modular counts: a difference of two snapshots is
  // right across a wrap of the counter).
  std::uint64_t framesReceived = 0;  // handed in by the link, kept or not
  std::uint64_t framesShown = 0;     // handed to the surface
  std::uint64_t bytesReceived = 0;   // payload bytes of the frames received
  std::uint64_t framesDropped = 0;   // queue full, or a broken stream
  std::uint64_t framesSkipped = 0;   // taken from the queue and not shown
  // The steady clock at the last frame received since the sign-in, 0 for
  // none; and when the pane went live (0 while it is not).
  std::int64_t lastFrameNanos = 0;
  std::int64_t liveSinceNanos = 0;
  int queueLength = 0;     // frames waiting for the render
  unsigned reconnects = 0;  // reconnections since the sign-in
  bool live = false;        // the picture should be coming
};

struct HealthFigures {
  bool ratesKnown = false;  // two snapshots of the same sign-in were seen
  double fpsReceived = 0;
  double fpsShown = 0;
  double kbitPerSecond = 0;  // 1000 bits
  // Seconds since the last frame; negative when none came since the sign-in.
  double secondsSinceFrame = -1;
  // A live pane whose last frame (or its going live, if no frame came since)
  // is older than kStallNanos.
  bool stalled = false;
};

class HealthRates {
 public:
  static constexpr std::int64_t kWindowNanos = 2'000'000'000;
  static constexpr std::int64_t kStallNanos = 3'000'000'000;
  static constexpr int kSamples = 8;  // a window's worth at two a second, and spare

  // Adds the newest snapshot. A snapshot of another sign-in, or one taken
  // before the newest, starts the figures again from it.
  void Add(const PaneHealth& h);
  void Reset() { count_ = 0; }
  // The figures of the newest snapshot: rates from the oldest snapshot of
  // the last kWindowNanos (or the one just before the newest when the
  // snapshots are further apart).
  HealthFigures Figures() const;
  // Whether a snapshot shows a stalled pane (the rule of Figures().stalled).
  static bool Stalled(const PaneHealth& h);
  int Count() const { return count_; }

 private:
  const PaneHealth& Sample(int back) const;  // 0 the newest
  std::array<PaneHealth, kSamples> samples_{};
  int next_ = 0;   // where the next snapshot goes
  int count_ = 0;  // snapshots held
};
