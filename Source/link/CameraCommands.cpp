/*
 * Builds the CONTROL and SETUP command bodies sent to a camera on a slot's control connection, and
 * turns the camera's replies to CONTROL commands into window messages. Each body is a
 * MessageBuilder with CMD, CLS and MTD lines plus optional value lines, and it goes to
 * SendControlMessage through one of two SendCommand overloads. Commands that start a stream
 * install the slot's sink under the slot lock before PLAY goes out. A VIDEO GET setup request
 * notes who asked in the slot's SetupReplyTargets before it is sent, and takes the note back if
 * the send fails; HandleSetupReply in ControlChannel.cpp takes these notes off in order.
 */
#include "link/CameraCommands.h"

#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "base/TimedLock.h"
#include "link/KeyValue.h"
#include "link/LinkEngine.h"
#include "link/LinkMessages.h"

namespace {

// For commands without value lines: the body is made only of fixed words and is sent as built.
int SendCommand(int slot, const char* cls, const char* mtd) {
  MessageBuilder body;
  body.Line("CMD", "CONTROL").Line("CLS", cls).Line("MTD", mtd);
  return SendControlMessage(slot, body.text());
}

// For bodies that carry values: a builder whose ok() is false is logged and answered with
// kSendFailed, so its text is never sent.
int SendCommand(int slot, const MessageBuilder& body) {
  if (!body.ok()) {
    LogMessage("%s:%d\r\n", LOGPOS);
    return kSendFailed;
  }
  return SendControlMessage(slot, body.text());
}

// Starts a body that callers extend with chained Line calls and pass straight to SendCommand.
MessageBuilder Command(const char* cls, const char* mtd) {
  MessageBuilder body;
  body.Line("CMD", "CONTROL").Line("CLS", cls).Line("MTD", mtd);
  return body;
}

}  // namespace

int RequestKeyFrame(int slot) { return SendCommand(slot, "VIDEO", "I-FRAME_REQ"); }

int StartVideo(int slot, FrameSink* sink) {
  if (!IsValidSlot(slot)) return kSendFailed;
  {
    // The sink is set under the slot's lock before PLAY is sent, so frames that answer the command
    // find it. If the lock is not had within the default wait, nothing is sent and kSendFailed is
    // returned.
    TimedLockHolder hold(LinkSlot(slot).lock, TimedLock::kDefaultWaitMs, LOGPOS);
    if (!hold.held()) return kSendFailed;
    SetFrameSink(slot, sink);
  }
  // Playing again: the camera closing the video channel is news again.
  ReportChannelClose(&LinkSlot(slot).video);
  return SendCommand(slot, "VIDEO", "PLAY");
}

int StopVideo(int slot) {
  if (!IsValidSlot(slot)) return kSendFailed;
  // A camera may close the video channel on its stop: that is ours to know.
  ExpectChannelClose(&LinkSlot(slot).video);
  return SendCommand(slot, "VIDEO", "STOP");
}

int FlipPicture(int slot, int horizontal, int vertical) {
  return SendCommand(slot, Command("VIDEO", "SET").Line("FHORZ", horizontal).Line("FVERT", vertical));
}

int CameraSoundOn(int slot, AudioSink* sink) {
  if (!IsValidSlot(slot)) return kSendFailed;
  {
    TimedLockHolder hold(LinkSlot(slot).lock, TimedLock::kDefaultWaitMs, LOGPOS);
    if (!hold.held()) return kSendFailed;
    SetAudioSink(slot, sink);
  }
  return SendCommand(slot, "MIC", "PLAY");
}

int CameraSoundOff(int slot) { return SendCommand(slot, "MIC", "STOP"); }
int TalkBackOn(int slot) { return SendCommand(slot, "SPK", "PLAY"); }
int TalkBackOff(int slot) { return SendCommand(slot, "SPK", "STOP"); }

int SetSpeakerVolume(int slot, int level) {
  return SendCommand(slot, Command("SPK", "SET").Line("VOLUME", level));
}

int MovePanTilt(int slot, int pan, int tilt, int zoom, int focus) {
  char var[96];
  // 96 bytes hold the longest text: the 24 fixed characters plus four ints of at most 11
  // characters each (-2147483648) make 68.
  std::snprintf(var, sizeof var, "PAN=%d;TILT=%d;ZOOM=%d;FOCUS=%d;", pan, tilt, zoom, focus);
  return SendCommand(slot, Command("PTZ", "SET").Line("VAR", var));
}

int SavePreset(int slot, int preset) {
  return SendCommand(slot, Command("PTZ", "PRESET_SAVE").Line("PRESET_NUMBER", preset));
}

int GotoPreset(int slot, int preset) {
  return SendCommand(slot, Command("PTZ", "PRESET_GOTO").Line("PRESET_NUMBER", preset));
}

int StartScan(int slot) { return SendCommand(slot, "PTZ", "SCAN_START"); }
int StopScan(int slot) { return SendCommand(slot, "PTZ", "SCAN_STOP"); }

int ExecuteCustom(int slot) {
  // The custom number is always 0, passed as a long long.
  return SendCommand(slot, Command("CUSTOM", "EXECUTE").Line("CUTOM_NUMBER", 0LL));
}

