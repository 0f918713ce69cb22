/*
 * Opens a slot's control connection, reads framed messages off it and sends each parsed reply to
 * the window that should see it. ReceiveControlMessage peeks the socket, lines it up on the next
 * "SRC" and moves one message that ends in a blank line into the caller's buffer.
 * DispatchControlMessage parses that buffer into key/value pairs and branches on CMD, passing
 * sign-in, setup and command replies to their own handlers. For each slot, SetupReplyTargets holds
 * the open setup pages and a ring of who asked each VIDEO GET, all under one mutex. The senders in
 * CameraCommands.cpp fill that ring and this file empties it in arrival order.
 */
#include "link/ControlChannel.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/base.h"
#include "link/CameraCommands.h"
#include "link/KeyValue.h"
#include "link/LinkMessages.h"

const int ZoneMinutes[kZoneCount] = {
    -720, -660, -600, -540, -480, -420, -360, -300, -300, -240, -240, -240, -180,
    -120, -60,  0,    60,   120,  120,  120,  120,  120,  180,  180,  210,  240,
    270,  300,  330,  360,  420,  480,  540,  570,  600,  600,  660,  720};

// A ZONE outside 0..kZoneCount-1 is logged and counts as offset 0, so a sign-in still goes on with
// the camera's NOW unshifted.
int ZoneOffsetMinutes(int zone) {
  if (zone < 0 || zone >= kZoneCount) {
    LogMessage("%s:%d (ZONE=%d)\r\n", LOGPOS, zone);
    return 0;
  }
  return ZoneMinutes[zone];
}

// kAdvance, and any value outside the listed cases, both reach the advance entry, so every page
// value maps to an entry.
LinkConsumer<WindowTarget>& SetupReplyTargets::Entry(SetupPage page) {
  switch (page) {
    case SetupPage::kNetwork: return network;
    case SetupPage::kDdns: return ddns;
    case SetupPage::kUser: return user;
    case SetupPage::kVideoAudio: return videoAudio;
    case SetupPage::kMaintenance: return maintenance;
    case SetupPage::kMdalarm: return mdalarm;
    case SetupPage::kAdvance: break;
  }
  return advance;
}

// Empties the page entries only; the VIDEO GET ring is cleared by ForgetVideoGets.
void SetupReplyTargets::Clear() {
  for (auto* entry : {&network, &ddns, &user, &videoAudio, &maintenance, &mdalarm, &advance}) {
    entry->Clear();
  }
}

// askers_ is a ring with the oldest entry at first_, and a new asker goes in after the last. E.g.
// with first_ at 3 and 2 queued, the new asker lands at index (3 + 2) % kMaxAskers.
void SetupReplyTargets::NoteVideoGet(VideoGetAsker asker) {
  std::lock_guard<std::mutex> hold(askersLock_);
  if (count_ == kMaxAskers) {
    // Answers that never came (a camera that ignores a request): the oldest
    // is given up.
    LogMessage("%s:%d\r\n", LOGPOS);
    // Dropping the oldest keeps the order, so later answers still pair with the oldest asks that
    // are still waiting.
    first_ = (first_ + 1) % kMaxAskers;
    --count_;
  }
  askers_[(first_ + count_) % kMaxAskers] = asker;
  ++count_;
}

// Removes the newest entry, the one NoteVideoGet added last; does nothing on an empty ring.
void SetupReplyTargets::WithdrawLastVideoGet() {
  std::lock_guard<std::mutex> hold(askersLock_);
  if (count_ > 0) --count_;
}

// Pops the oldest asker. kNone on an empty ring, which HandleSetupReply treats as a request sent
// without a note.
VideoGetAsker SetupReplyTargets::TakeVideoGetAsker() {
  std::lock_guard<std::mutex> hold(askersLock_);
  if (count_ == 0) return VideoGetAsker::kNone;
  const VideoGetAsker asker = askers_[first_];
  first_ = (first_ + 1) % kMaxAskers;
  --count_;
  return asker;
}

