// What the camera setup windows ask of the camera link, as one small
// interface: the pages send their requests and register for their replies
// through it, so a test drives a page with a fake link that records the
// requests and answers them (tests/ui/FakeSetupLink.h). LiveSetupLink
// forwards to the link. Every call names the pane's slot.
//
// Results are the link's: kSendOk (1) when the request went out, anything
// else a failure (no control connection, a send error, a body too long).
#pragma once

#include "link/SetupReplies.h"

class WindowTarget;

class SetupLink {
 public:
  virtual ~SetupLink() = default;
  // CMD#SETUP, CLS#section, MTD#method and, when |var| is given, VAR#var.
  // The answer to a VIDEO GET sent here comes back to the video page.
  virtual int Request(int slot, const char* section, const char* method, const char* var) = 0;
  // MAINTENANCE UPDATE_START with the line UPDATE_SERVER#url.
  virtual int StartUpdate(int slot, const char* url) = 0;
  // Registers |target| for the slot's replies of |page|.
  virtual void Register(int slot, SetupPage page, WindowTarget* target) = 0;
  // Removes |target| only when it is still the one registered (another
  // window's registration stays), and returns once the link no longer uses
  // it. Never call it from inside the target's own reply handler.
  virtual void Unregister(int slot, SetupPage page, WindowTarget* target) = 0;
  // Whether the slot has a control connection now.
  virtual bool Connected(int slot) = 0;
};

// The real link; lives as long as the program.
SetupLink& LiveSetupLink();
