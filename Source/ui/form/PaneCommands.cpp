/*
 * Binds the setup, log-out, microphone and speaker commands to the pane that is current when each
 * one runs, and applies volume moves to it. Each handler asks form_ for that pane at call time.
 * The audio toggles do nothing with no pane or when the form says audio is not ready. After a
 * change the pressed button is marked busy and the form's status is refreshed.
 */
#include "form/PaneCommands.h"

#include "MessageRouter.h"
#include "form/FormContext.h"
#include "form/SidePanel.h"
#include "pane/MViewer.h"
#include "setup/SetupGate.h"

#include <QApplication>

namespace {

constexpr int kMicBusyMs = 1000;
constexpr int kSpeakerBusyMs = 3000;

}  // namespace

void PaneCommands::Register(MessageRouter& router) {
  router.RegisterCommand(kIdSetupButton, [this] {
    MViewer* pane = form_.CurrentPane();
    // With no current pane, setup still runs and is parented to the active window.
    RunSetupCommand(pane, pane != nullptr ? pane->window() : QApplication::activeWindow());
    form_.RefreshStatus();
  });
  router.RegisterCommand(kIdLogOutButton, [this] {
    if (MViewer* pane = form_.CurrentPane()) pane->LogOut();
    form_.RefreshStatus();
  });
  router.RegisterCommand(kIdMicButton, [this] { ToggleListening(); });
  router.RegisterCommand(kIdSpeakerButton, [this] { ToggleTalking(); });
}

void PaneCommands::ToggleListening() {
  MViewer* pane = form_.CurrentPane();
  if (pane == nullptr || !form_.AudioReady()) return;
  PaneAudioVideo& a = pane->Session().Audio();
  a.SetMic(a.MicOn() ? 0 : 1, 1);
  form_.Panel()->MicButton()->SetBusy(kMicBusyMs);
  form_.RefreshStatus();
}

void PaneCommands::ToggleTalking() {
  MViewer* pane = form_.CurrentPane();
  if (pane == nullptr || !form_.AudioReady()) return;
  PaneAudioVideo& a = pane->Session().Audio();
  if (a.SpeakerOn()) {
    a.SetSpeaker(0, 1);
  } else {
    // Turning the speaker on returns a value that becomes the volume, applied only if the speaker
    // really came on.
    const int v = a.SetSpeaker(1, 1);
    if (a.SpeakerOn()) a.SetVolume(v, 1);
  }
  form_.Panel()->SpeakerButton()->SetBusy(kSpeakerBusyMs);
  form_.RefreshStatus();
}

void PaneCommands::OnVolumeMoved(int position) {
  if (MViewer* pane = form_.CurrentPane()) pane->Session().Audio().SetVolume(position, 1);
}
