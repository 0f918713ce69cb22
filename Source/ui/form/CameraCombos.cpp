/*
 * Fills and answers the side panel's two camera combo boxes, the LAN search list and the stored
 * camera list. WM_LOAD_CAMERA_LIST fills the stored list; choosing one of its rows signs the
 * current pane in with that entry, logging it out first if its control connection is open. The LAN
 * list is filled lazily: opening it shows a note and queues RunLanSearch, and searchQueued_ stops
 * a second open from queuing another. lanEntries_ holds the last search in row order, so a chosen
 * row's index maps straight onto it.
 */
#include "form/CameraCombos.h"

#include "MessageRouter.h"
#include "StringTable.h"
#include "base/CAMManager.h"
#include "base/MRegistry.h"
#include "base/base.h"
#include "form/FormContext.h"
#include "form/FormStartUp.h"
#include "form/SidePanel.h"
#include "pane/MViewer.h"
#include "prefs/CameraListFields.h"

// Blocks while SearchCameras runs. Only the first 16 result slots are read, and free ones are
// skipped, so the list can be shorter but has no gaps.
std::vector<LanCamera> SearchLan() {
  CAMManager& search = LanSearch();
  search.SearchCameras();
  // The first sixteen entries that hold an address.
  std::vector<LanCamera> found;
  for (int i = 0; i < 16; ++i) {
    const SearchEntry& e = search.Results().At(i);
    if (!e.IsFree()) found.push_back({QString::fromStdString(e.Address()), e.Port()});
  }
  return found;
}

void CameraCombos::Register(MessageRouter& router) {
  router.Register(WM_LOAD_CAMERA_LIST, [this](WindowMessageEvent&) { LoadCameraList(); });
  SidePanel* panel = form_.Panel();
  // Both lists are only as high as their rows.
  panel->LanSearchCombo()->SetFitToRows(true);
  panel->CameraListCombo()->SetFitToRows(true);
  // The LAN search runs as the list opens.
  connect(panel->LanSearchCombo(), &MComboBox::opened, this, &CameraCombos::OnLanSearchOpening);
  connect(panel->LanSearchCombo(), &MComboBox::chosen, this, [this](int, int index) { OnLanEntryChosen(index); });
  connect(panel->CameraListCombo(), &MComboBox::chosen, this, [this](int, int index) { OnCameraListChosen(index); });
}

// A fresh store is read on each call. When the list is disabled, only the panel's state and the
// status are updated, and the combo keeps its old rows.
void CameraCombos::LoadCameraList() {
  const CameraListStore list;
  cameraListEnabled_ = list.Enabled();
  SidePanel* panel = form_.Panel();
  panel->SetCameraListEnabled(cameraListEnabled_);
  form_.RefreshStatus();
  if (!cameraListEnabled_) return;
  MComboBox* combo = panel->CameraListCombo();
  combo->RemoveAll();
  const int count = list.Count();
  const QString missingName = QString::fromUtf8(settings::kListNameDefault);
  for (int i = 0; i < count; ++i) combo->AddString(list.Entry(i, missingName).name);
  combo->SetCurSel(-1);
}

// The index is looked up in a newly read store, so it relies on the rows being in the store's
// order, as LoadCameraList added them. A negative index or no current pane does nothing.
void CameraCombos::OnCameraListChosen(int index) {
  MViewer* pane = form_.CurrentPane();
  if (pane == nullptr || index < 0) return;
  ViewerSession& session = pane->Session();
  if (session.State() >= kPaneControlOpen) pane->LogOut();
  const CameraEntry entry = CameraListStore().Entry(index, QString::fromUtf8(settings::kListNameDefault));
  SignInFields f = session.Fields();
  f.alias = CutWholeCharacters(entry.name, 31);
  f.url = entry.url;
  f.port = entry.port;
  f.id = entry.id;
  f.password = CameraListStore::DecodePassword(entry.password);
  f.useMjpeg = entry.UsesMjpeg();
  session.SetFields(f);
  pane->SignIn();
}

void CameraCombos::OnLanSearchOpening() {
  MComboBox* combo = form_.Panel()->LanSearchCombo();
  combo->RemoveAll();
  lanEntries_.clear();
  // The search holds the UI thread while the replies come in: the list
  // opens first and says so, and the search runs once it shows.
  combo->List()->AddNote(QString::fromUtf8(UiString(UiText::kLanSearching)));
  if (searchQueued_) return;  // opened again before the search began
  searchQueued_ = true;
  // Queued, so it runs once the open has been handled and the list is showing.
  QMetaObject::invokeMethod(this, &CameraCombos::RunLanSearch, Qt::QueuedConnection);
}

void CameraCombos::RunLanSearch() {
  searchQueued_ = false;
  MComboBox* combo = form_.Panel()->LanSearchCombo();
  if (!combo->IsOpen()) return;  // closed before the search began
  // repaint, not update: the search blocks the event loop, so the note must be painted now or it
  // would not show until the search ends.
  combo->List()->repaint();
  // A function given through SetLanSearch replaces the process's search.
  lanEntries_ = search_ ? search_() : SearchLan();
  combo->RemoveAll();
  for (const LanCamera& c : lanEntries_) combo->AddString(QStringLiteral("%1:%2").arg(c.address).arg(c.port));
  if (lanEntries_.empty()) combo->List()->AddNote(QString::fromUtf8(UiString(UiText::kLanNoCameras)));
}

// Only the address and port are written into the pane's fields; the pane is not signed in here.
void CameraCombos::OnLanEntryChosen(int index) {
  MViewer* pane = form_.CurrentPane();
  if (pane == nullptr || index < 0 || index >= static_cast<int>(lanEntries_.size())) return;
  SignInFields f = pane->Session().Fields();
  f.url = lanEntries_[static_cast<std::size_t>(index)].address;
  f.port = QString::number(lanEntries_[static_cast<std::size_t>(index)].port);
  pane->Session().SetFields(f);
}
