// Sign-in, replies and the engine against the test camera on loopback.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "TestCamera.h"
#include "base/base.h"
#include "link/CameraCommands.h"
#include "link/ControlChannel.h"
#include "link/LinkEngine.h"
#include "link/LinkMessages.h"

namespace {

// Starts the link engine once before the first test of the binary and stops it after the last, so
// every test below runs against a live engine.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(StartLinkEngine(), 1); }
  void TearDown() override { StopLinkEngine(); }
};
// Registering during static initialisation puts the environment in place before the tests run;
// gtest owns the object from here on.
const auto* const g_engine = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Default sign-in reply: an ACK whose version the viewer accepts, the camera's id 7_99, and the
// login fields that AcceptedSignInCarriesTheRequestAndLoginInfo reads back as LoginInfo values.
constexpr const char* kAccept =
    "CMD#OPEN\nCLS#CONTROL\nRSP#ACK\nSTID#7_99\nVER#0,5,0,0\nGROUP#1\nMODEL#33554432\n"
    "NOW#1000\nZONE#24\nFLASH#1\nFHORZ#1\nFVERT#0\nGIO_ENABLE#1\nMD_ENABLE#1\n"
    "SENSOR_ENABLE#0\nSENSOR_ACTIVE#1\nGI_01#0\nGO_01#1";

// A slot signed in to the test camera; closed at the end of the test.
class SignedIn : public ::testing::Test {
 protected:
  // The slot number also appears as the "3_" prefix of the viewer's STID in the sign-in request.
  static constexpr int kSlot = 3;
  // Binds the slot to the recording window and the test camera's port, then sends the sign-in as
  // admin/secret with 0 as the last argument, which makes the request's USE_MJPEG line read 0. The
  // camera answers with reply and captures the request. The accepted socket is kept in control so
  // later messages can be written to it and read from it.
  void SignIn(const std::string& reply = kAccept) {
    ASSERT_EQ(PrepareLink(kSlot, &window, "127.0.0.1", camera.port()), 1);
    ASSERT_EQ(OpenControl(kSlot, "admin", "secret", 0), 1);
    control = camera.AcceptSignIn(reply, &request);
    ASSERT_GE(control, 0);
  }
  // Closing the slot and clearing its setup targets gives the next test a fresh slot 3, even after
  // a failed assertion.
  void TearDown() override {
    CloseLink(kSlot);
    GetSetupReplyTargets(kSlot).Clear();
  }
  // Returns the destination id that CopyLinkIds reports for the slot: "TESSORA" until an accepted
  // reply supplies an STID, and the camera's STID after that.
  std::string Dtid() {
    char stid[kLinkIdSize], dtid[kLinkIdSize];
    CopyLinkIds(kSlot, stid, dtid);
    return dtid;
  }
  TestCamera camera;
  RecordingWindow window;
  std::string request;
  int control = -1;
};

TEST_F(SignedIn, AcceptedSignInCarriesTheRequestAndLoginInfo) {
  SignIn();
  EXPECT_EQ(LineValue(request, "SRC"), "V");
  EXPECT_EQ(LineValue(request, "DTID"), "TESSORA");
  EXPECT_EQ(LineValue(request, "STID").rfind("3_", 0), 0u);
  EXPECT_EQ(LineValue(request, "CMD"), "OPEN");
  EXPECT_EQ(LineValue(request, "CLS"), "CONTROL");
  EXPECT_EQ(LineValue(request, "ID"), "admin");
  // The password is sent scrambled; UnscrambleText turns the PW line back into the typed text.
  EXPECT_EQ(UnscrambleText(LineValue(request, "PW")), "secret");
  EXPECT_EQ(LineValue(request, "USE_MJPEG"), "0");
  // CURRENT_TIME is the viewer's clock when the request is sent, allowed 5 s of drift.
  EXPECT_NEAR(std::stol(LineValue(request, "CURRENT_TIME")), static_cast<long>(time(nullptr)), 5);

  ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED));
  const Recorded r = window.Last(WM_LOGIN_ACCEPTED);
  // The login result is recorded as sent, while the replies in RepliesRouteToWindowMessages must
  // arrive posted.
  EXPECT_TRUE(r.sent);
  EXPECT_EQ(r.wParam, 1u);
  // NOW#1000 combined with ZONE#24 gives 1000 + 12600 seconds; SignInOutcomes shows that zones
  // outside the accepted range leave NOW unchanged.
  EXPECT_EQ(r.info.cameraTime, 1000 + 12600);
  EXPECT_EQ(r.info.model, 33554432);
  EXPECT_EQ(r.info.flash, 1);
  EXPECT_EQ(r.info.horizontalFlip, 1);
  EXPECT_EQ(r.info.ioEnabled, 1);
  EXPECT_EQ(r.info.sensorActive, 1);
  EXPECT_EQ(r.info.generalOutput1, 1);
  // Once the ACK arrives, the slot's DTID is the camera's STID rather than "TESSORA".
  EXPECT_EQ(Dtid(), "7_99");

  // Later messages carry the camera's id.
  ASSERT_EQ(SendAliveRequest(kSlot), 1);
  // ReadMessage returns the next whole message the viewer wrote on the control socket.
  const std::string alive = camera.ReadMessage(control);
  EXPECT_EQ(LineValue(alive, "DTID"), "7_99");
  EXPECT_EQ(LineValue(alive, "CMD"), "ALIVE");
  EXPECT_EQ(LineValue(alive, "MTD"), "SET");
  ASSERT_EQ(SendCloseRequest(kSlot), 1);
  // A close request ends with its CMD line followed by the blank line that ends every message.
  EXPECT_EQ(camera.ReadMessage(control).find("DTID#7_99\nCMD#CLOSE\n\n") != std::string::npos, true);
}

