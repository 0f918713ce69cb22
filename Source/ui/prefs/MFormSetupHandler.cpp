/*
 * Builds the General setup page from fixed layout positions, moves values between its controls and
 * a GeneralForm, and hands checking and storing to GeneralFields. The constructor creates every
 * control, and the motion controls only when MotionSection() holds, so those pointers stay null
 * otherwise and each method that reads them tests that first. Load fills the controls through
 * Show. Clicks on check boxes and browse buttons reach OnCommand, which toggles a box or opens a
 * dialog and then re-applies which controls are enabled. Save reads the controls back through
 * Shown, checks them against a directory probe, and writes one settings batch. The dialogs and the
 * probe come from a process-wide hook set that tests can replace.
 */
#include "prefs/MFormSetupHandler.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpressionValidator>

#include "StringTable.h"
#include "base/SettingsIndex.h"
#include "base/base.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MStatic.h"
#include "controls/MessageBoxes.h"
#include "prefs/PrefsPages.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// Hints of the check boxes (string ids).
constexpr int kHintActivateViewer = 20118;
constexpr int kHintPlaySound = 20119;
constexpr int kHintUseAllFreeSpace = 20120;

// The single hook set shared by every page, created on first use; empty members mean the real
// dialogs and probe.
GeneralPageHooks& Hooks() {
  static GeneralPageHooks hooks;
  return hooks;
}

// A set hook answers instead of the dialog. The dialog opens in the folder of the current file, or
// with no start folder when the field is empty.
QString ChooseSoundFile(QWidget* owner, const QString& current) {
  if (Hooks().soundFile) return Hooks().soundFile(owner, current);
  const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
  return QFileDialog::getOpenFileName(owner, QString(), folder, QStringLiteral("Sound File(*.wav)"));
}

// The browser starts at the current path only when that path is an existing directory; otherwise
// it gets no start folder.
QString ChooseDirectory(QWidget* owner, const QString& title, const QString& current) {
  if (Hooks().directory) return Hooks().directory(owner, title, current);
  const QString start = QFileInfo(current).isDir() ? current : QString();
  return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}

// The probe handed to GeneralFields::Check and Write is the hook when one is set, else
// DirectoryWritableNow.
DirectoryWritable Writable() { return Hooks().writable ? Hooks().writable : DirectoryWritable(DirectoryWritableNow); }

// Formats each value into the format's %1, so with "%1 split" a value 4 becomes "4 split"; the
// list rows keep the order of the value array.
QStringList Numbers(const auto& values, const char* format) {
  QStringList items;
  for (int v : values) items << QString::fromLatin1(format).arg(v);
  return items;
}

// Maps a stored value to its list row by exact match; a value not in the array gives -1.
template <std::size_t N>
int IndexOf(const std::array<int, N>& values, int value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i] == value) return static_cast<int>(i);
  }
  return -1;
}

// Maps a list row back to its value. Any row outside the array, such as the -1 of an empty
// selection, gives the fallback: with three values, rows 3 and -1 both give the fallback.
template <std::size_t N>
int ValueAt(const std::array<int, N>& values, int index, int fallback) {
  return index >= 0 && index < static_cast<int>(N) ? values[static_cast<std::size_t>(index)] : fallback;
}

}  // namespace

// The old hooks are moved out before the new ones go in, so a caller can hand them back later to
// restore the previous state.
GeneralPageHooks SetGeneralPageHooks(GeneralPageHooks hooks) {
  GeneralPageHooks previous = std::move(Hooks());
  Hooks() = std::move(hooks);
  return previous;
}

PrefsPage* CreateGeneralPage(QWidget* parent, const PrefsContext& context) {
  return new MFormSetupHandler(parent, context);
}

// Uses the standard __DATE__ and __TIME__ macros, so the text is fixed when this file is built and
// not when the program runs.
QString MFormSetupHandler::BuildStamp() { return QString::fromLatin1(__DATE__ " " __TIME__); }

// fields_ is set up from the viewer and from whether the context's group is 0 before
// CreateControls runs, because MotionSection() reads fields_ to decide which controls to build.
MFormSetupHandler::MFormSetupHandler(QWidget* parent, const PrefsContext& context)
    : PrefsPage(parent), context_(context), fields_(context.viewer, context.group == 0) {
  CreateControls();
}

