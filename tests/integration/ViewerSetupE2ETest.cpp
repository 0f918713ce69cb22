// The viewer's own setup end to end on a virtual display: an administrator's
// setup command offers the choice box, whose "Viewer" opens the viewer setup
// window; a camera added to the stored camera list appears in the side
// panel's camera combo at once, and choosing it signs the current (empty)
// pane in to that camera; a reservation added in the editor for the time
// now starts that pane's recording at once.
// The viewer runs in a time zone where it is midday, so the editor's
// default start (the next full hour) is never tomorrow's and one step up
// in the hour list is the hour now.
// Xvfb, camsim and the viewer are children of this test, stopped by PID.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"
#include "base/base.h"

namespace {

using namespace e2e;

// Pane 0 signed in to camera 0 as an administrator; pane 1 empty, its
// recordings going to |records|; a 2 x 2 grid.
void WriteSettings(const fs::path& file, int port, const fs::path& records) {
  fs::create_directories(file.parent_path());
  std::ofstream f(file);
  f << "[Global]\nLayout\\X=2\nLayout\\Y=2\n\n";
  f << "[Viewer00]\nSignin\\Url=127.0.0.1\nSignin\\Tlp=" << port << "\nSignin\\Id=admin\nSignin\\Pw="
    << ScrambleText(std::string("admin")) << "\nSignin\\VrAlias=H.264\n\n";
  f << "[Viewer01]\nRecord\\Dir=" << records.string() << "\n\n";
}

// A POSIX time zone in which the local hour is 12 now.
std::string MiddayZone() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const int east = 12 - utc.tm_hour;  // hours east of UTC
  // POSIX counts the other way round: "TST-3" is three hours east.
  return "TZ=TST" + std::string(east > 0 ? "-" : "+") + std::to_string(east > 0 ? east : -east);
}

std::vector<fs::path> Recordings(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return found;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".avi") found.push_back(it->path());
  }
  return found;
}

// The pane shows |camera|'s picture: no sign-in panel, not black, and close
// to one frame of that camera's loop.
bool ShowsCamera(const PaneView& v, int camera) {
  if (v.panel > 0.1 || v.black > 0.2) return false;
  for (int frame = 0; frame < kLoopFrames; ++frame) {
    if (Difference(v.rgb, Reference(camera, frame)) < 20.0) return true;
  }
  return false;
}

class ViewerSetupE2ETest : public ViewerFixture {
 protected:
  // Clicks a text field at (x, y) and types |text| into it.
  void TypeInto(int x, int y, const std::string& text) {
    Click(x, y, 1);
    Pause(150);
    Type(text);
  }
  // Opens the combo box at (x, y), moves its choice by |keys| and takes it.
  void Choose(int x, int y, const std::vector<std::string>& keys) {
    Click(x, y, 1);
    Pause(250);
    std::vector<std::string> all = keys;
    all.push_back("Return");
    Keys(all);
    Pause(150);
  }
  // The setup command of the current pane, then "Viewer" in the choice box;
  // the viewer setup window's place.
  void OpenViewerSetup(int x0, int y0, int* wx, int* wy, const char* shot) {
    Click(x0 + kSidePanelLeft + 50, y0 + 78, 1);  // the setup button (2300)
    int bx = 0, by = 0;
    const bool choice = WindowPlace("설정 선택", &bx, &by);
    Image screen;
    if (Grab(&screen)) KeepShot(shot);
    ASSERT_TRUE(choice) << "no choice box";
    Click(bx + 140 + 36, by + 100 + 12, 1);  // "Viewer"
    ASSERT_TRUE(WindowPlace("Viewer Setup", wx, wy)) << "no viewer setup window";
    Pause(300);
  }
};

