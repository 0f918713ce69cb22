// What the maintenance page does for each code a camera reports while it
// runs a firmware update: the camera drives the update and the page only
// shows where it is, asks the questions the camera waits for and sends the
// answers. No widgets and no state here: the page keeps which notice is open.
//
// Progress codes (WM_UPDATE_PROGRESS): 405 checking, 406 download?, 407
// downloading, 408 install?, 409 installing, 410 restart now?, 411 restarted.
// Failure codes (WM_UPDATE_FAILED): 511 to 520, each with its box.
#pragma once

class UpdateFlow {
 public:
  // The page's reaction to a progress code.
  struct Step {
    enum class Kind {
      kNothing,        // a code the page does not know
      kProgress,       // a non-modal notice, replacing any open one
      kQuestion,       // a modal question; the answer is sent at once
      kRestartNotice,  // the non-modal notice that the camera restarted
    };
    Kind kind = Kind::kNothing;
    int messageId = 0;
    // kProgress: whether the notice has a Cancel button (which then sends
    // UPDATE_CANCEL).
    bool cancel = false;
    // kQuestion: the method that answers yes (no answers UPDATE_CANCEL).
    const char* yesMethod = nullptr;
  };
  // The modal box shown for a failure code; messageId 0 shows nothing.
  struct FailureBox {
    int messageId = 0;
    int titleId = 0;
    int iconId = 0;
  };

  static constexpr const char kCancelMethod[] = "UPDATE_CANCEL";

  static Step OnProgress(int code);
  static FailureBox OnFailure(int code);
  // The method that answers the question of |code| (yes or no); nullptr when
  // |code| asks nothing.
  static const char* Answer(int code, bool yes);
  // Whether the Cancel of the notice shown for |code| cancels the update
  // (only the checking and downloading notices have one).
  static bool CancelsFromNotice(int code);
};