// One sign-in reply and its outcome. lParam is checked only for refusals and cameraTime only for
// acceptances.
struct RefusalCase {
  const char* name;
  std::string reply;
  unsigned message;
  std::intptr_t lParam;
  std::string dtid;
  std::int64_t cameraTime;
};

TEST_F(SignedIn, SignInOutcomes) {
  // A 40-character STID; the slot keeps only its first 31 characters as DTID.
  const std::string longStid(40, 'S');
  const RefusalCase cases[] = {
      {"501", "CMD#OPEN\nCLS#CONTROL\nRSP#NAK\nCODE#501", WM_LOGIN_REFUSED, 501, "TESSORA", 0},
      {"502", "CMD#OPEN\nCLS#CONTROL\nRSP#NAK\nCODE#502\nSTID#9_9", WM_LOGIN_REFUSED, 502, "TESSORA", 0},
      {"505", "CMD#OPEN\nCLS#CONTROL\nRSP#NAK\nCODE#505", WM_LOGIN_REFUSED, 505, "TESSORA", 0},
      {"wrong version", "CMD#OPEN\nCLS#CONTROL\nRSP#ACK\nSTID#8_1\nVER#0,5,0,1", WM_LOGIN_REFUSED, 506,
       "8_1", 0},
      {"ACK with a blank", "CMD#OPEN\nCLS#CONTROL\nRSP#ACK \nCODE#0", WM_LOGIN_REFUSED, 0, "TESSORA", 0},
      {"zone 15, no group", "CMD#OPEN\nCLS#CONTROL\nRSP#ACK\nSTID#1_2\nVER#0,5,0,0\nNOW#5000\nZONE#15",
       WM_LOGIN_ACCEPTED, 0, "1_2", 5000},
      {"zone out of range", "CMD#OPEN\nCLS#CONTROL\nRSP#ACK\nSTID#1_2\nVER#0,5,0,0\nNOW#5000\nZONE#38",
       WM_LOGIN_ACCEPTED, 0, "1_2", 5000},
      {"negative zone", "CMD#OPEN\nCLS#CONTROL\nRSP#ACK\nSTID#1_2\nVER#0,5,0,0\nNOW#5000\nZONE#-1",
       WM_LOGIN_ACCEPTED, 0, "1_2", 5000},
      {"long STID", "CMD#OPEN\nCLS#CONTROL\nRSP#ACK\nSTID#" + longStid + "\nVER#0,5,0,0\nZONE#0\nNOW#0",
       WM_LOGIN_ACCEPTED, 0, std::string(31, 'S'), -720 * 60},
  };
  // Each case signs in again on the same slot with its own window and closes the slot at the end,
  // so no case's ids or messages carry into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow local;
    ASSERT_EQ(PrepareLink(kSlot, &local, "127.0.0.1", camera.port()), 1);
    ASSERT_EQ(OpenControl(kSlot, "user", "pw", 1), 1);
    const int fd = camera.AcceptSignIn(c.reply);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(local.WaitFor(c.message));
    const Recorded r = local.Last(c.message);
    // A refusal carries the camera's CODE in lParam. An ACK with the wrong version is refused with
    // 506. "ACK " with a trailing blank does not count as an ACK and gives 0.
    if (c.message == WM_LOGIN_REFUSED) {
      EXPECT_EQ(r.lParam, c.lParam);
    } else {
      // Without MODEL or GROUP, the accepted record has model 0 and wParam 0. ZONE#15, ZONE#38 and
      // ZONE#-1 all leave NOW#5000 as it is, while ZONE#0 with NOW#0 gives -43200 (-720 * 60).
      EXPECT_EQ(r.info.cameraTime, c.cameraTime);
      EXPECT_EQ(r.wParam, 0u);
      EXPECT_EQ(r.info.model, 0);
    }
    // A NAK never takes the camera's STID, not even 502's 9_9. The wrong-version ACK does leave
    // its STID 8_1 behind.
    EXPECT_EQ(Dtid(), c.dtid);
    // Every sign-in produces exactly one window message, whatever the reply.
    EXPECT_EQ(local.All().size(), 1u);
    CloseLink(kSlot);
  }
}