void SetupReplyTargets::ForgetVideoGets() {
  std::lock_guard<std::mutex> hold(askersLock_);
  first_ = 0;
  count_ = 0;
}

SetupReplyTargets& GetSetupReplyTargets(int slot) {
  static SetupReplyTargets none;  // stays empty
  // Lets callers pass any slot number without checking it first.
  return IsValidSlot(slot) ? LinkSlot(slot).setup : none;
}

int OpenControl(int slot, const char* id, const char* password, int useMjpeg) {
  if (!IsValidSlot(slot) || id == nullptr || password == nullptr) {
    LogMessage("%s:%d\r\n", LOGPOS);
    return 0;
  }
  LinkRecord& record = LinkSlot(slot);
  char address[16];
  int port;
  {
    // Address and port are copied under the slot lock, and the connect runs after the lock is
    // released, so a slow connect never holds it. A lock timeout opens nothing.
    TimedLockHolder hold(record.lock, TimedLock::kDefaultWaitMs, LOGPOS);
    if (!hold.held()) return 0;
    std::memcpy(address, record.address, sizeof address);
    port = record.port;
  }
  // Answers to requests of an earlier connection will not come.
  record.setup.ForgetVideoGets();
  // Only a return of exactly 1 counts as connected; only then is the slot written to the channel.
  if (ConnectChannel(address, &record.control, &SelectSet(slot), port, kControlChannel) != 1) {
    LogMessage("%s:%d\r\n", LOGPOS);
    return 0;
  }
  record.control.slot = slot;

  char clearPassword[81];
  // The snprintf copies cut the password to 80 characters and the id to 31. The password is then
  // scrambled into a 256-byte buffer.
  std::snprintf(clearPassword, sizeof clearPassword, "%s", password);
  char scrambled[256];
  ScrambleText(scrambled, clearPassword, sizeof scrambled);
  char user[32];
  std::snprintf(user, sizeof user, "%s", id);

  char stid[kLinkIdSize];
  char dtid[kLinkIdSize];
  CopyLinkIds(slot, stid, dtid);
  MessageBuilder body;
  // CURRENT_TIME is the local clock's std::time value, narrowed to 32 bits.
  body.Line("CMD", "OPEN").Line("CLS", "CONTROL").Line("ID", user).Line("PW", scrambled)
      .Line("USE_MJPEG", useMjpeg).Line("CURRENT_TIME", static_cast<std::int32_t>(std::time(nullptr)));
  char message[kMessageBufferSize];
  // A builder that is not ok() skips composing and takes the same negative-length path as
  // ComposeMessage; both are logged with EMSGSIZE.
  const int length = body.ok() ? ComposeMessage(message, sizeof message, stid, dtid, body.text()) : -1;
  if (length < 0) {
    LogMessage("%s:%d (%d)\r\n", LOGPOS, EMSGSIZE);
    return 0;
  }
  // Returns 1 only when the OPEN went out. The sign-in answer arrives later through
  // DispatchControlMessage.
  if (SendOnChannel(record.control, message, static_cast<std::size_t>(length)) < 0) {
    LogMessage("%s:%d (%d)\r\n", LOGPOS, errno);
    return 0;
  }
  return 1;
}

int SendAliveRequest(int slot) { return SendControlMessage(slot, "CMD#ALIVE\nMTD#SET"); }
int SendCloseRequest(int slot) {
  // The camera closes the video channel after our CLOSE: not its doing.
  if (IsValidSlot(slot)) ExpectChannelClose(&LinkSlot(slot).video);
  return SendControlMessage(slot, "CMD#CLOSE");
}

