// The "General" page of the viewer setup window: the program's build, the
// current pane's reactions to a motion alarm (raise the viewer, play a
// sound, how long to record; for a signed-in administrator only), where its
// snapshots and recordings go, how recordings are cut and how much disk
// they may use, the main form's number of panes (at its next start) and
// whether pictures keep their proportions (at once). The field logic is
// GeneralFields'.
//
// Load fills the controls from the store each time the page is shown; Save
// checks the paths and writes the page in one settings batch. UI thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "prefs/GeneralFields.h"
#include "prefs/PrefsPage.h"

class MButton;
class MCheckBox;
class MComboBox;
class MEdit;
class MStatic;

// The page's layout (page coordinates), one place for the drawing and for
// the checks that nothing is cut or overlaps.
namespace general_layout {
inline constexpr QRect kBuildText{160, 60, 220, 16};
// The check boxes reach right as far as their labels need at the page's
// font (nothing stands beside them).
inline constexpr QRect kActivateViewer{50, 140, 150, 16};
inline constexpr QRect kPlaySound{50, 160, 150, 16};
inline constexpr QRect kSoundFile{210, 180, 170, 16};
inline constexpr QPoint kSoundBrowse{390, 180};
inline constexpr QRect kCaptureDir{210, 300, 170, 16};
inline constexpr QPoint kCaptureBrowse{390, 300};
inline constexpr QRect kRecordDir{210, 320, 170, 16};
inline constexpr QPoint kRecordBrowse{390, 320};
inline constexpr QSize kBrowseSize{30, 17};
// The lists' open rectangles reach down to the page's bottom at most; open,
// a list is only as high as its rows need.
inline constexpr int kListBottom = 471;
inline constexpr int kShortListWidth = 42;  // Duration, Period: two digits and the drop button
inline constexpr QRect kDurationOpen{210, 208, kShortListWidth, kListBottom - 208};
inline constexpr QRect kPeriodOpen{210, 340, kShortListWidth, kListBottom - 340};
inline constexpr QRect kCapacity{210, 365, 30, 16};
inline constexpr QRect kUseAllFreeSpace{280, 365, 150, 16};
// Placed so that its three rows fit above the page's bottom.
inline constexpr QRect kSplitOpen{210, 392, 90, kListBottom - 392};
inline constexpr QRect kKeepAspect{210, 424, 200, 16};
}  // namespace general_layout

class MFormSetupHandler : public PrefsPage {
  Q_OBJECT
 public:
  // Control ids.
  enum : int {
    kDuration = 200,
    kPeriod = 2348,
    kActivateViewer = 2369,
    kPlaySound = 2370,
    kSoundFile = 2371,
    kSoundBrowse = 2372,
    kCaptureDir = 2374,
    kCaptureBrowse = 2375,
    kRecordDir = 2376,
    kRecordBrowse = 2377,
    kCapacity = 2379,
    kUseAllFreeSpace = 2380,
    kSplit = 2382,
    kBuildText = 2607,
    kKeepAspect = 2608,
  };

  MFormSetupHandler(QWidget* parent, const PrefsContext& context);

  void Load() override;
  // 0 when a path cannot be stored (a box said which; nothing written),
  // else 1 after the batch was written (a failed write is logged).
  int Save() override;

  // The page has the motion section (a signed-in administrator's pane).
  bool MotionSection() const { return fields_.motion(); }
  // What the controls show now.
  GeneralForm Shown() const;
  // The control with |id|, null when the page has none.
  QWidget* Control(int id) const;
  // What the page's controls do (they call this; tests may too).
  void OnCommand(int id);

  // The painted headings and labels as placed, for the layout checks.
  struct PaintedText {
    QString text;
    QPoint at;
    bool heading;
  };
  const std::vector<PaintedText>& PaintedTexts() const { return texts_; }

  // The program's build date and time ("Oct 21 2009 13:57:02").
  static QString BuildStamp();

 private:
  void CreateControls();
  void CreateMotionSection();
  void Show(const GeneralForm& form);
  void ApplyEnabling();
  void Browse(int id);
  void Heading(const QString& text, QPoint at);
  void Label(const QString& text, QPoint at);
  MEdit* PathField(const QRect& rect, int id);
  MButton* BrowseButton(QPoint at, int id);
  MComboBox* List(const QRect& open, int id, const QStringList& items);

  PrefsContext context_;
  GeneralFields fields_;
  std::vector<PaintedText> texts_;
  MStatic* build_ = nullptr;
  MCheckBox* activateViewer_ = nullptr;  // the motion section's, else null
  MCheckBox* playSound_ = nullptr;
  MEdit* soundFile_ = nullptr;
  MButton* soundBrowse_ = nullptr;
  MComboBox* duration_ = nullptr;
  MEdit* captureDir_ = nullptr;
  MEdit* recordDir_ = nullptr;
  MComboBox* period_ = nullptr;
  MEdit* capacity_ = nullptr;
  MCheckBox* useAllFreeSpace_ = nullptr;
  MComboBox* split_ = nullptr;
  MCheckBox* keepAspect_ = nullptr;
};

// The dialogs the page opens and the directory probe it asks, replaceable
// by tests. A dialog returns the chosen path, empty when cancelled. A member
// left empty means the real one: the open-file dialog for "Sound
// File(*.wav)", the folder browser, DirectoryWritableNow.
struct GeneralPageHooks {
  std::function<QString(QWidget* owner, const QString& current)> soundFile;
  std::function<QString(QWidget* owner, const QString& title, const QString& current)> directory;
  DirectoryWritable writable;
};
// Replaces the hooks; returns the previous ones.
GeneralPageHooks SetGeneralPageHooks(GeneralPageHooks hooks);
