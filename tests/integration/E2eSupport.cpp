/*
 * Runs the end-to-end viewer tests' helpers: it starts a virtual X display, a sound server, a
 * window manager, the camera simulator and the viewer as child processes inside a per-process
 * temporary folder. It drives them with xdotool and xprop, grabs the screen with import as a P6
 * PPM and measures the grab against colour thresholds and a downscaled reference picture.
 * StartDisplay fills display_, which every later launch, tool call and grab passes on, so it must
 * run first. FindForm locates the viewer's form in a grab, Pane cuts one cell relative to it, and
 * Difference compares that cell with Reference. TearDown stops the children in reverse order and
 * checks their logs for sanitizer reports.
 */
#include "E2eSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/PatternRgb.h"

namespace e2e {

using testsupport::ChildProcess;

namespace {

// A child with its output in |log| and |env| added to its environment.
std::unique_ptr<ChildProcess> StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                         const fs::path& log) {
  return std::make_unique<ChildProcess>(argv, testsupport::ChildOptions{log.string(), env});
}

}  // namespace

// Seconds elapsed since t, used by the polling loops below as their time limit.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string ReadText(const fs::path& file) { return testsupport::ReadText(file.string()); }

// An empty path is refused without calling access; otherwise true only when the file is executable
// for this process.
bool Executable(const char* path) { return path[0] != '\0' && access(path, X_OK) == 0; }

bool ReadPpm(const fs::path& file, Image* image) {
  const std::string data = ReadText(file);
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> image->width >> image->height >> maxval;
  if (magic != "P6" || maxval != 255 || image->width <= 0 || image->height <= 0) return false;
  // The pixels start one byte after maxval, past the single whitespace that ends the header: for
  // "P6\n4 2\n255\n" tellg is 10 after reading 255, so the pixels start at 11.
  const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
  // Bytes of pixel data, computed in size_t: a 4 x 2 image needs 24.
  const std::size_t size = static_cast<std::size_t>(image->width) * image->height * 3;
  // A file shorter than its header plus pixels is refused rather than read past its end.
  if (data.size() < start + size) return false;
  image->rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                    data.begin() + static_cast<std::ptrdiff_t>(start + size));
  return true;
}

// Rows are scanned top to bottom, each left to right, and the first pixel with any channel above
// 16 is taken as the form's top-left corner on a near-black background. True only when a 2 x 2
// grid of panes fits from there. x0 and y0 are set even when false, and left untouched when no
// pixel qualifies.
bool FindForm(const Image& im, int* x0, int* y0) {
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) {
      const unsigned char* p = im.At(x, y);
      if (p[0] > 16 || p[1] > 16 || p[2] > 16) {
        *x0 = x;
        *y0 = y;
        return x + 2 * kPitchX <= im.width && y + kCellTop + 2 * kPitchY <= im.height;
      }
    }
  }
  return false;
}

// The simulator's picture at twice the cell size, halved as the viewer's
// scaling does (the mean of each 2 x 2 block).
std::vector<unsigned char> Reference(int camera, int frame) {
  constexpr int w = 2 * kCellW;
  const std::vector<unsigned char> full = testsupport::PatternRgb(camera, frame, w, 2 * kCellH);
  std::vector<unsigned char> out(static_cast<std::size_t>(kCellW) * kCellH * 3);
  for (int row = 0; row < kCellH; ++row) {
    for (int col = 0; col < kCellW; ++col) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        // k walks the 2 x 2 block: k / 2 picks the row and k % 2 the column, so k = 3 is the pixel
        // at (2 * col + 1, 2 * row + 1).
        for (int k = 0; k < 4; ++k) sum += full[((2 * row + k / 2) * static_cast<std::size_t>(w) + 2 * col + k % 2) * 3 + c];
        // Adding 2 before dividing rounds the mean to nearest: a sum of 10 gives 3, a sum of 9
        // gives 2.
        out[(static_cast<std::size_t>(row) * kCellW + col) * 3 + c] = static_cast<unsigned char>((sum + 2) / 4);
      }
    }
  }
  return out;
}