ReadResult ReceiveControlMessage(PHD* phd, char* buffer) {
  // |buffer| must hold at least kInboundBufferSize bytes, since it is cleared over that length.
  // Peeking first leaves a partial message in the socket until all of it has arrived.
  if (phd == nullptr || buffer == nullptr) return ReadResult::kNoProgress;
  const ChannelView view = ViewChannel(*phd);
  char peek[kInboundBufferSize];
  const long n = ChannelRecv(view, peek, sizeof peek, MSG_PEEK);
  if (n == 0) return ReadResult::kClosed;
  if (n < 4) return ReadResult::kNoProgress;  // an error, or too little to look at
  const auto length = static_cast<std::size_t>(n);
  const bool full = length == sizeof peek;

  const char* src = static_cast<const char*>(memmem(peek, length, "SRC", 3));
  if (src == nullptr) {
    if (!full) return ReadResult::kNoProgress;
    // 2048 bytes without a message start: drop them, keeping two bytes that
    // may begin "SRC".
    LogMessage("%s:%d (discarded=%d)\r\n", LOGPOS, static_cast<int>(length - 2));
    return ChannelDiscard(view, length - 2) ? ReadResult::kProgress : ReadResult::kNoProgress;
  }
  // Bytes before "SRC" are consumed now, but the peeked copy still holds them, so later positions
  // stay relative to peek. E.g. "xxSRC#C..." gives start 2 and discards two bytes.
  const std::size_t start = static_cast<std::size_t>(src - peek);
  if (start > 0 && !ChannelDiscard(view, start)) return ReadResult::kNoProgress;

  // A message runs from "SRC" through the blank line, and size counts both newlines. It must fit
  // with one byte to spare, so the zeroed buffer stays NUL-terminated.
  const char* end = static_cast<const char*>(memmem(src + 3, length - start - 3, "\n\n", 2));
  const std::size_t size = end == nullptr ? 0 : static_cast<std::size_t>(end + 2 - src);
  if (end == nullptr || size > sizeof peek - 1) {
    if (start == 0 && full) {
      // A message that cannot complete within 2048 bytes: drop it up to the
      // next "SRC" (or all of it) and go on with what follows.
      const char* next = static_cast<const char*>(memmem(peek + 3, length - 3, "SRC", 3));
      const std::size_t drop = next != nullptr ? static_cast<std::size_t>(next - peek) : length - 2;
      LogMessage("%s:%d (discarded=%d)\r\n", LOGPOS, static_cast<int>(drop));
      return ChannelDiscard(view, drop) ? ReadResult::kProgress : ReadResult::kNoProgress;
    }
    // An incomplete message shorter than the peek waits for more data. kProgress reports only that
    // leading bytes were dropped.
    return start > 0 ? ReadResult::kProgress : ReadResult::kNoProgress;
  }
  std::memset(buffer, 0, kInboundBufferSize);
  // The socket now starts at "SRC", so reading |size| bytes takes exactly the message. A short
  // read clears the buffer again and reports progress only if bytes were consumed.
  const long got = ChannelRecv(view, buffer, size, 0);
  if (got != static_cast<long>(size)) {
    std::memset(buffer, 0, kInboundBufferSize);
    return got > 0 ? ReadResult::kProgress : ReadResult::kNoProgress;
  }
  return ReadResult::kMessage;
}