// Each painted heading and label is recorded as well, so the layout checks see exactly what the
// look draws.
void MFormSetupHandler::Heading(const QString& text, QPoint at) {
  look().AddHeading(text, at);
  texts_.push_back({text, at, true});
}

void MFormSetupHandler::Label(const QString& text, QPoint at) {
  look().AddLabel(text, at);
  texts_.push_back({text, at, false});
}

// The frame is drawn one pixel outside the edit on every side. The object name is the id, which is
// how Control finds the field later.
MEdit* MFormSetupHandler::PathField(const QRect& rect, int id) {
  look().AddFrame(rect.adjusted(-1, -1, 1, 1));
  auto* edit = new MEdit(this, id, rect, kWhite, kBlack);
  edit->setObjectName(QString::number(id));
  edit->setFrame(false);
  edit->setReadOnly(true);  // chosen with the browse button only
  return edit;
}

MButton* MFormSetupHandler::BrowseButton(QPoint at, int id) {
  MButton* b = MButton::Labelled(this, id, at.x(), at.y(), general_layout::kBrowseSize, QStringLiteral("..."));
  connect(b, &MButton::commanded, this, [this](int command) { OnCommand(command); });
  return b;
}

// The open rectangle bounds the list while it is open; fit-to-rows makes it only as tall as its
// rows. A choice made in the open list becomes the current selection through this connection.
MComboBox* MFormSetupHandler::List(const QRect& open, int id, const QStringList& items) {
  auto* box = new MComboBox(this, id, open, kWhite, kBlack);
  box->setObjectName(QString::number(id));
  box->SetFitToRows(true);
  for (const QString& item : items) box->AddString(item);
  connect(box, &MComboBox::chosen, this, [box](int, int index) { box->SetCurSel(index); });
  return box;
}

void MFormSetupHandler::CreateControls() {
  namespace L = general_layout;
  const QColor background = setup_look::kBackground;
  // Takes a ready tooltip text, so the Keep Aspect hint can come from the UI string table while
  // Use All Free Space uses a string id.
  auto check = [&](const QString& label, int id, const QRect& rect, const QString& hint) {
    MCheckBox* box = MCheckBox::Drawn(label, this, id, rect, background);
    box->SetTooltip(hint);
    connect(box, &MCheckBox::commanded, this, [this](int command) { OnCommand(command); });
    return box;
  };

  // Created top down: the keyboard goes through them in this order.
  Heading(QStringLiteral("Build Information"), {30, 30});
  Label(QStringLiteral("Release Build : "), {50, 60});
  build_ = new MStatic(this, kBuildText, L::kBuildText, background, setup_look::kLabel);
  build_->setText(BuildStamp());

  // Builds the motion controls between the build line and the capture section, so in keyboard
  // order they stay where they appear on screen.
  if (MotionSection()) CreateMotionSection();

  Heading(QStringLiteral("Capture / Record Setup"), {30, 270});
  Label(QStringLiteral("Capture Directory :"), {50, 300});
  captureDir_ = PathField(L::kCaptureDir, MFormSetupHandler::kCaptureDir);
  BrowseButton(L::kCaptureBrowse, kCaptureBrowse);
  Label(QStringLiteral("Record Directory :"), {50, 320});
  recordDir_ = PathField(L::kRecordDir, MFormSetupHandler::kRecordDir);
  BrowseButton(L::kRecordBrowse, kRecordBrowse);
  Label(QStringLiteral("Record Period :"), {50, 345});
  period_ = List(L::kPeriodOpen, kPeriod, Numbers(general::kPeriods, "%1"));
  Label(QStringLiteral("Min"), {255, 345});
  Label(QStringLiteral("Record Capacity :"), {50, 365});
  // Capacity is built by hand rather than with PathField because it stays editable, is centred and
  // accepts digits only.
  look().AddFrame(L::kCapacity.adjusted(-1, -1, 1, 1));
  capacity_ = new MEdit(this, MFormSetupHandler::kCapacity, L::kCapacity, kWhite, kBlack);
  capacity_->setObjectName(QString::number(MFormSetupHandler::kCapacity));
  capacity_->setFrame(false);
  capacity_->setAlignment(Qt::AlignCenter);
  capacity_->setMaxLength(general::kCapacityDigits);
  // Accepts zero to three digits, so an empty box is a valid entry; nothing here turns the text
  // into a number.
  capacity_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), capacity_));
  Label(QStringLiteral("GB"), {250, 365});
  useAllFreeSpace_ = check(QStringLiteral("Use All Free Space"), MFormSetupHandler::kUseAllFreeSpace, L::kUseAllFreeSpace,
                           QString::fromUtf8(LoadStringText(kHintUseAllFreeSpace)));

  // The main form: the number of panes at its next start, the proportions
  // of the pictures at once.
  Label(QStringLiteral("Screen Split :"), {50, L::kSplitOpen.y() + 2});
  split_ = List(L::kSplitOpen, kSplit, Numbers(general::kSplits, "%1 split"));
  keepAspect_ = check(QStringLiteral("Keep picture proportions"), MFormSetupHandler::kKeepAspect, L::kKeepAspect,
                      QString::fromUtf8(UiString(UiText::kPrefsKeepAspectHint)));
}

