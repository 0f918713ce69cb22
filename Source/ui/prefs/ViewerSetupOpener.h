// Opens the viewer setup window from the setup command (SetupGate): for a
// non-administrator, a pane without a connection, or an administrator who
// chose the viewer's setup.
#pragma once

#include "prefs/PrefsPage.h"

class MFormView;
class MViewer;

// What the window's pages get for |pane| of |form| (either may be null):
// the pane's settings key; its group when its control connection is open,
// else 2; the form's pane count; the form, which hears that the camera list
// changed; the pane's session, which hears that its reservations changed;
// the form's picture proportions and its switch for them.
PrefsContext ViewerPrefsContext(MViewer* pane, MFormView* form);

// Makes the setup command open the viewer setup window over |form| (its
// current pane when the command names none). The main form calls it once
// it is built.
void InstallViewerSetupOpener(MFormView* form);