namespace {

void Deliver(WindowTarget* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (window != nullptr) window->Post(message, wParam, lParam);
}

// The text is handed over with Send rather than Post, because it points into the parsed list that
// DispatchControlMessage clears for the next message. With no window, the reply is logged and
// dropped.
std::intptr_t SendTo(WindowTarget* window, unsigned message, const char* text) {
  if (window == nullptr) {
    LogMessage("%s:%d (message=%u)\r\n", LOGPOS, message);
    return 0;
  }
  return window->Send(message, 0, reinterpret_cast<std::intptr_t>(text));
}

void HandleSignInReply(int slot, const KeyValueList& list, WindowTarget* viewer) {
  // A refusal posts the camera's CODE. STID is stored before the version check, so it is kept even
  // when the version is refused.
  if (!ValueIs(FindValue(&list, "RSP"), "ACK")) {
    Deliver(viewer, WM_LOGIN_REFUSED, 0, ValueToInt(FindValue(&list, "CODE")));
    return;
  }
  const char* stid = FindValue(&list, "STID");
  if (std::strlen(stid) > kLinkIdSize - 1) {
    LogMessage("%s:%d (STID=%d)\r\n", LOGPOS, static_cast<int>(std::strlen(stid)));
  }
  SetLinkDtid(slot, stid);  // cut to 31 characters
  if (!ValueIs(FindValue(&list, "VER"), kCameraVersion)) {
    Deliver(viewer, WM_LOGIN_REFUSED, 0, kRefusedWrongVersion);
    return;
  }
  LoginInfo info;
  auto number = [&](const char* key) { return ValueToInt(FindValue(&list, key)); };
  // Camera time is NOW shifted by its zone entry: e.g. NOW 1000 with an entry of 60 minutes gives
  // 1000 + 60 * 60 = 4600.
  info.cameraTime = static_cast<std::int64_t>(number("NOW")) +
                    static_cast<std::int64_t>(ZoneOffsetMinutes(number("ZONE"))) * 60;
  info.flash = number("FLASH");
  info.horizontalFlip = number("FHORZ");
  info.verticalFlip = number("FVERT");
  info.ioEnabled = number("GIO_ENABLE");
  info.motionEnabled = number("MD_ENABLE");
  info.sensorEnabled = number("SENSOR_ENABLE");
  info.sensorActive = number("SENSOR_ACTIVE");
  info.generalInput1 = number("GI_01");
  info.generalOutput1 = number("GO_01");
  info.model = number("MODEL");
  if (viewer != nullptr) {
    // Send, not Post, because |info| lives in this stack frame; GROUP goes in wParam.
    viewer->Send(WM_LOGIN_ACCEPTED, static_cast<std::uintptr_t>(number("GROUP")),
                 reinterpret_cast<std::intptr_t>(&info));
  }
}

std::uintptr_t SectionCode(const char* cls) {
  const std::uintptr_t count = sizeof kSetupSectionNames / sizeof kSetupSectionNames[0];
  // Index 0 of kSetupSectionNames is never matched, so 0 stands for an unknown class.
  for (std::uintptr_t i = 1; i < count; ++i) {
    if (ValueIs(cls, kSetupSectionNames[i])) return i;
  }
  return 0;
}

// The page a section's answers go to (empty when none is open).
ConsumerGuard<WindowTarget> PageOfSection(SetupReplyTargets& targets, const char* cls) {
  const struct {
    const char* section;
    SetupPage page;
  } rows[] = {{"NETWORK", SetupPage::kNetwork},   {"DDNS", SetupPage::kDdns},
              {"USER", SetupPage::kUser},         {"PASSWD", SetupPage::kUser},
              {"VIDEO", SetupPage::kVideoAudio},  {"AUDIO", SetupPage::kVideoAudio},
              {"MDALARM", SetupPage::kMdalarm},   {"MAINTENANCE", SetupPage::kMaintenance},
              {"ADVANCE", SetupPage::kAdvance}};
  for (const auto& row : rows) {
    if (ValueIs(cls, row.section)) return targets.Entry(row.page).Acquire();
  }
  static LinkConsumer<WindowTarget> none;  // stays empty
  return none.Acquire();
}

void HandleSetupReply(int slot, const KeyValueList& list, WindowTarget* viewer) {
  SetupReplyTargets& targets = GetSetupReplyTargets(slot);
  const char* cls = FindValue(&list, "CLS");
  const char* mtd = FindValue(&list, "MTD");
  const char* rsp = FindValue(&list, "RSP");
  const char* var = FindValue(&list, "VAR");
  const bool ack = ValueIs(rsp, "ACK");
  auto is = [](const char* value, const char* word) { return ValueIs(value, word); };
  // Every answer to a VIDEO GET, refusals included, answers the oldest one
  // asked.
  const VideoGetAsker videoAsker =
      is(cls, "VIDEO") && is(mtd, "GET") ? targets.TakeVideoGetAsker() : VideoGetAsker::kNone;

  if (is(cls, "MAINTENANCE") && is(mtd, "UPDATE_START")) {
    // Update answers go to the pane and, when it is open, to the maintenance page, with the
    // camera's CODE in lParam.
    const unsigned message = ack ? WM_UPDATE_PROGRESS : WM_UPDATE_FAILED;
    const std::intptr_t code = ValueToInt(FindValue(&list, "CODE"));
    Deliver(viewer, message, 0, code);
    Deliver(targets.maintenance.Acquire().get(), message, 0, code);
    return;
  }
  if (is(cls, "MDALARM") && is(mtd, "CONNECT")) {
    // Only a refused MDALARM CONNECT is reported, with both parameters 0.
    if (is(rsp, "NAK")) Deliver(viewer, WM_SETUP_MDALARM_CONNECT, 0, 0);
    return;
  }
  if (is(cls, "USERINFO2")) {
    if (!(is(mtd, "GET") && ack)) LogMessage("%s:%d\r\n", LOGPOS);
    return;
  }
  if (!ack) {
    LogMessage("%s:%d\r\n", LOGPOS);
    // Said to the slot's window too, so a caller waiting for the reply
    // learns of the refusal at once; the panes take no action on it.
    // Told to the section's page when one is open (it keeps or reloads
    // what it showed), else to the pane.
    const std::uintptr_t section = SectionCode(cls);
    // lParam 0 marks a refused GET, and 1 marks a refused change.
    const std::intptr_t change = is(mtd, "GET") ? 0 : 1;
    auto page = PageOfSection(targets, cls);
    // A refused VIDEO GET that the pane asked for goes to the pane even while the video page is
    // open.
    if (page && videoAsker != VideoGetAsker::kPane) {
      Deliver(page.get(), WM_SETUP_REFUSED, section, change);
    } else {
      Deliver(viewer, WM_SETUP_REFUSED, section, change);
    }
    return;
  }
  if (is(cls, "NETWORK")) {
    if (is(mtd, "GET")) SendTo(targets.network.Acquire().get(), WM_SETUP_NETWORK_GET, var);
    else if (is(mtd, "SET")) Deliver(viewer, WM_SETUP_NETWORK_SET, 0, 0);
  } else if (is(cls, "DDNS")) {
    SendTo(targets.ddns.Acquire().get(), is(mtd, "GET") ? WM_SETUP_DDNS_GET : WM_SETUP_DDNS_SET, var);
  } else if (is(cls, "USER")) {
    SendTo(targets.user.Acquire().get(), is(mtd, "GET") ? WM_SETUP_USER_GET : WM_SETUP_USER_SET, var);
  } else if (is(cls, "PASSWD")) {
    const struct { const char* mtd; unsigned message; } rows[] = {
        {"GET", WM_SETUP_PASSWD_GET}, {"ADD", WM_SETUP_PASSWD_ADD},
        {"MOD", WM_SETUP_PASSWD_MOD}, {"DEL", WM_SETUP_PASSWD_DEL}};
    for (const auto& row : rows) {
      if (is(mtd, row.mtd)) SendTo(targets.user.Acquire().get(), row.message, var);
    }
  } else if (is(cls, "VIDEO")) {
    if (is(mtd, "GET")) {
      // The one that asked: the pane (its live start) or the video page. An
      // answer for a page that has closed since is dropped: the pane did not
      // ask for it. Nobody noted (a request sent around this table): the
      // page when one is open, else the pane.
      auto form = targets.videoAudio.Acquire();
      // E.g. asker kPage with the page closed gives null, and by the test below nothing is sent.
      // Asker kNone with the page closed gives the pane.
      WindowTarget* to = videoAsker == VideoGetAsker::kPane   ? viewer
                         : videoAsker == VideoGetAsker::kPage ? form.get()
                         : form                               ? form.get()
                                                              : viewer;
      if (to != nullptr || videoAsker != VideoGetAsker::kPage) SendTo(to, WM_SETUP_VIDEO_GET, var);
    } else if (is(mtd, "SET")) {
      SendTo(viewer, WM_SETUP_VIDEO_SET, var);
    } else if (is(mtd, "ADJUST")) {
      SendTo(viewer, WM_SETUP_VIDEO_ADJUST, var);
    }
  } else if (is(cls, "AUDIO")) {
    auto form = targets.videoAudio.Acquire();
    if (is(mtd, "GET") && form) SendTo(form.get(), WM_SETUP_AUDIO_GET, var);
  } else if (is(cls, "ADVANCE")) {
    auto form = targets.advance.Acquire();
    if (is(mtd, "GET") && form) SendTo(form.get(), WM_SETUP_ADVANCE_GET, var);
  } else if (is(cls, "MAINTENANCE")) {
    if (is(mtd, "GET")) SendTo(targets.maintenance.Acquire().get(), WM_SETUP_MAINTENANCE_GET, var);
  } else if (is(cls, "MDALARM")) {
    if (is(mtd, "GET")) SendTo(targets.mdalarm.Acquire().get(), WM_SETUP_MDALARM_GET, var);
    else if (is(mtd, "SET")) SendTo(viewer, WM_SETUP_MDALARM_SET, rsp);
  }
}

}  // namespace