struct RouteCase {
  const char* name;
  std::string bytes;  // what the camera writes
  unsigned message;   // expected message, 0 for none
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// Each case is followed by an ALIVE reply; the window must then hold exactly
// the expected message (or nothing) before WM_ALIVE_ACK.
TEST_F(SignedIn, RepliesRouteToWindowMessages) {
  SignIn();
  ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED));
  // Cases with message 0 must leave the window untouched. These are: a CLOSE that is not ACKed, a
  // motion ALARM whose MTD is not DETECT, a flip NAK, a MIC STOP NAK, a PTZ reply, an AUDIO GET
  // with no form registered, and the two messages built with extra CameraMessage arguments. Bytes
  // in front of a message start are dropped, and the message after them still routes.
  const RouteCase cases[] = {
      {"vstream ack", CameraMessage("CMD#OPEN\nCLS#VSTREAM\nRSP#ACK"), WM_VSTREAM_OPENED, 0, 0},
      {"vstream nak", CameraMessage("CMD#OPEN\nCLS#VSTREAM\nRSP#NAK"), WM_VSTREAM_REFUSED, 0, 0},
      {"astream ack", CameraMessage("CMD#OPEN\nCLS#ASTREAM\nRSP#ACK"), WM_ASTREAM_OPENED, 0, 0},
      {"astream missing rsp", CameraMessage("CMD#OPEN\nCLS#ASTREAM"), WM_ASTREAM_REFUSED, 0, 0},
      {"close 402", CameraMessage("CMD#CLOSE\nRSP#ACK\nCODE#402"), WM_CAMERA_CLOSE, 0, 402},
      {"close without ack", CameraMessage("CMD#CLOSE\nRSP#NAK\nCODE#401"), 0, 0, 0},
      {"motion alarm", CameraMessage("CMD#ALARM\nCLS#MOTION\nMTD#DETECT"), WM_MOTION_ALARM, 0, 0},
      {"motion not detect", CameraMessage("CMD#ALARM\nCLS#MOTION\nMTD#CLEAR"), 0, 0, 0},
      {"sensor alarm", CameraMessage("CMD#ALARM\nCLS#SENSOR\nMTD#DETECT\nSENSOR_ACTIVE#1"), WM_SENSOR_ALARM, 1, 0},
      {"camera key", CameraMessage("CMD#CONTROL\nCLS#KEY\nMTD#GET\nRSP#ACK"), WM_CAMERA_KEY, 0, 0},
      {"video play nak", CameraMessage("CMD#CONTROL\nCLS#VIDEO\nMTD#PLAY\nRSP#NAK"), WM_VIDEO_PLAY_NAK, 0, 0},
      {"video stop ack", CameraMessage("CMD#CONTROL\nCLS#VIDEO\nMTD#STOP\nRSP#ACK"), WM_VIDEO_STOP_ACK, 0, 0},
      {"flip ack", CameraMessage("CMD#CONTROL\nCLS#VIDEO\nMTD#SET\nRSP#ACK\nFHORZ#1\nFVERT#1"), WM_VIDEO_FLIP_ACK, 1, 1},
      {"flip nak", CameraMessage("CMD#CONTROL\nCLS#VIDEO\nMTD#SET\nRSP#NAK"), 0, 0, 0},
      {"mic play nak code 0", CameraMessage("CMD#CONTROL\nCLS#MIC\nMTD#PLAY\nRSP#NAK\nCODE#0"), WM_MIC_PLAY_NAK, 0, 0},
      {"mic play nak code 7", CameraMessage("CMD#CONTROL\nCLS#MIC\nMTD#PLAY\nRSP#NAK\nCODE#7"), WM_MIC_PLAY_NAK, 0, 7},
      {"mic stop nak", CameraMessage("CMD#CONTROL\nCLS#MIC\nMTD#STOP\nRSP#NAK"), 0, 0, 0},
      {"spk play ack", CameraMessage("CMD#CONTROL\nCLS#SPK\nMTD#PLAY\nRSP#ACK"), WM_SPK_PLAY_ACK, 0, 0},
      {"motion clr nak", CameraMessage("CMD#CONTROL\nCLS#MOTION\nMTD#CLR\nRSP#NAK"), WM_MOTION_CLR_NAK, 0, 0},
      {"ptz reply ignored", CameraMessage("CMD#CONTROL\nCLS#PTZ\nMTD#SET\nRSP#ACK"), 0, 0, 0},
      {"from a viewer", CameraMessage("CMD#CLOSE\nRSP#ACK\nCODE#401", "V", "V"), 0, 0, 0},
      {"not to a viewer", CameraMessage("CMD#CLOSE\nRSP#ACK\nCODE#401", "C", "C"), 0, 0, 0},
      {"garbage before SRC", "tail of a broken message\n\n" + CameraMessage("CMD#CLOSE\nRSP#ACK\nCODE#403"),
       WM_CAMERA_CLOSE, 0, 403},
      {"network set", CameraMessage("CMD#SETUP\nCLS#NETWORK\nMTD#SET\nRSP#ACK"), WM_SETUP_NETWORK_SET, 0, 0},
      {"update progress", CameraMessage("CMD#SETUP\nCLS#MAINTENANCE\nMTD#UPDATE_START\nRSP#ACK\nCODE#30"),
       WM_UPDATE_PROGRESS, 0, 30},
      {"update failed", CameraMessage("CMD#SETUP\nCLS#MAINTENANCE\nMTD#UPDATE_START\nRSP#NAK\nCODE#2"),
       WM_UPDATE_FAILED, 0, 2},
      {"mdalarm connect nak", CameraMessage("CMD#SETUP\nCLS#MDALARM\nMTD#CONNECT\nRSP#NAK"),
       WM_SETUP_MDALARM_CONNECT, 0, 0},
      {"setup nak is told to the window", CameraMessage("CMD#SETUP\nCLS#VIDEO\nMTD#GET\nRSP#NAK\nVAR#RES=1;"),
       WM_SETUP_REFUSED, 5, 0},
      {"a refused change names its section", CameraMessage("CMD#SETUP\nCLS#PASSWD\nMTD#DEL\nRSP#NAK"),
       WM_SETUP_REFUSED, 4, 1},
      {"audio get without form", CameraMessage("CMD#SETUP\nCLS#AUDIO\nMTD#GET\nRSP#ACK\nVAR#ALLOW_MIC=1;"), 0, 0, 0},
  };
  int alive = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = window.All().size();
    // The ALIVE reply written right behind each case acts as a fence. Replies are handled in
    // order, so once WM_ALIVE_ACK number alive is recorded, the case's own message, if it has one,
    // is already there.
    camera.Write(control, c.bytes + CameraMessage("CMD#ALIVE\nMTD#SET\nRSP#ACK"));
    ASSERT_TRUE(window.WaitFor(WM_ALIVE_ACK, ++alive));
    const auto all = window.All();
    ASSERT_EQ(all.back().message, WM_ALIVE_ACK);
    // Counts the new entries minus the ALIVE ack. For example, 10 entries before and 12 after
    // gives 1, and that entry sits just before the ack at all.size() - 2.
    const std::size_t produced = all.size() - before - 1;
    if (c.message == 0) {
      EXPECT_EQ(produced, 0u);
    } else {
      ASSERT_EQ(produced, 1u);
      const Recorded& r = all[all.size() - 2];
      EXPECT_EQ(r.message, c.message);
      EXPECT_EQ(r.wParam, c.wParam);
      EXPECT_EQ(r.lParam, c.lParam);
      // Routed replies are posted, never sent.
      EXPECT_FALSE(r.sent);
    }
  }
}

