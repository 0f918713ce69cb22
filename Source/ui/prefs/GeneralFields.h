// The field logic of the viewer setup window's General page, without
// widgets: the values of the current pane's key read into what the page
// shows, the checks Save makes, and the values Save writes (the pane's
// motion alarm reactions, where snapshots and recordings go, how recordings
// are cut and how much disk they may use, and the main form's layout and
// picture proportions under "Global").
#pragma once

#include <QString>
#include <array>
#include <functional>

#include "StringTable.h"
#include "base/MRegistry.h"

namespace general {

// The lists' values, in list order.
inline constexpr std::array<int, 6> kDurations{10, 20, 30, 40, 50, 60};  // seconds
inline constexpr std::array<int, 6> kPeriods{1, 5, 10, 20, 30, 60};     // minutes
inline constexpr std::array<int, 3> kSplits{4, 9, 16};                  // panes
// A stored path holds at most 259 characters: the readers of the store cut
// nothing, they take a longer text for no path at all.
inline constexpr int kPathCapacity = 260;
inline constexpr int kCapacityDigits = 3;
// What an empty or zero capacity field stores (a capacity of 0 is never
// stored).
inline constexpr int kEmptyCapacity = 2;

// The Duration list's value a stored number selects: 10 to 60 by tens as
// stored; a number that is not a multiple of ten, or above 60, selects 60;
// zero or less selects 10.
int DurationShown(int stored);
// The Period list's value a stored number selects: the first at least as
// large, 60 for anything larger.
int PeriodShown(int stored);
// The split list's value for the form's pane count: 9 and 16 as they are,
// 4 for anything else.
int SplitShown(int paneCount);
// Panes per row and per column of a split (2, 3 or 4).
int SplitSide(int split);
// The capacity field's text as stored: its number, 2 when it is empty or 0.
int CapacityStored(const QString& text);

}  // namespace general

// What the page shows.
struct GeneralForm {
  // The motion section (read and written only when the page has it).
  bool activateViewer = false;
  bool playSound = false;
  QString soundFile;  // empty: none
  int duration = 10;  // a value of general::kDurations
  // The capture / record section.
  QString captureDir;  // the fields' texts ("Unknown Directory" included)
  QString recordDir;
  int period = 1;  // a value of general::kPeriods
  bool useAllFreeSpace = false;
  QString capacity;  // the field's text: up to three digits
  // The main form.
  int split = 4;  // a value of general::kSplits
  bool keepAspect = false;
};

// The path fields Save checks, and the field a check stopped at.
enum class GeneralPath { kNone, kSoundFile, kCaptureDir, kRecordDir };

struct GeneralCheck {
  GeneralPath field = GeneralPath::kNone;
  UiText message = UiText::kCount;  // the box's text ("%1": the field's name)
  bool ok() const { return field == GeneralPath::kNone; }
};

// Whether the program may create files in an existing directory.
using DirectoryWritable = std::function<bool(const QString& dir)>;
// The file system's answer (the access the running user has, a read-only
// mount included).
bool DirectoryWritableNow(const QString& dir);

class GeneralFields {
 public:
  // |viewer|: the current pane's key; |motion|: the page has the motion
  // section.
  GeneralFields(const SettingsKey& viewer, bool motion) : viewer_(viewer), motion_(motion) {}

  bool motion() const { return motion_; }

  // The store's values; the split list and the proportions box show what
  // the main form does now (|paneCount|, |keepAspect|).
  GeneralForm Load(int paneCount, bool keepAspect) const;

  // The checks of Save, field by field (the sound file of the motion
  // section, the capture directory, the record directory): a path too long
  // to store, then a directory that exists but cannot be written to.
  GeneralCheck Check(const GeneralForm& form, const DirectoryWritable& writable) const;

  // The text a directory field stores: itself when it names an existing
  // directory (by an absolute path) the program can write to, else
  // "Unknown Directory" (the readers then use the default directory).
  static QString StoredDirectory(const QString& text, const DirectoryWritable& writable);

  // Adds every value the page writes to |batch|: the motion section's only
  // when the page has it; the layout and the proportions under |global|.
  void Write(const GeneralForm& form, const SettingsKey& global, const DirectoryWritable& writable,
             SettingsBatch* batch) const;

  // The name a box gives a path field (the page's label).
  static QString FieldName(GeneralPath field);

 private:
  SettingsKey viewer_;
  bool motion_;
};
