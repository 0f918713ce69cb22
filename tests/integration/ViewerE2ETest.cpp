// tessora-viewer end to end on a virtual display: four panes signed in to
// four simulated cameras must each show their own camera's moving picture;
// a click near the pan/tilt camera's pane's left edge must pan it left; a
// stalled camera's pane must show the reconnect banner and come back live;
// then Enter shows the current pane full screen and Escape brings it back,
// its menu enlarges it over the four cells, and wide mode drops the side
// panel. An administrator opens camera 0's setup from the side panel, saves
// a video setting while the second camera's link drops, and every pane plays
// on (the second after reconnecting).
// Xvfb, camsim and the viewer are children of this test, stopped by PID.
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"
#include "base/base.h"

namespace {

using namespace e2e;

constexpr int kPanes = 4;

// Best (camera, frame) for each pane against every camera's whole loop.
struct Match {
  double score[kPanes] = {1e9, 1e9, 1e9, 1e9};  // best difference per camera
  int frame[kPanes] = {-1, -1, -1, -1};
  int Best() const {
    int best = 0;
    for (int c = 1; c < kPanes; ++c) best = score[c] < score[best] ? c : best;
    return best;
  }
  double Second() const {
    double second = 1e9;
    for (int c = 0; c < kPanes; ++c) second = c != Best() && score[c] < second ? score[c] : second;
    return second;
  }
};

std::vector<Match> MatchPanes(const std::vector<PaneView>& panes) {
  std::vector<Match> m(panes.size());
  for (int camera = 0; camera < kPanes; ++camera) {
    for (int frame = 0; frame < kLoopFrames; ++frame) {
      const std::vector<unsigned char> ref = Reference(camera, frame);
      for (std::size_t i = 0; i < panes.size(); ++i) {
        const double d = Difference(panes[i].rgb, ref);
        if (d < m[i].score[camera]) {
          m[i].score[camera] = d;
          m[i].frame[camera] = frame;
        }
      }
    }
  }
  return m;
}

// The four panes' stored sign-in: cameras port..port+3, admin/admin with
// the password kept (scrambled as the settings store keeps it), 2x2 grid.
void WriteSettings(const fs::path& file, int port) {
  fs::create_directories(file.parent_path());
  std::ofstream f(file);
  f << "[Global]\nLayout\\X=2\nLayout\\Y=2\n\n";
  const char* names[kPanes] = {"H.264", "MPEG-4", "Motion JPEG", "Pan/Tilt"};
  for (int i = 0; i < kPanes; ++i) {
    char section[16];
    std::snprintf(section, sizeof section, "[Viewer%02d]\n", i);
    f << section << "Signin\\Url=127.0.0.1\nSignin\\Tlp=" << port + i << "\nSignin\\Id=admin\nSignin\\Pw="
      << ScrambleText(std::string("admin")) << "\nSignin\\VrAlias=" << names[i] << "\n\n";
  }
}

class ViewerE2ETest : public ViewerFixture {
 protected:
  void StartViewerWithCameras() {
    WriteSettings(SettingsFile(), camsim_->Port());
    StartViewer();
  }