TEST_F(SignedIn, SetupRepliesGoToRegisteredWindows) {
  SignIn();
  ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED));
  RecordingWindow form;
  struct Case {
    const char* body;
    // Pointer to the SetupReplyTargets member the form is registered in, or nullptr to leave every
    // target empty.
    LinkConsumer<WindowTarget> SetupReplyTargets::*target;  // registered form, or none
    // Whether the form or the main window should get the reply. A VIDEO SET and an MDALARM SET go
    // to the main window even with a form registered, and so does a VIDEO GET with no form.
    bool toForm;
    unsigned message;
    std::string text;
  };
  const Case cases[] = {
      {"CLS#VIDEO\nMTD#GET\nRSP#ACK\nVAR#RES=2;VCODEC=1;", &SetupReplyTargets::videoAudio, true,
       WM_SETUP_VIDEO_GET, "RES=2;VCODEC=1;\n\n"},
      {"CLS#VIDEO\nMTD#GET\nRSP#ACK\nVAR#RES=2;", nullptr, false, WM_SETUP_VIDEO_GET, "RES=2;\n\n"},
      {"CLS#VIDEO\nMTD#SET\nRSP#ACK\nVAR#RES=3;", &SetupReplyTargets::videoAudio, false, WM_SETUP_VIDEO_SET,
       "RES=3;\n\n"},
      {"CLS#NETWORK\nMTD#GET\nRSP#ACK\nVAR#IP_TYPE=0;", &SetupReplyTargets::network, true,
       WM_SETUP_NETWORK_GET, "IP_TYPE=0;\n\n"},
      {"CLS#DDNS\nMTD#SET\nRSP#ACK\nVAR#X=1;", &SetupReplyTargets::ddns, true, WM_SETUP_DDNS_SET, "X=1;\n\n"},
      {"CLS#PASSWD\nMTD#MOD\nRSP#ACK\nVAR#a=b=0;", &SetupReplyTargets::user, true, WM_SETUP_PASSWD_MOD,
       "a=b=0;\n\n"},
      {"CLS#MDALARM\nMTD#SET\nRSP#ACK", &SetupReplyTargets::mdalarm, false, WM_SETUP_MDALARM_SET, "ACK"},
      {"CLS#ADVANCE\nMTD#GET\nRSP#ACK\nVAR#FPS=30;", &SetupReplyTargets::advance, true, WM_SETUP_ADVANCE_GET,
       "FPS=30;\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Clearing first leaves at most one registration per case.
    GetSetupReplyTargets(kSlot).Clear();
    if (c.target != nullptr) GetSetupReplyTargets(kSlot).*(c.target) = &form;
    RecordingWindow& expected = c.toForm ? form : window;
    // Counting before writing makes WaitFor wait for this case's reply, not an earlier one with
    // the same message.
    const int before = expected.Count(c.message);
    camera.Write(control, CameraMessage(std::string("CMD#SETUP\n") + c.body));
    ASSERT_TRUE(expected.WaitFor(c.message, before + 1));
    const Recorded r = expected.Last(c.message);
    // Setup replies arrive sent, carrying the text after VAR# plus the closing blank line. An
    // MDALARM SET without VAR carries "ACK".
    EXPECT_TRUE(r.sent);
    EXPECT_EQ(r.text, c.text);
  }
  // A reply for a form that does not exist goes nowhere (and does not stall
  // the channel).
  GetSetupReplyTargets(kSlot).Clear();
  // The ALIVE behind the unclaimed USER GET proves the channel kept reading after dropping it.
  camera.Write(control, CameraMessage("CMD#SETUP\nCLS#USER\nMTD#GET\nRSP#ACK\nVAR#ALLOW_MAX=5;") +
                            CameraMessage("CMD#ALIVE\nRSP#ACK"));
  ASSERT_TRUE(window.WaitFor(WM_ALIVE_ACK));
  EXPECT_EQ(form.Count(WM_SETUP_USER_GET) + window.Count(WM_SETUP_USER_GET), 0);

  // A refusal goes to the section's open page (which keeps or reloads its
  // rows), not to the pane.
  GetSetupReplyTargets(kSlot).user.Set(&form);
  const int refusedBefore = window.Count(WM_SETUP_REFUSED);
  camera.Write(control, CameraMessage("CMD#SETUP\nCLS#PASSWD\nMTD#DEL\nRSP#NAK"));
  ASSERT_TRUE(form.WaitFor(WM_SETUP_REFUSED));
  EXPECT_EQ(form.Last(WM_SETUP_REFUSED).wParam, 4u);
  EXPECT_EQ(form.Last(WM_SETUP_REFUSED).lParam, 1);
  // With a user page registered, the PASSWD DEL refusal reaches the page with the same wParam 4
  // and lParam 1 that the window gets otherwise, and the window's count does not change.
  EXPECT_EQ(window.Count(WM_SETUP_REFUSED), refusedBefore);
}