void DispatchControlMessage(PHD* phd, char* message) {
  if (phd == nullptr || message == nullptr) return;
  // The list is cleared for each message, so pointers from FindValue stay valid only until the
  // next message on this thread.
  thread_local KeyValueList list;  // reused: no allocation per message
  list.Clear();
  ParseKeyValues(message, &list, kMessageDelimiters);
  // Only messages from camera to viewer are handled; any other message is returned from without a
  // message or log.
  if (!ValueIs(FindValue(&list, "SRC"), "C") || !ValueIs(FindValue(&list, "DST"), "V")) return;

  const int slot = phd->slot.load();
  // The pane's window, held while this message is handled.
  auto window = AcquireWindow(slot);
  WindowTarget* viewer = window.get();
  const char* cmd = FindValue(&list, "CMD");
  const char* cls = FindValue(&list, "CLS");
  const char* mtd = FindValue(&list, "MTD");
  const bool ack = ValueIs(FindValue(&list, "RSP"), "ACK");

  if (ValueIs(cmd, "OPEN")) {
    if (ValueIs(cls, "CONTROL")) {
      // Sign-in needs a valid slot because it stores the link id on that slot.
      if (IsValidSlot(slot)) HandleSignInReply(slot, list, viewer);
    } else if (ValueIs(cls, "VSTREAM")) {
      Deliver(viewer, ack ? WM_VSTREAM_OPENED : WM_VSTREAM_REFUSED, 0, 0);
    } else if (ValueIs(cls, "ASTREAM")) {
      Deliver(viewer, ack ? WM_ASTREAM_OPENED : WM_ASTREAM_REFUSED, 0, 0);
    }
  } else if (ValueIs(cmd, "ALIVE")) {
    if (ack) Deliver(viewer, WM_ALIVE_ACK, 0, 0);
  } else if (ValueIs(cmd, "ALARM")) {
    if (ValueIs(mtd, "DETECT")) {
      if (ValueIs(cls, "MOTION")) Deliver(viewer, WM_MOTION_ALARM, 0, 0);
      else if (ValueIs(cls, "SENSOR")) {
        Deliver(viewer, WM_SENSOR_ALARM,
                static_cast<std::uintptr_t>(ValueToInt(FindValue(&list, "SENSOR_ACTIVE"))), 0);
      }
    }
  } else if (ValueIs(cmd, "CLOSE")) {
    if (ack) Deliver(viewer, WM_CAMERA_CLOSE, 0, ValueToInt(FindValue(&list, "CODE")));
  } else if (ValueIs(cmd, "CONTROL")) {
    if (ValueIs(cls, "KEY")) {
      // KEY GET is answered here; every other CONTROL class goes to the command reply table.
      if (ValueIs(mtd, "GET") && ack) Deliver(viewer, WM_CAMERA_KEY, 0, 0);
    } else {
      HandleCommandReply(list, viewer);
    }
  } else if (ValueIs(cmd, "SETUP")) {
    HandleSetupReply(slot, list, viewer);
  }
}
