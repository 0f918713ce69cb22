// Who receives a slot's setup replies. Each pane's link slot has its own
// table: the setup window opened for that pane registers its pages here, so
// a reply from one camera never reaches the pages of another.
//
// A VIDEO GET is asked both by the pane (its live start reads the picture
// format from the answer) and by the video page; the camera answers in order,
// so the slot keeps who asked, first in, first out, and each answer goes to
// the one that asked it.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/WindowTarget.h"
#include "link/LinkConsumer.h"

// The section groups a setup window receives replies for.
enum class SetupPage : int { kNetwork, kDdns, kUser, kVideoAudio, kMaintenance, kMdalarm, kAdvance };
inline constexpr int kSetupPageCount = 7;

// Who asked a VIDEO GET.
enum class VideoGetAsker : std::uint8_t { kNone, kPane, kPage };

struct SetupReplyTargets {
  LinkConsumer<WindowTarget> network;
  LinkConsumer<WindowTarget> ddns;
  LinkConsumer<WindowTarget> user;
  LinkConsumer<WindowTarget> videoAudio;
  LinkConsumer<WindowTarget> maintenance;
  LinkConsumer<WindowTarget> mdalarm;
  LinkConsumer<WindowTarget> advance;

  LinkConsumer<WindowTarget>& Entry(SetupPage page);
  // Unregisters every entry (waiting for readers).
  void Clear();

  // The VIDEO GET requests on the way, oldest first. Noted before the send
  // (and withdrawn when it failed), taken when the answer arrives, forgotten
  // when the control connection ends. A full list forgets its oldest.
  void NoteVideoGet(VideoGetAsker asker);
  void WithdrawLastVideoGet();
  VideoGetAsker TakeVideoGetAsker();  // kNone when nobody is noted
  void ForgetVideoGets();

 private:
  static constexpr int kMaxAskers = 8;
  std::mutex askersLock_;                         // guards the three below
  VideoGetAsker askers_[kMaxAskers] = {};
  int first_ = 0;
  int count_ = 0;
};