// Each VIDEO GET answer goes to whoever asked it, in the order asked: the
// pane's live start reads its picture format from it, the video page its
// values. Another slot's page never gets it, and a page that has closed
// since does not hand its answer to the pane.
TEST_F(SignedIn, VideoGetAnswersGoToWhoAsked) {
  SignIn();
  ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED));
  RecordingWindow page, otherSlotsPage;
  SetupReplyTargets& targets = GetSetupReplyTargets(kSlot);
  targets.videoAudio.Set(&page);
  // A page on slot 4 tests that answers on slot 3 are not routed by section alone.
  GetSetupReplyTargets(kSlot + 1).videoAudio.Set(&otherSlotsPage);
  auto answer = [&](const char* rsp, const char* var) {
    camera.Write(control, CameraMessage(std::string("CMD#SETUP\nCLS#VIDEO\nMTD#GET\nRSP#") + rsp + "\nVAR#" + var));
  };
  auto texts = [](RecordingWindow& w) {
    std::vector<std::string> all;
    for (const Recorded& r : w.All()) {
      if (r.message == WM_SETUP_VIDEO_GET) all.push_back(r.text);
    }
    return all;
  };

  // Pane, page, pane.
  ASSERT_EQ(SendSetupRequest(kSlot, "VIDEO", "GET", nullptr), kSendOk);
  ASSERT_EQ(SendSetupPageRequest(kSlot, "VIDEO", "GET", nullptr), kSendOk);
  ASSERT_EQ(SendSetupRequest(kSlot, "VIDEO", "GET", nullptr), kSendOk);
  answer("ACK", "RES=0;");
  answer("ACK", "RES=1;");
  answer("ACK", "RES=2;");
  // RES=0 and RES=2 answer the two pane requests, and RES=1 answers the page's request between
  // them.
  ASSERT_TRUE(window.WaitFor(WM_SETUP_VIDEO_GET, 2));
  EXPECT_EQ(texts(window), (std::vector<std::string>{"RES=0;\n\n", "RES=2;\n\n"}));
  EXPECT_EQ(texts(page), (std::vector<std::string>{"RES=1;\n\n"}));

  // A refusal answers the oldest request too.
  ASSERT_EQ(SendSetupPageRequest(kSlot, "VIDEO", "GET", nullptr), kSendOk);
  ASSERT_EQ(SendSetupRequest(kSlot, "VIDEO", "GET", nullptr), kSendOk);
  // The NAK consumes the oldest request, which is the page's, so the page gets nothing and the
  // following ACK answers the pane.
  answer("NAK", "RES=9;");
  answer("ACK", "RES=3;");
  ASSERT_TRUE(window.WaitFor(WM_SETUP_VIDEO_GET, 3));
  EXPECT_EQ(texts(window).back(), "RES=3;\n\n");
  EXPECT_EQ(texts(page).size(), 1u);

  // The page closed before its answer came: nobody gets it.
  ASSERT_EQ(SendSetupPageRequest(kSlot, "VIDEO", "GET", nullptr), kSendOk);
  // Clear(&page) removes the page while its request is still queued; the answer RES=4 is then
  // dropped instead of going to the pane.
  targets.videoAudio.Clear(&page);
  answer("ACK", "RES=4;");
  // An ALIVE fence makes sure RES=4 has been handled before the counts are read.
  camera.Write(control, CameraMessage("CMD#ALIVE\nMTD#SET\nRSP#ACK"));
  ASSERT_TRUE(window.WaitFor(WM_ALIVE_ACK));
  EXPECT_EQ(texts(window).size(), 3u);
  EXPECT_EQ(texts(page).size(), 1u);
  EXPECT_TRUE(texts(otherSlotsPage).empty());
  // TearDown clears only slot 3's targets, so slot 4's registration is removed here.
  GetSetupReplyTargets(kSlot + 1).Clear();
}