TEST_F(ViewerSetupE2ETest, CameraListEntrySignsInAndReservationRecords) {
  if (!Executable(XDOTOOL_BIN)) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(StartDisplay()) << ReadText(dir_ / "xvfb.log");
  ASSERT_TRUE(StartCameras(2)) << ReadText(dir_ / "camsim.log");
  StartSoundServer();
  const fs::path records = dir_ / "records";
  fs::create_directories(records);
  WriteSettings(SettingsFile(), camsim_->Port(), records);
  viewerEnv_.push_back(MiddayZone());
  StartViewer();

  Image screen;
  ASSERT_TRUE(WaitScreen(40, {0}, [](const PaneView& v) { return ShowsCamera(v, 0); }, &screen))
      << "pane 0 not live; " << seen_;
  Pause(3000);  // the automatic sign-in's notice is over
  int x0 = 0, y0 = 0;
  ASSERT_TRUE(Grab(&screen) && FindForm(screen, &x0, &y0));
  Click(x0 + kCellLeft + kCellW / 2, y0 + kCellTop + kCellH / 2, 1);  // pane 0 current
  Pause(300);

  // The camera list: switched on, camera 1 added in the entry editor, saved.
  int wx = 0, wy = 0;
  OpenViewerSetup(x0, y0, &wx, &wy, "viewer-choice");
  if (HasFailure()) return;
  if (Grab(&screen)) KeepShot("viewer-general");
  Click(wx + 87 + 46, wy + 34 + 11, 1);  // the CameraList tab
  Pause(300);
  Click(wx + 16 + 36 + 8, wy + 58 + 50 + 8, 1);  // "Enable List" (2602)
  Click(wx + 16 + 205 + 20, wy + 58 + 210 + 10, 1);  // "Add" (2342)
  int px = 0, py = 0;
  ASSERT_TRUE(WindowPlace("카메라 리스트 추가", &px, &py)) << "no entry editor";
  TypeInto(px + 120, py + 58, "Gate");
  TypeInto(px + 120, py + 83, "127.0.0.1");
  TypeInto(px + 100, py + 108, std::to_string(camsim_->Port() + 1));
  TypeInto(px + 120, py + 133, "admin");
  TypeInto(px + 120, py + 158, "admin");
  if (Grab(&screen)) KeepShot("viewer-camera-entry");
  Click(px + 64 + 20, py + 205 + 10, 1);  // the editor's Save
  Pause(300);
  ASSERT_TRUE(FindWindow("카메라 리스트 추가", true).empty()) << "the entry editor refused the entry";
  if (Grab(&screen)) KeepShot("viewer-camera-list");
  Click(wx + 168 + 36, wy + 541 + 12, 1);  // Save
  Pause(500);
  ASSERT_TRUE(FindWindow("Viewer Setup", true).empty()) << "the window stayed open after Save";

  // Pane 1 current (a click on its sign-in panel's background); the side
  // panel's combo now lists the stored cameras.
  Click(x0 + kCellLeft + kPitchX + 20, y0 + kCellTop + kCellH - 15, 1);
  Pause(300);
  Click(x0 + kSidePanelLeft + 60, y0 + 29 + 10, 1);  // the camera combo (2209)
  Pause(300);
  if (Grab(&screen)) KeepShot("viewer-combo-open");
  Keys({"Down", "Return"});
  ASSERT_TRUE(WaitScreen(40, {1}, [](const PaneView& v) { return ShowsCamera(v, 1); }, &screen)) << "pane 1 not signed in from the list; " << seen_;
  if (Grab(&screen)) KeepShot("viewer-pane1-live");
  Pause(3000);  // the sign-in's notice is over
  EXPECT_TRUE(Recordings(records).empty()) << "pane 1 recorded before any reservation";

  // A reservation of pane 1 from the hour now for an hour and a half, used.
  Click(x0 + kCellLeft + kPitchX + kCellW / 2, y0 + kCellTop + kCellH / 2 + 20, 1);
  Pause(300);
  OpenViewerSetup(x0, y0, &wx, &wy, "viewer-choice-2");
  if (HasFailure()) return;
  Click(wx + 181 + 40, wy + 34 + 11, 1);  // the Reservation tab
  Pause(300);
  Click(wx + 16 + 180 + 20, wy + 58 + 130 + 8, 1);  // "Add" (2342)
  ASSERT_TRUE(WindowPlace("예약 녹화 추가", &px, &py)) << "no reservation editor";
  TypeInto(px + 200, py + 58, "Front door");
  Choose(px + 195, py + 160, {"Up"});    // the hour: 13 by default, 12 now
  Choose(px + 170, py + 210, {"Down"});  // duration 1 hour (and 30 minutes)
  Choose(px + 200, py + 240, {"Up"});    // used: "O"
  if (Grab(&screen)) KeepShot("viewer-reservation-entry");
  Click(px + 69 + 20, py + 260 + 10, 1);  // the editor's Save
  Pause(300);
  ASSERT_TRUE(FindWindow("예약 녹화 추가", true).empty()) << "the reservation editor refused the entry";
  if (Grab(&screen)) KeepShot("viewer-reservations");
  Click(wx + 168 + 36, wy + 541 + 12, 1);  // Save
  const auto saved = Clock::now();
  std::vector<fs::path> files;
  while (Since(saved) < 30 && files.empty()) {
    Pause(500);
    files = Recordings(records);
  }
  ASSERT_FALSE(files.empty()) << "the reservation did not record";
  std::printf("reservation recording %s after %.1f s\n", files.front().string().c_str(), Since(saved));
  EXPECT_NE(files.front().string().find("VIEWER01"), std::string::npos) << "recorded by another pane";
  // It grows: the recorder writes frames into it.
  const auto first = fs::file_size(files.front());
  Pause(3000);
  EXPECT_GT(fs::file_size(files.front()), first) << "the reservation's file does not grow";
  if (Grab(&screen)) KeepShot("viewer-recording");
}

}  // namespace