PaneView Pane(const Image& im, int x0, int y0, int pane) {
  PaneView v;
  // Pane 0 is top-left, pane 1 top-right, pane 2 bottom-left and pane 3 bottom-right: the column
  // is pane % 2 and the row is pane / 2.
  const int left = x0 + kCellLeft + (pane % 2) * kPitchX, top = y0 + kCellTop + (pane / 2) * kPitchY;
  int black = 0, blue = 0, panel = 0, n = 0;
  v.rgb.assign(static_cast<std::size_t>(kCellW) * kCellH * 3, 0);
  for (int y = 0; y < kCellH; ++y) {
    for (int x = 0; x < kCellW; ++x) {
      const unsigned char* p = im.At(left + x, top + y);
      std::memcpy(&v.rgb[(static_cast<std::size_t>(y) * kCellW + x) * 3], p, 3);
      // Every pixel is copied into rgb, but only those at least kInset from each edge count
      // towards the shares, so the cell's border cannot sway them.
      if (x < kInset || y < kInset || x >= kCellW - kInset || y >= kCellH - kInset) continue;
      ++n;
      if (p[0] < 24 && p[1] < 24 && p[2] < 24) ++black;
      if (p[0] < 80 && p[1] < 80 && p[2] > 160) ++blue;
      if (std::abs(p[0] - 165) < 8 && std::abs(p[1] - 198) < 8 && std::abs(p[2] - 99) < 8) ++panel;
    }
  }
  // Shares of counted pixels: black has all channels below 24, blue is strong blue over weak red
  // and green, and panel lies within 7 of (165, 198, 99).
  v.black = static_cast<double>(black) / n;
  v.blue = static_cast<double>(blue) / n;
  v.panel = static_cast<double>(panel) / n;
  return v;
}

// Mean absolute channel difference, from 0 to 255, over the inset area, sampling every second
// pixel in each direction. Both vectors must be laid out as Pane and Reference produce them,
// kCellW by kCellH by 3.
double Difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  double sum = 0.0;
  int n = 0;
  for (int y = kInset; y < kCellH - kInset; y += 2) {
    for (int x = kInset; x < kCellW - kInset; x += 2) {
      const std::size_t at = (static_cast<std::size_t>(y) * kCellW + x) * 3;
      for (int c = 0; c < 3; ++c) sum += std::abs(a[at + c] - b[at + c]);
      n += 3;
    }
  }
  return sum / n;
}

// Samples every second pixel of the rectangle, clipped at the image's right and bottom edges.
// Green counts pixels within 11 of either of two greens. With no sampled pixel, the shares keep
// RegionView's defaults.
RegionView Region(const Image& im, int left, int top, int width, int height) {
  int black = 0, green = 0, n = 0;
  for (int y = top; y < top + height && y < im.height; y += 2) {
    for (int x = left; x < left + width && x < im.width; x += 2) {
      const unsigned char* p = im.At(x, y);
      ++n;
      if (p[0] < 24 && p[1] < 24 && p[2] < 24) ++black;
      const auto near = [p](int r, int g, int b) {
        return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12;
      };
      if (near(150, 190, 110) || near(74, 132, 107)) ++green;
    }
  }
  RegionView v;
  if (n > 0) {
    v.black = static_cast<double>(black) / n;
    v.green = static_cast<double>(green) / n;
  }
  return v;
}