// A window unregistering itself never removes the one registered after it.
TEST(LinkConsumerClear, RemovesOnlyTheRegistrantThatAsks) {
  RecordingWindow first, second;
  LinkConsumer<WindowTarget> entry;
  entry.Set(&first);
  entry.Set(&second);  // a second window replaced the first
  // Clear with a window that is no longer registered leaves the current registrant in place.
  entry.Clear(&first);
  EXPECT_EQ(entry.Peek(), &second);
  entry.Clear(&second);
  EXPECT_EQ(entry.Peek(), nullptr);
}

TEST_F(SignedIn, UnusableBytesAreDiscardedAndTheChannelRecovers) {
  SignIn();
  ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED));
  const std::string cases[] = {
      std::string(3000, 'x'),                                  // never a message start
      "SRC#C\nVAR#" + std::string(2100, 'y'),                 // a message too long to complete
      std::string(2046, 'z') + "SR",                           // "SRC" split at the 2048 boundary
  };
  int alive = 0;
  for (const auto& garbage : cases) {
    camera.Write(control, garbage);
    // The 50 ms pause lets the engine take in each batch of bad bytes before the ALIVE follows, so
    // recovery is checked after every case separately.
    usleep(50000);
    camera.Write(control, CameraMessage("CMD#ALIVE\nMTD#SET\nRSP#ACK"));
    // The nth garbage case must be followed by the nth ack; the first 12 characters identify the
    // failing case.
    EXPECT_TRUE(window.WaitFor(WM_ALIVE_ACK, ++alive)) << garbage.substr(0, 12);
  }
}

