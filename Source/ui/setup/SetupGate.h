// The setup command (the side panel's 2300, the pane menu's setup item): an
// administrator of a connected pane chooses between the camera's setup and
// the viewer's own; anyone else gets the viewer's setup.
#pragma once

#include <functional>

#include "setup/SetupLink.h"

class MViewer;
class QWidget;

enum class SetupOffer { kChoice, kViewerOnly };

// Pure: a pane whose control connection is open (state 3 or above) and whose
// signed-in group is the administrators' (0) is offered the choice.
SetupOffer SetupOfferFor(int state, int group);

// Runs the command for |pane| (null: the viewer's setup alone) with boxes
// and windows owned by |owner|. The camera setup window closes by itself
// when the pane's connection ends while it is open.
void RunSetupCommand(MViewer* pane, QWidget* owner, SetupLink& link = LiveSetupLink());

// Opens the viewer's own setup for |pane|; set by the part that builds it.
using ViewerSetupOpener = std::function<void(MViewer* pane, QWidget* owner)>;
ViewerSetupOpener SetViewerSetupOpener(ViewerSetupOpener opener);