// No clipping here, so the rectangle must lie within both images; an empty rectangle gives 0.
double RegionDifference(const Image& a, const Image& b, int left, int top, int width, int height) {
  double sum = 0.0;
  int n = 0;
  for (int y = top; y < top + height; y += 2) {
    for (int x = left; x < left + width; x += 2) {
      for (int c = 0; c < 3; ++c) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
      n += 3;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

// The tolerance is inclusive, unlike Region's strict bound: a tolerance of 0 needs an exact match.
// The result is the share of sampled pixels that match, or 0 when none are sampled.
double ColourShare(const Image& im, int left, int top, int width, int height, int r, int g, int b, int tolerance) {
  int hits = 0, n = 0;
  for (int y = top; y < top + height && y < im.height; y += 2) {
    for (int x = left; x < left + width && x < im.width; x += 2) {
      const unsigned char* p = im.At(x, y);
      ++n;
      if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) {
        ++hits;
      }
    }
  }
  return n > 0 ? static_cast<double>(hits) / n : 0.0;
}


// The folder is named by process id so that concurrent test processes do not collide. The runtime
// folder is owner-only, as the XDG base directory rules require of XDG_RUNTIME_DIR.
void ViewerFixture::SetUp() {
  if (!Executable(XVFB_BIN)) GTEST_SKIP() << "Xvfb is not installed: no virtual display for the viewer";
  if (!Executable(IMPORT_BIN)) GTEST_SKIP() << "import (ImageMagick) is not installed: no screen grabs";
  dir_ = fs::temp_directory_path() / ("tessora-e2e-" + std::to_string(getpid()));
  fs::create_directories(dir_ / "runtime");
  fs::permissions(dir_ / "runtime", fs::perms::owner_all);
  fs::create_directories(dir_ / "data");
}

void ViewerFixture::TearDown() {
  // Viewer first, then the cameras, then the display.
  if (viewer_) viewer_->Stop();
  if (camsim_) camsim_->Stop();
  if (pulse_) pulse_->Stop();
  if (wm_) wm_->Stop();
  if (xvfb_) xvfb_->Stop();
  // Logs are read after every child has stopped, so reports written at exit are included.
  for (const char* log : {"viewer.log", "camsim.log"}) {
    const std::string text = ReadText(dir_ / log);
    if (testsupport::SanitizerReport(text)) ADD_FAILURE() << log << ":\n" << text;
  }
  if (HasFailure()) std::printf("viewer log:\n%s\n", ReadText(dir_ / "viewer.log").c_str());
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

bool ViewerFixture::StartDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // The read end is close-on-exec so Xvfb does not inherit it.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
  // With -displayfd, Xvfb picks a free display and writes its number and a newline to the given
  // descriptor.
  xvfb_ = StartChild(std::vector<std::string>{XVFB_BIN, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                              "-nolisten", "tcp", "-br", "-noreset"},
                     std::vector<std::string>{}, dir_ / "xvfb.log");
  // Closing the parent's write end lets read return 0 if Xvfb exits without writing, instead of
  // waiting out the poll.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  // The digits read, such as "1", become the display name ":1".
  display_ = ":" + number;
  return true;
}

// Without a sound server the viewer reports that audio cannot start.
bool ViewerFixture::StartSoundServer() {
  if (!Executable(PULSEAUDIO_BIN)) return false;
  // -n skips the default configuration, loading only the unix socket protocol and a null sink, so
  // there is an output with no sound hardware.
  pulse_ = StartChild(
      std::vector<std::string>{PULSEAUDIO_BIN, "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
                               "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=e2e_out"},
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(), "HOME=" + dir_.string()},
      dir_ / "pulse.log");
  const fs::path socket = dir_ / "runtime" / "pulse" / "native";
  const auto start = Clock::now();
  while (Since(start) < 30 && pulse_->Running() && !fs::exists(socket)) Pause(50);
  // Ready once the native socket exists; the wait ends after 30 s or earlier if the server exits.
  return fs::exists(socket);
}

bool ViewerFixture::StartCameras(int cameras) {
  std::ofstream(dir_ / "camsim.ini") << "[global]\nloop_seconds = 4\n";
  camsim_ = std::make_unique<testsupport::Camsim>(CAMSIM_BIN);
  testsupport::CamsimOptions options;
  options.cameras = cameras;
  options.config = (dir_ / "camsim.ini").string();
  // The result is whatever the simulator's own start reports.
  return camsim_->Start(dir_.string(), options);
}

// Ready once the root window carries _NET_SUPPORTING_WM_CHECK, which xprop prints as a window id.
// Polls every 100 ms for up to 30 s while openbox runs.
bool ViewerFixture::StartWindowManager() {
  if (!Executable(OPENBOX_BIN) || !Executable(XPROP_BIN)) return false;
  wm_ = StartChild(std::vector<std::string>{OPENBOX_BIN}, std::vector<std::string>{"DISPLAY=" + display_},
                   dir_ / "openbox.log");
  const auto start = Clock::now();
  while (Since(start) < 30 && wm_->Running()) {
    if (ToolOutput({XPROP_BIN, "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos) {
      return true;
    }
    Pause(100);
  }
  return false;
}

// Configuration and data folders sit inside the test folder, so each run starts from empty
// settings.
void ViewerFixture::StartViewer() { viewer_ = LaunchViewer({}, dir_ / "config", dir_ / "data", "viewer.log"); }

std::unique_ptr<ChildProcess> ViewerFixture::LaunchViewer(const std::vector<std::string>& args, const fs::path& config,
                                                          const fs::path& data, const std::string& log) {
  std::vector<std::string> argv{VIEWER_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // No OpenGL integration: on the virtual display the viewer shows its
  // pictures on the RGB surfaces anyway (the YUV ones need a graphics card's
  // OpenGL), and with it Qt loads Mesa's software driver and unloads it at
  // exit, leaving a block the address sanitizer's leak check reports from a
  // library no longer loaded.
  std::vector<std::string> env{"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "QT_XCB_GL_INTEGRATION=none",
                               "XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + data.string(),
                               "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(), "HOME=" + dir_.string()};
  // Variables a test put in viewerEnv_ are added after the defaults above.
  env.insert(env.end(), viewerEnv_.begin(), viewerEnv_.end());
  return StartChild(argv, env, dir_ / log);
}

void ViewerFixture::Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits up to 10 s for the tool to exit, then Stop ends one still running; its output goes to
// xdotool.log.
void ViewerFixture::RunTool(const std::vector<std::string>& argv) {
  ChildProcess tool(argv, testsupport::ChildOptions{(dir_ / "xdotool.log").string(), {"DISPLAY=" + display_}});
  const auto start = Clock::now();
  while (tool.Running() && Since(start) < 10) Pause(20);
  tool.Stop(100);
}

std::string ViewerFixture::ToolOutput(const std::vector<std::string>& argv) {
  const fs::path out = dir_ / "tool.out";
  {
    // The inner scope ends the child before the file is read, so the output is complete. Every
    // call reuses tool.out.
    ChildProcess tool(argv, testsupport::ChildOptions{out.string(), {"DISPLAY=" + display_}});
    const auto start = Clock::now();
    while (tool.Running() && Since(start) < 10) Pause(20);
    tool.Stop(100);
  }
  return ReadText(out);
}

bool ViewerFixture::WindowPlace(const std::string& title, int* x, int* y) {
  const auto start = Clock::now();
  // Polls every 200 ms for up to 10 s. getwindowgeometry --shell prints lines such as "X=120" and
  // "Y=45", giving 120 and 45.
  while (Since(start) < 10) {
    const std::string id = FindWindow(title, true);
    if (!id.empty()) {
      const std::string g = ToolOutput({XDOTOOL_BIN, "getwindowgeometry", "--shell", id});
      const std::size_t xs = g.find("X="), ys = g.find("Y=");
      if (xs != std::string::npos && ys != std::string::npos) {
        *x = std::atoi(g.c_str() + xs + 2);
        *y = std::atoi(g.c_str() + ys + 2);
        return true;
      }
    }
    Pause(200);
  }
  return false;
}

std::string ViewerFixture::FindWindow(const std::string& title, bool visible) {
  std::vector<std::string> argv{XDOTOOL_BIN, "search"};
  if (visible) argv.push_back("--onlyvisible");
  // The title is anchored at both ends so that only an exact name matches.
  argv.insert(argv.end(), {"--name", "^" + title + "$"});
  const std::string out = ToolOutput(argv);
  const std::size_t end = out.find_first_not_of("0123456789");
  // Only the leading digits are kept, the first window id; an empty result means no window
  // matched.
  return out.substr(0, end);
}

std::string ViewerFixture::WindowState(const std::string& window) {
  const std::string out = ToolOutput({XPROP_BIN, "-id", window, "WM_STATE"});
  const std::string label = "window state: ";
  const std::size_t at = out.find(label);
  // The text after the label up to the line end, such as "Normal"; empty when xprop prints no
  // state.
  if (at == std::string::npos) return {};
  const std::size_t from = at + label.size();
  return out.substr(from, out.find_first_of("\r\n", from) - from);
}

void ViewerFixture::Click(int x, int y, int button) {
  // --sync waits for the pointer to arrive before clicking.
  RunTool({XDOTOOL_BIN, "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

void ViewerFixture::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> argv{XDOTOOL_BIN, "key", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  RunTool(argv);
}

// "--" keeps text that begins with '-' from being read as an option.
void ViewerFixture::Type(const std::string& text) { RunTool({XDOTOOL_BIN, "type", "--delay", "60", "--", text}); }

void ViewerFixture::KeepShot(const char* name) {
  const char* shots = std::getenv("TESSORA_E2E_SHOTS");
  // Shots are kept only when TESSORA_E2E_SHOTS names a folder; copy errors are ignored.
  if (shots == nullptr) return;
  std::error_code ignored;
  fs::copy_file(dir_ / "grab.ppm", fs::path(shots) / (std::string(name) + ".ppm"), fs::copy_options::overwrite_existing,
                ignored);
}

bool ViewerFixture::Grab(Image* image) {
  const fs::path file = dir_ / "grab.ppm";
  std::error_code ignored;
  // The previous grab is removed first so that a failed import makes ReadPpm fail instead of
  // returning a stale picture.
  fs::remove(file, ignored);
  ChildProcess grab({IMPORT_BIN, "-display", display_, "-window", "root", "-depth", "8", file.string()},
                    testsupport::ChildOptions{(dir_ / "import.log").string(), {}});
  const auto start = Clock::now();
  while (grab.Running() && Since(start) < 20) Pause(20);
  grab.Stop(100);
  // Debugging aid: TESSORA_E2E_KEEP_GRAB=FILE keeps the last grab.
  if (const char* keep = std::getenv("TESSORA_E2E_KEEP_GRAB")) {
    fs::copy_file(file, keep, fs::copy_options::overwrite_existing, ignored);
  }
  return ReadPpm(file, image);
}

// TESSORA_E2E_VERBOSE prints the pane figures of every grab.
void ViewerFixture::NotePane(double at, int pane, const PaneView& v) {
  // seen_ keeps only the latest pane's figures, for a test to report in a failure message.
  seen_ = "pane " + std::to_string(pane) + ": black " + std::to_string(v.black) + ", blue " + std::to_string(v.blue) +
          ", panel " + std::to_string(v.panel);
  if (std::getenv("TESSORA_E2E_VERBOSE")) std::printf("%.1f %s\n", at, seen_.c_str());
}

}  // namespace e2e