  // Each of |panes| is live: not black, moving between two grabs about a
  // second apart, and closest to its own camera's picture. Pairs of grabs
  // are taken until every pane passes or |seconds| pass (a box of the
  // start-up may still cover some panes); the last pair is then judged.
  void ExpectOwnMovingPictures(const std::vector<int>& panes, double seconds = 20) {
    const auto start = Clock::now();
    std::vector<PaneView> a, b;
    std::vector<Match> match;
    while (true) {
      Image first, second;
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      ASSERT_TRUE(Grab(&first) && FindForm(first, &x0, &y0));
      const auto t = Clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      ASSERT_TRUE(Grab(&second) && FindForm(second, &x1, &y1));
      // A gap near the 4 s loop could show the same frame twice.
      if (Since(t) <= 3.0) {
        a.clear();
        b.clear();
        for (int pane : panes) {
          a.push_back(Pane(first, x0, y0, pane));
          b.push_back(Pane(second, x1, y1, pane));
        }
        match = MatchPanes(b);
        bool all = true;
        for (std::size_t i = 0; i < panes.size(); ++i) all = all && Passes(a[i], b[i], match[i], panes[i]);
        if (all) break;
      }
      if (Since(start) > seconds) break;
    }
    ASSERT_EQ(a.size(), panes.size()) << "screen grabs took too long";
    for (std::size_t i = 0; i < panes.size(); ++i) {
      const int pane = panes[i];
      SCOPED_TRACE("pane " + std::to_string(pane));
      EXPECT_LT(b[i].black, 0.2) << "black pane";
      EXPECT_GT(Difference(a[i].rgb, b[i].rgb), 4.0) << "frozen pane";
      const Match& m = match[i];
      std::printf("pane %d: best camera %d frame %d, difference %.1f (next camera %.1f)\n", pane, m.Best(),
                  m.frame[m.Best()], m.score[m.Best()], m.Second());
      EXPECT_EQ(m.Best(), pane) << "wrong camera";
      EXPECT_LT(m.score[pane], 20.0) << "picture unlike the camera's";
      EXPECT_GT(m.Second(), m.score[pane] * 1.5) << "camera not told apart";
    }
  }

  static bool Passes(const PaneView& a, const PaneView& b, const Match& m, int pane) {
    return b.black < 0.2 && Difference(a.rgb, b.rgb) > 4.0 && m.Best() == pane && m.score[pane] < 20.0 &&
           m.Second() > m.score[pane] * 1.5;
  }