void MFormSetupHandler::CreateMotionSection() {
  namespace L = general_layout;
  const QColor background = setup_look::kBackground;
  // Unlike the lambda in CreateControls, this one takes a string id and loads the tooltip itself.
  auto check = [&](const QString& label, int id, const QRect& rect, int hint) {
    MCheckBox* box = MCheckBox::Drawn(label, this, id, rect, background);
    box->SetTooltip(QString::fromUtf8(LoadStringText(hint)));
    connect(box, &MCheckBox::commanded, this, [this](int command) { OnCommand(command); });
    return box;
  };
  Heading(QStringLiteral("Motion Detect Setup"), {30, 110});
  activateViewer_ = check(QStringLiteral("Activate Viewer"), MFormSetupHandler::kActivateViewer, L::kActivateViewer,
                          kHintActivateViewer);
  playSound_ = check(QStringLiteral("Play Sound"), MFormSetupHandler::kPlaySound, L::kPlaySound, kHintPlaySound);
  Label(QStringLiteral("Sound File :"), {70, 180});
  soundFile_ = PathField(L::kSoundFile, MFormSetupHandler::kSoundFile);
  soundBrowse_ = BrowseButton(L::kSoundBrowse, kSoundBrowse);
  Label(QStringLiteral("Duration :"), {50, 209});
  duration_ = List(L::kDurationOpen, kDuration, Numbers(general::kDurations, "%1"));
  Label(QStringLiteral("Second"), {255, 210});
}