TEST_F(SignedIn, MessagesSplitAcrossSegmentsAndTwoInOne) {
  SignIn();
  ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED));
  const std::string a = CameraMessage("CMD#CLOSE\nRSP#ACK\nCODE#401");
  // Ten bytes go first. After 30 ms the rest goes together with a whole second message, so one
  // read holds a fragment and the next holds a tail plus a full message.
  camera.Write(control, a.substr(0, 10));
  usleep(30000);
  camera.Write(control, a.substr(10) + CameraMessage("CMD#CLOSE\nRSP#ACK\nCODE#404"));
  ASSERT_TRUE(window.WaitFor(WM_CAMERA_CLOSE, 2));
  const auto all = window.All();
  std::vector<std::intptr_t> codes;
  for (const auto& r : all) {
    if (r.message == WM_CAMERA_CLOSE) codes.push_back(r.lParam);
  }
  // Both messages are decoded, in the order they were written.
  EXPECT_EQ(codes, (std::vector<std::intptr_t>{401, 404}));
}

TEST_F(SignedIn, PeerCloseGivesOneControlClosed) {
  SignIn();
  ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED));
  // A message and the close in one go: the message is still handled first.
  camera.Write(control, CameraMessage("CMD#ALIVE\nRSP#ACK"));
  ::shutdown(control, SHUT_RDWR);
  ASSERT_TRUE(window.WaitFor(WM_CONTROL_CLOSED));
  // The ALIVE written before the shutdown is still handled before the close is reported.
  EXPECT_EQ(window.Count(WM_ALIVE_ACK), 1);
  // The 100 ms wait gives a second close report time to show up; none may appear.
  usleep(100000);
  EXPECT_EQ(window.Count(WM_CONTROL_CLOSED), 1);
  // After the peer closes, the slot's control socket reads -1.
  EXPECT_EQ(LinkSlot(kSlot).control.socket.load(), -1);
}

// True once |done| holds, false when it still does not after 10 s.
bool WaitUntil(const std::function<bool()>& done) {
  // Polls done every millisecond against a deadline on the steady clock, so changes to the wall
  // clock cannot shorten or stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A request is reported sent only when it went out on an open control
// connection. Without one nothing is sent and every request says it was not
// connected, however the connection ended, so that no caller takes the
// command for done (a switch stored "on" although the camera never heard).
TEST_F(SignedIn, RequestsReportWhetherTheyWentOut) {
  // The test requires this slot to have no control socket when it starts.
  static constexpr int kNeverOpened = 14;
  const struct {
    const char* name;
    int (*send)(int slot);
    const char* cls;  // CLS of the request as the camera reads it ("" for none)
  } requests[] = {
      {"alive", SendAliveRequest, ""},
      {"close", SendCloseRequest, ""},
      {"key frame", RequestKeyFrame, "VIDEO"},
      {"start video", [](int slot) { return StartVideo(slot, nullptr); }, "VIDEO"},
      {"stop video", StopVideo, "VIDEO"},
      {"flip", [](int slot) { return FlipPicture(slot, 1, 0); }, "VIDEO"},
      {"sound on", [](int slot) { return CameraSoundOn(slot, nullptr); }, "MIC"},
      {"talk-back on", TalkBackOn, "SPK"},
      {"volume", [](int slot) { return SetSpeakerVolume(slot, 7); }, "SPK"},
      {"pan", [](int slot) { return MovePanTilt(slot, -2, 0, 0, 0); }, "PTZ"},
      {"flash", [](int slot) { return SetFlash(slot, 1); }, "LED"},
      {"motion detection", [](int slot) { return SetMotionDetection(slot, 1); }, "MOTION"},
      {"sensor", [](int slot) { return SetSensorInput(slot, 1); }, "SENSOR"},
      {"output", [](int slot) { return SetGeneralOutput(slot, 1); }, "GIO"},
      {"setup get", [](int slot) { return SendSetupRequest(slot, "VIDEO", "GET", nullptr); }, "VIDEO"},
  };
  enum class Link { kNeverOpened, kOpen, kClosedByTheCamera, kClosedBySignOut };
  const struct {
    const char* name;
    Link link;
    int result;
  } states[] = {
      {"never opened", Link::kNeverOpened, kSendNotConnected},
      {"open", Link::kOpen, kSendOk},
      {"closed by the camera", Link::kClosedByTheCamera, kSendNotConnected},
      {"closed by sign-out", Link::kClosedBySignOut, kSendNotConnected},
  };
  // The states run in order on one fixture and depend on each other. The camera can only shut the
  // connection that the open state signed in, and the sign-out state signs in a second time.
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    int slot = kSlot;
    switch (state.link) {
      case Link::kNeverOpened:
        slot = kNeverOpened;
        ASSERT_EQ(LinkSlot(slot).control.socket.load(), -1);
        break;
      case Link::kOpen:
        SignIn();
        ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED));
        break;
      case Link::kClosedByTheCamera:
        ::shutdown(control, SHUT_RDWR);
        ASSERT_TRUE(window.WaitFor(WM_CONTROL_CLOSED));
        // Also waits for the slot's socket to read -1, so that the requests below meet a closed
        // channel.
        ASSERT_TRUE(WaitUntil([] { return LinkSlot(kSlot).control.socket.load() == -1; }));
        break;
      case Link::kClosedBySignOut:
        SignIn();
        // The window already holds the open state's login, so this sign-in produces the second
        // WM_LOGIN_ACCEPTED.
        ASSERT_TRUE(window.WaitFor(WM_LOGIN_ACCEPTED, 2));
        CloseLink(kSlot);
        break;
    }
    for (const auto& r : requests) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(r.send(slot), state.result);
      if (state.result == kSendOk) {
        // On an open channel every request must reach the camera with the expected CLS line, which
        // is empty for ALIVE and CLOSE.
        EXPECT_EQ(LineValue(camera.ReadMessage(control), "CLS"), r.cls);
      }
    }
  }
  // TearDown only closes slot 3, so the never-opened slot is closed here.
  CloseLink(kNeverOpened);
}