int SetFlash(int slot, int on) {
  // Both LED lines are always 3, whatever |on| is.
  return SendCommand(slot, Command("LED", "SET").Line("FLASH", on).Line("LED_01", 3).Line("LED_02", 3));
}

int SetMotionDetection(int slot, int on) { return SendCommand(slot, "MOTION", on ? "SET" : "CLR"); }
int SetSensorInput(int slot, int on) { return SendCommand(slot, "SENSOR", on ? "SET" : "CLR"); }

int SetGeneralOutput(int slot, int on) {
  return SendCommand(slot, Command("GIO", on ? "SET" : "CLR").Line("GIO_PIN", "GO_01"));
}

namespace {

// Shared by both setup senders. |asker| is used only for a VIDEO GET on a valid slot, where it is
// queued in the slot's SetupReplyTargets. A null section or method sends nothing.
int SendSetup(int slot, const char* section, const char* method, const char* var, VideoGetAsker asker) {
  if (section == nullptr || method == nullptr) return kSendFailed;
  MessageBuilder body;
  body.Line("CMD", "SETUP").Line("CLS", section).Line("MTD", method);
  if (var != nullptr) body.Line("VAR", var);
  const bool videoGet = IsValidSlot(slot) && std::strcmp(section, "VIDEO") == 0 && std::strcmp(method, "GET") == 0;
  // Noted before the send: the answer may come before the send returns.
  if (videoGet) LinkSlot(slot).setup.NoteVideoGet(asker);
  const int sent = SendCommand(slot, body);
  // A failed send gets no answer, so its note is taken back; otherwise the next VIDEO GET answer
  // would be paired with it.
  if (videoGet && sent != kSendOk) LinkSlot(slot).setup.WithdrawLastVideoGet();
  return sent;
}

}  // namespace

int SendSetupRequest(int slot, const char* section, const char* method, const char* var) {
  return SendSetup(slot, section, method, var, VideoGetAsker::kPane);
}

int SendSetupPageRequest(int slot, const char* section, const char* method, const char* var) {
  return SendSetup(slot, section, method, var, VideoGetAsker::kPage);
}

int SendUpdateStart(int slot, const char* url) {
  if (url == nullptr) return kSendFailed;
  MessageBuilder body;
  body.Line("CMD", "SETUP").Line("CLS", "MAINTENANCE").Line("MTD", "UPDATE_START").Line("UPDATE_SERVER", url);
  return SendCommand(slot, body);
}

// VIDEO SET and MIC PLAY are handled before the table because their messages carry values from the
// reply. Rows in kRows carry only message numbers.
void HandleCommandReply(const KeyValueList& list, WindowTarget* viewer) {
  const char* cls = FindValue(&list, "CLS");
  const char* mtd = FindValue(&list, "MTD");
  const bool ack = ValueIs(FindValue(&list, "RSP"), "ACK");
  auto post = [viewer](unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    if (viewer != nullptr) viewer->Post(message, wParam, lParam);
  };
  // Rows: class, method, message on ACK, message otherwise (0: log only).
  struct Row {
    const char* cls;
    const char* mtd;
    unsigned onAck;
    unsigned onOther;
  };
  static constexpr Row kRows[] = {
      {"VIDEO", "PLAY", WM_VIDEO_PLAY_ACK, WM_VIDEO_PLAY_NAK},
      {"VIDEO", "STOP", WM_VIDEO_STOP_ACK, WM_VIDEO_STOP_NAK},
      {"MIC", "STOP", WM_MIC_STOP_ACK, 0},
      {"SPK", "PLAY", WM_SPK_PLAY_ACK, 0},
      {"SPK", "STOP", WM_SPK_STOP_ACK, 0},
      {"MOTION", "SET", WM_MOTION_SET_ACK, WM_MOTION_SET_NAK},
      {"MOTION", "CLR", WM_MOTION_CLR_ACK, WM_MOTION_CLR_NAK},
  };
  // An acknowledged flip echoes FHORZ in wParam and FVERT in lParam. A refusal posts nothing.
  if (ValueIs(cls, "VIDEO") && ValueIs(mtd, "SET")) {
    if (ack) {
      post(WM_VIDEO_FLIP_ACK, static_cast<std::uintptr_t>(ValueToInt(FindValue(&list, "FHORZ"))),
           ValueToInt(FindValue(&list, "FVERT")));
    }
    return;
  }
  if (ValueIs(cls, "MIC") && ValueIs(mtd, "PLAY")) {
    // A refused MIC PLAY carries the camera's CODE in lParam.
    if (ack) post(WM_MIC_PLAY_ACK);
    else post(WM_MIC_PLAY_NAK, 0, ValueToInt(FindValue(&list, "CODE")));
    return;
  }
  // The first matching row decides. A class and method found in no row, such as PTZ or LED, gets
  // no message.
  for (const Row& row : kRows) {
    if (!ValueIs(cls, row.cls) || !ValueIs(mtd, row.mtd)) continue;
    if (ack) post(row.onAck);
    else if (row.onOther != 0) post(row.onOther);
    else LogMessage("%s:%d\r\n", LOGPOS);
    return;
  }
}