// Searches only direct children for the object name set to the id; a control without that name, or
// not built, gives null.
QWidget* MFormSetupHandler::Control(int id) const {
  return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Motion fields keep their GeneralForm defaults when the page has no motion section. A list with
// no valid selection reports the first value of its array.
GeneralForm MFormSetupHandler::Shown() const {
  GeneralForm f;
  if (MotionSection()) {
    f.activateViewer = activateViewer_->Check();
    f.playSound = playSound_->Check();
    f.soundFile = soundFile_->text();
    f.duration = ValueAt(general::kDurations, duration_->CurSel(), general::kDurations.front());
  }
  f.captureDir = captureDir_->text();
  f.recordDir = recordDir_->text();
  f.period = ValueAt(general::kPeriods, period_->CurSel(), general::kPeriods.front());
  f.useAllFreeSpace = useAllFreeSpace_->Check();
  f.capacity = capacity_->text();
  f.split = ValueAt(general::kSplits, split_->CurSel(), general::kSplits.front());
  f.keepAspect = keepAspect_->Check();
  return f;
}

// Writes every control from the form, then ApplyEnabling so the enabled states match the loaded
// check boxes rather than the earlier ones.
void MFormSetupHandler::Show(const GeneralForm& f) {
  if (MotionSection()) {
    activateViewer_->SetCheck(f.activateViewer);
    playSound_->SetCheck(f.playSound);
    soundFile_->setText(f.soundFile);
    duration_->SetCurSel(IndexOf(general::kDurations, f.duration));
  }
  captureDir_->setText(f.captureDir);
  recordDir_->setText(f.recordDir);
  period_->SetCurSel(IndexOf(general::kPeriods, f.period));
  useAllFreeSpace_->SetCheck(f.useAllFreeSpace);
  capacity_->setText(f.capacity);
  split_->SetCurSel(IndexOf(general::kSplits, f.split));
  keepAspect_->SetCheck(f.keepAspect);
  // Long paths show their end: the folder's own name.
  for (MEdit* path : {soundFile_, captureDir_, recordDir_}) {
    if (path != nullptr) path->setCursorPosition(static_cast<int>(path->text().size()));
  }
  ApplyEnabling();
}

// The sound file field and its browse button follow Play Sound; the capacity box is disabled while
// Use All Free Space is ticked.
void MFormSetupHandler::ApplyEnabling() {
  if (MotionSection()) {
    soundFile_->setEnabled(playSound_->Check());
    soundBrowse_->setEnabled(playSound_->Check());
  }
  capacity_->setEnabled(!useAllFreeSpace_->Check());
}

// The check boxes do not toggle themselves: their command comes here, and the page flips the state
// and then updates the dependent controls.
void MFormSetupHandler::OnCommand(int id) {
  switch (id) {
    case kActivateViewer:
    case kPlaySound:
    case kUseAllFreeSpace:
    case kKeepAspect: {
      auto* box = qobject_cast<MCheckBox*>(Control(id));
      if (box == nullptr) return;  // not on this page (the motion section)
      box->SetCheck(!box->Check());
      ApplyEnabling();
      return;
    }
    case kSoundBrowse:
    case kCaptureBrowse:
    case kRecordBrowse:
      Browse(id);
      return;
    default:
      return;
  }
}

void MFormSetupHandler::Browse(int id) {
  // Any id other than the sound and capture buttons selects the record field.
  MEdit* field = id == kSoundBrowse ? soundFile_ : id == kCaptureBrowse ? captureDir_ : recordDir_;
  // A disabled field opens no dialog, so the sound file cannot be chosen while Play Sound is off.
  if (field == nullptr || !field->isEnabled()) return;
  const QString chosen = id == kSoundBrowse ? ChooseSoundFile(this, field->text())
                         : id == kCaptureBrowse ? ChooseDirectory(this, QStringLiteral("Capture Path:"), field->text())
                                                : ChooseDirectory(this, QStringLiteral("Record Path:"), field->text());
  // An empty result leaves the field's old text untouched.
  if (chosen.isEmpty()) return;  // cancelled
  field->setText(chosen);
  field->setCursorPosition(static_cast<int>(chosen.size()));
}

// The context's pane count and aspect setting go to Load, so Split and Keep Aspect start from the
// running form's state.
void MFormSetupHandler::Load() { Show(fields_.Load(context_.paneCount, context_.keepAspect)); }

int MFormSetupHandler::Save() {
  const GeneralForm form = Shown();
  const DirectoryWritable writable = Writable();
  // Check runs before anything is written; on failure it names the path field at fault.
  const GeneralCheck check = fields_.Check(form, writable);
  if (!check.ok()) {
    ShowMessage(0, 1, QString::fromUtf8(UiString(check.message)).arg(GeneralFields::FieldName(check.field)));
    // Focus goes to the browse button of the field that failed, because the path fields are
    // read-only; any field other than the sound file and capture directory maps to the record
    // button.
    const int browse = check.field == GeneralPath::kSoundFile    ? kSoundBrowse
                       : check.field == GeneralPath::kCaptureDir ? kCaptureBrowse
                                                                 : kRecordBrowse;
    if (QWidget* w = Control(browse)) w->setFocus(Qt::OtherFocusReason);
    return 0;
  }
  SettingsKey global;
  // A failure to open the global key is only logged, and the batch is still built and committed.
  if (OpenSettingsKey(QString::fromUtf8(settings::kGlobalKey), &global) != 1) LogMessage("%s:%d\r\n", LOGPOS);
  SettingsBatch batch;
  fields_.Write(form, global, writable, &batch);
  if (batch.Commit() != 1) LogMessage("%s:%d\r\n", LOGPOS);
  // The panes switch at once; the layout waits for the next start.
  if (context_.setKeepAspect) context_.setKeepAspect(form.keepAspect);
  return 1;
}