  // Pane 3 is current and live, the form in its normal layout at the
  // screen's top-left; the screen right of and below it is the black root.
  void ExpectLayoutChanges() {
    constexpr int kScreenW = 1280;
    constexpr int kFormW = 821;  // the 2 x 2 form's width
    Image screen;
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(Grab(&screen) && FindForm(screen, &x0, &y0));
    // The bottom-right quarter lies outside the form; the picture letterboxed
    // on the 5:4 screen still covers its middle.
    const auto outside = [](const Image& im) { return Region(im, 900, 600, 360, 360); };
    ASSERT_GT(outside(screen).black, 0.95);
    const int left = x0 + kCellLeft + kPitchX, top = y0 + kCellTop + kPitchY;
    const auto started = Clock::now();

    // The wheel turned over the title bar zooms the current pan/tilt camera.
    Click(x0 + 300, y0 + 12, 4);
    while (Since(started) < 10 && camsim_->CountEvents({"\"CLS\":\"PTZ\"", "ZOOM=1;"}, 3) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(camsim_->CountEvents({"\"dir\":\"in\"", "\"CLS\":\"PTZ\"", "ZOOM=1;"}, 3), 1)
        << "the wheel outside the panes did not zoom camera 3";

    Keys({"Return"});
    const auto covered = [&](const Image& im) {
      const RegionView v = outside(im);
      return v.black < 0.3 && v.green < 0.01 && Region(im, 0, 100, 40, 800).green < 0.01;
    };
    ASSERT_TRUE(WaitWhole(10, covered, &screen)) << "no full screen on Enter; outside black "
                                                 << outside(screen).black;
    KeepShot("fullscreen");
    Keys({"Escape"});
    const auto normal = [&](const Image& im) { return outside(im).black > 0.95; };
    ASSERT_TRUE(WaitWhole(10, normal, &screen)) << "full screen not left on Escape";
    KeepShot("fullscreen-left");
    std::printf("full screen and back in %.1f s\n", Since(started));

    // The gaps between the cells: the form's green until a pane covers them.
    const auto gaps = [&](const Image& im) {
      const RegionView column = Region(im, x0 + kCellLeft + kCellW + 1, y0 + kCellTop + 20, 3, 2 * kCellH);
      const RegionView row = Region(im, x0 + kCellLeft + 20, y0 + kCellTop + kCellH + 5, 2 * kCellW, 5);
      return (column.green + row.green) / 2;
    };
    ASSERT_TRUE(Grab(&screen));
    ASSERT_GT(gaps(screen), 0.8) << "the grid's gaps are not the form's green";
    // The menu's third item enlarges the pane over the four cells.
    // (xdotool's synchronous move waits for a motion: each click is made at
    // a point of its own.)
    const auto enlargeByMenu = [&](int dx) {
      Click(left + kCellW / 2 + dx, top + kCellH / 2, 3);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      Keys({"Down", "Down", "Down"});
      Image menu;
      if (Grab(&menu)) KeepShot(dx == 0 ? "menu" : "menu-again");
      Keys({"Return"});
    };
    enlargeByMenu(0);
    ASSERT_TRUE(WaitWhole(10, [&](const Image& im) { return gaps(im) < 0.05; }, &screen))
        << "pane not enlarged; green in the gaps " << gaps(screen);
    KeepShot("enlarged");
    enlargeByMenu(20);
    ASSERT_TRUE(WaitWhole(10, [&](const Image& im) { return gaps(im) > 0.8; }, &screen))
        << "pane not back in its cell; green in the gaps " << gaps(screen);

    // Wide mode: the form over the whole screen without the side panel; the
    // panes' pictures reach the screen's right edge.
    Click(x0 + kFormW - 49 + 9, y0 + 5 + 9, 1);
    const auto strip = [](const Image& im) { return Region(im, kScreenW - 100, 200, 90, 200); };
    ASSERT_TRUE(WaitWhole(10, [&](const Image& im) { return outside(im).black < 0.3 && strip(im).black < 0.2; },
                          &screen))
        << "no wide mode; right strip black " << strip(screen).black;
    // The strip must change against that grab. Grabs are compared until one
    // does: on a loaded machine a grab can take seconds, and two grabs a
    // multiple of the cameras' 4 s loop apart show the same frame.
    Image later;
    double moved = 0.0;
    const auto wideShown = Clock::now();
    while (moved <= 4.0 && Since(wideShown) < 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      ASSERT_TRUE(Grab(&later));
      moved = RegionDifference(screen, later, kScreenW - 100, 200, 90, 200);
    }
    KeepShot("wide");
    EXPECT_GT(moved, 4.0) << "the right edge is not a moving picture";
    EXPECT_LT(strip(later).green, 0.05);
    Keys({"Escape"});
    ASSERT_TRUE(WaitWhole(10, normal, &screen)) << "wide mode not left on Escape";
    std::printf("enlarge, wide mode and back after %.1f s\n", Since(started));
  }
};

TEST_F(ViewerE2ETest, FourLivePanesAndAStalledCameraReconnects) {
  const auto start = Clock::now();
  ASSERT_TRUE(StartDisplay()) << ReadText(dir_ / "xvfb.log");
  ASSERT_TRUE(StartCameras(kPanes)) << ReadText(dir_ / "camsim.log");
  StartSoundServer();
  StartViewerWithCameras();

  Image screen;
  const auto live = [](const PaneView& v) { return v.black < 0.2; };
  ASSERT_TRUE(WaitScreen(40, {0, 1, 2, 3}, live, &screen)) << "panes not live; " << seen_;
  std::printf("live after %.1f s\n", Since(start));
  ExpectOwnMovingPictures({0, 1, 2, 3});
  if (HasFailure()) return;

  // Camera 3 turns with the mouse: a click makes its pane current, a click
  // 2 pixels from the pane's left edge pans it left by 11 steps.
  if (Executable(XDOTOOL_BIN)) {
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(Grab(&screen) && FindForm(screen, &x0, &y0));
    const int left = x0 + kCellLeft + kPitchX, top = y0 + kCellTop + kPitchY;
    Click(left + kCellW / 2, top + kCellH / 2, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Click(left + 2, top + kCellH / 2, 1);
    const auto clicked = Clock::now();
    while (Since(clicked) < 10 && camsim_->CountEvents({"\"CLS\":\"PTZ\"", "PAN=-11;TILT=0;"}, 3) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(camsim_->CountEvents({"\"dir\":\"in\"", "\"CLS\":\"PTZ\"", "PAN=-11;TILT=0;"}, 3), 1)
        << "camera 3 did not pan left";
  }

  // No video from camera 0 for 20 s: the stall watchdog drops the link and
  // the pane leaves the video for the black reconnect face (with the blue
  // "Reconnecting" banner while the reconnect thread is between attempts),
  // then comes back live once the camera sends again.
  std::string answer;
  ASSERT_TRUE(camsim_->Admin("stall 0 20", &answer)) << answer;
  const auto stalled = Clock::now();
  bool bannerSeen = false;
  const auto down = [&bannerSeen](const PaneView& v) {
    bannerSeen = bannerSeen || (v.black > 0.8 && v.blue > 0.001);
    return v.black > 0.8;
  };
  ASSERT_TRUE(WaitScreen(30, {0}, down, &screen)) << "pane 0 never left the stalled video; " << seen_;
  std::printf("reconnect face after %.1f s of stall\n", Since(stalled));
  const auto back = [&bannerSeen](const PaneView& v) {
    bannerSeen = bannerSeen || (v.black > 0.8 && v.blue > 0.001);
    return v.black < 0.2;
  };
  ASSERT_TRUE(WaitScreen(40, {0}, back, &screen)) << "pane 0 not back; " << seen_;
  std::printf("live again after %.1f s of stall; banner text %s\n", Since(stalled),
              bannerSeen ? "seen" : "not caught in the grabs");
  ExpectOwnMovingPictures({0, 1, 2, 3});
  if (pulse_ && pulse_->Running()) {
    EXPECT_EQ(ReadText(dir_ / "viewer.log").find("MAudio:21"), std::string::npos) << "audio did not start";
  }

  // The wheel over the title bar zooms the current pane's camera (3); that
  // pane full screen on Enter and back on Escape; enlarged over the four
  // cells from its menu; wide mode from the title bar.
  if (Executable(XDOTOOL_BIN)) ExpectLayoutChanges();
  std::printf("total %.1f s\n", Since(start));
}


// The setup command of an administrator's pane: the choice box, then the
// camera's setup window; its video tab shows the camera's values; Save
// writes camera 0's VIDEO section (the SET reaches camsim in the designed
// order) while its pane keeps playing, and a second pane whose link drops
// meanwhile plays again.
TEST_F(ViewerE2ETest, AdministratorSavesCameraVideoSettings) {
  if (!Executable(XDOTOOL_BIN)) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(StartDisplay()) << ReadText(dir_ / "xvfb.log");
  ASSERT_TRUE(StartCameras(kPanes)) << ReadText(dir_ / "camsim.log");
  StartSoundServer();
  StartViewerWithCameras();
  Image screen;
  const auto live = [](const PaneView& v) { return v.black < 0.2; };
  ASSERT_TRUE(WaitScreen(40, {0, 1, 2, 3}, live, &screen)) << "panes not live; " << seen_;
  // Every pane plays (the automatic sign-in and its notice are over).
  ExpectOwnMovingPictures({0, 1, 2, 3}, 40);
  if (HasFailure()) return;
  int x0 = 0, y0 = 0;
  ASSERT_TRUE(Grab(&screen) && FindForm(screen, &x0, &y0));
  Click(x0 + kCellLeft + kCellW / 2, y0 + kCellTop + kCellH / 2, 1);  // pane 0 current
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  Click(x0 + kSidePanelLeft + 50, y0 + 78, 1);  // the setup button (2300)
  int bx = 0, by = 0;
  const bool choice = WindowPlace("설정 선택", &bx, &by);
  if (Grab(&screen)) KeepShot("setup-clicked");
  ASSERT_TRUE(choice) << "no choice box";
  if (Grab(&screen)) KeepShot("setup-choice");
  Click(bx + 40 + 36, by + 100 + 12, 1);  // "Camera"
  int wx = 0, wy = 0;
  ASSERT_TRUE(WindowPlace("Camera Setup", &wx, &wy)) << "no camera setup window";
  // Each tab asks camera 0 for its sections when chosen (the user tab asks
  // for the account list once the USER section has come back).
  const auto waitEvent = [&](std::initializer_list<const char*> needles, int atLeast) {
    const auto asked = Clock::now();
    while (Since(asked) < 10 && camsim_->CountEvents(needles, 0) < atLeast) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return camsim_->CountEvents(needles, 0) >= atLeast;
  };
  EXPECT_TRUE(waitEvent({"\"dir\":\"in\"", "\"CLS\":\"NETWORK\"", "\"MTD\":\"GET\""}, 1));
  const struct {
    int x;
    const char* section;
    const char* shot;
  } tabs[] = {{96, "PASSWD", "setup-user"}, {226, "MDALARM", "setup-motion"}, {346, "MAINTENANCE", "setup-maintenance"}};
  for (const auto& t : tabs) {
    Click(wx + t.x + 20, wy + 34 + 11, 1);
    const std::string cls = std::string("\"CLS\":\"") + t.section + "\"";
    EXPECT_TRUE(waitEvent({cls.c_str(), "\"MTD\":\"GET\""}, 1)) << t.section << " not asked for";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (Grab(&screen)) KeepShot(t.shot);
  }
  const int videoGets = camsim_->CountEvents({"\"dir\":\"in\"", "\"CLS\":\"VIDEO\"", "\"MTD\":\"GET\""}, 0);
  Click(wx + 156 + 34, wy + 34 + 11, 1);  // the Video tab
  const auto tabbed = Clock::now();
  while (Since(tabbed) < 10 &&
         camsim_->CountEvents({"\"dir\":\"in\"", "\"CLS\":\"VIDEO\"", "\"MTD\":\"GET\""}, 0) == videoGets) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GT(camsim_->CountEvents({"\"dir\":\"in\"", "\"CLS\":\"VIDEO\"", "\"MTD\":\"GET\""}, 0), videoGets);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (Grab(&screen)) KeepShot("setup-video");

  // Camera 1 drops its connections while the window is open.
  std::string answer;
  ASSERT_TRUE(camsim_->Admin("drop 1", &answer)) << answer;
  Click(wx + 56, wy + 251, 1);  // "DuskMode"
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Click(wx + 168 + 36, wy + 541 + 12, 1);  // Save
  const auto saved = Clock::now();
  const std::initializer_list<const char*> set = {"\"dir\":\"in\"", "\"CLS\":\"VIDEO\"", "\"MTD\":\"SET\"",
                                                  "CONTRAST=6;NIGHT_MODE=1;WIDTH=640;HEIGHT=480;DISPLAY_OSD_TIME=0;"};
  while (Since(saved) < 10 && camsim_->CountEvents(set, 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(camsim_->CountEvents(set, 0), 1) << "camera 0's VIDEO section was not written";
  EXPECT_EQ(camsim_->CountEvents({"\"dir\":\"in\"", "\"CLS\":\"VIDEO\"", "\"MTD\":\"SET\""}, 1), 0);
  EXPECT_TRUE(FindWindow("Camera Setup", true).empty()) << "the window stayed open after Save";
  if (Grab(&screen)) KeepShot("setup-saved");
  ExpectOwnMovingPictures({0, 1, 2, 3}, 40);
}

}  // namespace