TEST(Engine, ConnectFailuresLeaveTheChannelClosed) {
  // Refused: a port nobody listens on.
  int closedPort;
  {
    // A camera opened and then destroyed leaves behind a port nobody listens on.
    TestCamera gone;
    closedPort = gone.port();
  }
  PHD& phd = LinkSlot(5).control;
  EXPECT_EQ(ConnectChannel("127.0.0.1", &phd, &SelectSet(5), closedPort, kControlChannel), 0);
  EXPECT_EQ(phd.socket.load(), -1);
  // An unparseable host and channel kind 4 are refused as well.
  EXPECT_EQ(ConnectChannel("not an address", &phd, &SelectSet(5), closedPort, kControlChannel), 0);
  EXPECT_EQ(ConnectChannel("127.0.0.1", &phd, &SelectSet(5), closedPort, 4), 0);

  // Already open: refused, the open channel untouched.
  TestCamera camera;
  ASSERT_EQ(ConnectChannel("127.0.0.1", &phd, &SelectSet(5), camera.port(), kControlChannel), 1);
  const int open = phd.socket.load();
  // A second connect on an open channel returns 0 and leaves the socket as it was.
  EXPECT_EQ(ConnectChannel("127.0.0.1", &phd, &SelectSet(5), camera.port(), kControlChannel), 0);
  EXPECT_EQ(phd.socket.load(), open);
  CloseLink(5);
  EXPECT_EQ(phd.socket.load(), -1);
  CloseLink(5);  // nothing open: nothing happens
}

// Every slot's thread ends at every program end: "STOP (Thread_Select)" is a
// debug line, and with the debug switch the sixteen of them are one line and
// its count.
TEST(Engine, ThreadEndsAreDebugLines) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "no debug");
    SetLogDebug(debug);
    // Flushing before the capture moves any pending repeat count out of the captured text;
    // flushing after the stop writes the count for the STOP lines just logged.
    FlushLogRepeats();
    testing::internal::CaptureStderr();
    StopLinkEngine();
    FlushLogRepeats();
    const std::string logged = testing::internal::GetCapturedStderr();
    // The engine is restarted at once because the remaining tests expect the global environment's
    // engine to be running.
    ASSERT_EQ(StartLinkEngine(), 1);
    std::size_t lines = 0;
    for (std::size_t at = logged.find("STOP (Thread_Select)\r\n"); at != std::string::npos;
         at = logged.find("STOP (Thread_Select)\r\n", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, debug ? 1u : 0u) << logged;
    // With debug on, kLinkSlots thread ends collapse into one line plus "repeated kLinkSlots - 1
    // times"; with debug off, neither appears.
    const std::string counted = "STOP (Thread_Select) ... repeated " + std::to_string(kLinkSlots - 1) + " times";
    EXPECT_EQ(logged.find(counted) != std::string::npos, debug) << logged;
  }
  // Turns debug logging back off so later tests log as they did before.
  SetLogDebug(false);
}

TEST(Engine, ConnectTimesOutWhenNoAnswerComes) {
  // A listener whose queue is full drops further connection attempts.
  TestCamera camera(0);
  PHD fillers[1];
  // The fillers use up the listener's queue; their own connect results are not checked.
  for (PHD& f : fillers) ConnectChannel("127.0.0.1", &f, &SelectSet(6), camera.port(), kVideoChannel);
  PHD& phd = LinkSlot(6).control;
  // The control connect gives up with 0 and leaves the socket at -1.
  EXPECT_EQ(ConnectChannel("127.0.0.1", &phd, &SelectSet(6), camera.port(), kControlChannel), 0);
  EXPECT_EQ(phd.socket.load(), -1);
  // ResetChannel releases the fillers' connections.
  for (PHD& f : fillers) ResetChannel(&f);
}

}  // namespace
