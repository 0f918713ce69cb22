// The health figures from snapshots with chosen times: rates over the
// window, counters that wrap, no frames, a new sign-in, the stall rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "video/HealthRates.h"
#include "video/MFrameQueue.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// A snapshot at |ms| milliseconds with |frames| received and shown, 1000
// bytes per frame.
PaneHealth At(std::int64_t ms, std::uint64_t frames, std::uint64_t signIn = 1) {
  PaneHealth h;
  h.takenNanos = 100 * kSecond + ms * 1'000'000;
  h.signIn = signIn;
  h.framesReceived = frames;
  h.framesShown = frames;
  h.bytesReceived = frames * 1000;
  h.lastFrameNanos = frames == 0 ? 0 : h.takenNanos;
  h.liveSinceNanos = 100 * kSecond;
  h.live = true;
  return h;
}

struct RateCase {
  const char* name;
  std::vector<PaneHealth> snapshots;
  bool known;
  double fps;
  double kbit;
};

TEST(HealthRates, RatesOverTheWindow) {
  const std::uint64_t nearWrap = std::numeric_limits<std::uint64_t>::max() - 10;
  const std::vector<RateCase> cases = {
      {"nothing yet", {}, false, 0, 0},
      {"one snapshot", {At(0, 0)}, false, 0, 0},
      {"25 fps over two snapshots", {At(0, 0), At(500, 12)}, true, 24, 192},
      // Snapshots older than the window are left out: the rate is the last
      // two seconds', not the whole run's.
      {"window of two seconds",
       {At(0, 0), At(500, 0), At(1000, 0), At(1500, 25), At(2000, 50), At(2500, 75), At(3000, 100)},
       true, 50, 400},
      // Snapshots further apart than the window: the one before the newest.
      {"sparse snapshots", {At(0, 0), At(5000, 125)}, true, 25, 200},
      {"no frames at all", {At(0, 0), At(500, 0), At(1000, 0)}, true, 0, 0},
      {"counter wraps", {At(0, nearWrap), At(1000, nearWrap + 25)}, true, 25, 200},
      // A new sign-in starts again: its counters are not compared with the
      // old one's.
      {"new sign-in", {At(0, 500), At(500, 10, 2)}, false, 0, 0},
      {"clock went back", {At(1000, 500), At(500, 10)}, false, 0, 0},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    HealthRates rates;
    for (const PaneHealth& h : c.snapshots) rates.Add(h);
    const HealthFigures f = rates.Figures();
    EXPECT_EQ(f.ratesKnown, c.known);
    EXPECT_NEAR(f.fpsReceived, c.fps, 1e-9);
    EXPECT_NEAR(f.fpsShown, c.fps, 1e-9);
    // 1000 bytes per frame: 8 kbit per frame (the byte count wraps too).
    EXPECT_NEAR(f.kbitPerSecond, c.kbit, 1e-9);
  }
}

TEST(HealthRates, ShownAndReceivedApart) {
  HealthRates rates;
  PaneHealth a = At(0, 0);
  PaneHealth b = At(2000, 50);
  b.framesShown = 30;
  rates.Add(a);
  rates.Add(b);
  EXPECT_NEAR(rates.Figures().fpsReceived, 25, 1e-9);
  EXPECT_NEAR(rates.Figures().fpsShown, 15, 1e-9);
}

struct StallCase {
  const char* name;
  std::int64_t liveSinceMs;  // -1: not live
  std::int64_t lastFrameMs;  // -1: no frame since the sign-in
  std::int64_t nowMs;
  bool stalled;
  double secondsSinceFrame;
};

TEST(HealthRates, StalledAfterThreeSeconds) {
  const std::vector<StallCase> cases = {
      {"frame just now", 0, 10'000, 10'000, false, 0},
      {"exactly three seconds", 0, 10'000, 13'000, false, 3},
      {"past three seconds", 0, 10'000, 13'001, true, 3.001},
      {"no frame, live for two seconds", 10'000, -1, 12'000, false, -1},
      {"no frame, live for four seconds", 10'000, -1, 14'000, true, -1},
      // A pane that went live again after a frame of the last connection
      // counts from its going live.
      {"old frame, live again just now", 20'000, 10'000, 21'000, false, 11},
      {"not live", -1, 10'000, 60'000, false, 50},
  };
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaneHealth h;
    h.signIn = 1;
    h.takenNanos = c.nowMs * 1'000'000;
    h.live = c.liveSinceMs >= 0;
    h.liveSinceNanos = c.liveSinceMs > 0 ? c.liveSinceMs * 1'000'000 : 0;
    if (c.liveSinceMs == 0) h.liveSinceNanos = 1;
    h.lastFrameNanos = c.lastFrameMs >= 0 ? c.lastFrameMs * 1'000'000 : 0;
    EXPECT_EQ(HealthRates::Stalled(h), c.stalled);
    HealthRates rates;
    rates.Add(h);
    EXPECT_EQ(rates.Figures().stalled, c.stalled);
    EXPECT_NEAR(rates.Figures().secondsSinceFrame, c.secondsSinceFrame, 1e-9);
  }
}

// The queue counts every frame the reader hands in, with its bytes and
// time, also those its rules drop.
TEST(HealthRates, QueueCountsWhatCameIn) {
  MFrameQueue q;
  auto receive = [&q](std::uint32_t seq, bool key, std::uint32_t bytes) {
    FrameSlot* s = q.GetFreeFrameSlot();
    ASSERT_NE(s, nullptr);
    auto put = [s](int off, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) s->header[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    s->header[0] = 'M';
    s->header[1] = 'M';
    s->header[2] = 'P';
    s->header[3] = 'G';
    put(12, seq);
    put(16, bytes);
    put(20, key ? 1 : 0);
    s->headerCount = 32;
    s->payloadCount = bytes;
    q.SubmitFrame(s);
  };
  EXPECT_EQ(q.LastFrameNanos(), 0);
  receive(1, false, 300);  // dropped: no key frame yet
  receive(2, true, 1000);
  receive(3, false, 200);
  EXPECT_EQ(q.FramesReceived(), 3u);
  EXPECT_EQ(q.BytesReceived(), 1500u);
  EXPECT_EQ(q.FramesAccepted(), 2u);
  EXPECT_EQ(q.FramesDiscarded(), 1u);
  EXPECT_GT(q.LastFrameNanos(), 0);
}

}  // namespace
