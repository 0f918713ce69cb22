/*
 * Converts the General page's stored settings into the values shown and back. Load reads the
 * pane's key, snapping duration, period and split onto list values. Check walks the three path
 * fields in a fixed order and stops at the first path that is too long, or the first existing
 * directory that cannot be written. Write queues every value into a batch, storing an unusable
 * directory as the unknown-directory text and the split as a side length under the global key.
 * Writability comes in as a DirectoryWritable, with DirectoryWritableNow as the file-system
 * answer; the motion fields are skipped in all three when motion_ is false.
 */
#include "prefs/GeneralFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "base/SettingsIndex.h"
#include "base/base.h"

namespace general {

int DurationShown(int stored) {
  // Examples: 25 and 70 both select 60; 0 selects 10; 40 stays 40.
  if (stored % 10 != 0 || stored > kDurations.back()) return kDurations.back();
  if (stored < kDurations.front()) return kDurations.front();
  return stored;
}

int PeriodShown(int stored) {
  for (int p : kPeriods) {
    // Rounds up to the next list value: 7 shows as 10 and 0 as 1, while 90 falls through to 60.
    if (p >= stored) return p;
  }
  return kPeriods.back();
}

// Example: a form with 6 panes shows the 4 split.
int SplitShown(int paneCount) { return paneCount == 9 || paneCount == 16 ? paneCount : 4; }

// The side is the split's square root: 16 gives 4, 9 gives 3, anything else 2.
int SplitSide(int split) { return split == 16 ? 4 : split == 9 ? 3 : 2; }

int CapacityStored(const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  // Text that is not a number, or a number of zero or less, stores 2: "", "0" and "-3" all give
  // kEmptyCapacity, while "150" gives 150.
  return ok && n > 0 ? n : kEmptyCapacity;
}

}  // namespace general

namespace {

// A sound file stored as this text means none.
const QString kNoSoundFile = QStringLiteral("0");

// A path of kPathCapacity or more units is too long, so 259 is the longest kept.
bool TooLong(const QString& path) { return path.size() >= general::kPathCapacity; }

bool IsDirectory(const QString& text) {
  // Only an existing directory named by an absolute path counts; a relative or missing one is
  // never tested for writability.
  return !text.isEmpty() && QDir::isAbsolutePath(text) && QFileInfo(text).isDir();
}

}  // namespace

bool DirectoryWritableNow(const QString& dir) {
  // Creating a file in a directory takes writing and searching it.
  return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

GeneralForm GeneralFields::Load(int paneCount, bool keepAspect) const {
  GeneralForm f;
  // Without the motion section these fields keep their defaults.
  if (motion_) {
    f.activateViewer = ReadSettingDword(viewer_, settings::kMdActivateViewer) != 0;
    f.playSound = ReadSettingDword(viewer_, settings::kMdPlaySound) != 0;
    ReadSettingString(viewer_, settings::kMdSoundFile, general::kPathCapacity, &f.soundFile);
    // The stored "0" means no sound file and shows as an empty field; Write turns empty back into
    // "0".
    if (f.soundFile == kNoSoundFile) f.soundFile.clear();
    // Read as stored, not by the index's range: the list has its own rule
    // for values it does not hold.
    const settings::DwordSetting& d = settings::kMdDuration;
    f.duration = general::DurationShown(ReadSettingDword(viewer_, d.subkey, d.value, d.fallback));
  }
  ReadSettingString(viewer_, settings::kCaptureDir, general::kPathCapacity, &f.captureDir);
  ReadSettingString(viewer_, settings::kRecordDir, general::kPathCapacity, &f.recordDir);
  const settings::DwordSetting& p = settings::kRecordPeriod;
  f.period = general::PeriodShown(ReadSettingDword(viewer_, p.subkey, p.value, p.fallback));
  f.useAllFreeSpace = ReadSettingDword(viewer_, settings::kRecordUseAllFreeSpace) != 0;
  // 0 when the store cannot be read.
  f.capacity = QString::number(static_cast<unsigned>(ReadSettingDword(viewer_, settings::kRecordCapacity)));
  f.split = general::SplitShown(paneCount);
  f.keepAspect = keepAspect;
  return f;
}

GeneralCheck GeneralFields::Check(const GeneralForm& form, const DirectoryWritable& writable) const {
  struct Path {
    GeneralPath field;
    const QString& text;
    bool directory;
  };
  // The array binds references to form's strings; its order is the order in which failures are
  // reported.
  const Path paths[] = {
      {GeneralPath::kSoundFile, form.soundFile, false},
      {GeneralPath::kCaptureDir, form.captureDir, true},
      {GeneralPath::kRecordDir, form.recordDir, true},
  };
  for (const Path& p : paths) {
    // Only pages with the motion section have a sound file field.
    if (p.field == GeneralPath::kSoundFile && !motion_) continue;
    if (TooLong(p.text)) {
      LogMessage("%s:%d (%d characters)\r\n", LOGPOS, static_cast<int>(p.text.size()));
      return {p.field, UiText::kPrefsPathTooLong};
    }
    // A path that does not name an existing directory passes here; StoredDirectory later replaces
    // it in Write.
    if (p.directory && IsDirectory(p.text) && !writable(p.text)) {
      LogMessage("%s:%d (%s)\r\n", LOGPOS, p.text.toLocal8Bit().constData());
      return {p.field, UiText::kPrefsDirNotWritable};
    }
  }
  return {};
}

QString GeneralFields::StoredDirectory(const QString& text, const DirectoryWritable& writable) {
  // A too-long path is replaced even when the directory exists.
  if (!TooLong(text) && IsDirectory(text) && writable(text)) return text;
  return QString::fromUtf8(settings::kUnknownDirectory);
}

void GeneralFields::Write(const GeneralForm& form, const SettingsKey& global, const DirectoryWritable& writable,
                          SettingsBatch* batch) const {
  if (motion_) {
    batch->WriteDword(viewer_, settings::kMdActivateViewer, form.activateViewer ? 1 : 0);
    batch->WriteDword(viewer_, settings::kMdPlaySound, form.playSound ? 1 : 0);
    batch->WriteString(viewer_, settings::kMdSoundFile, form.soundFile.isEmpty() ? kNoSoundFile : form.soundFile);
    batch->WriteDword(viewer_, settings::kMdDuration, form.duration);
  }
  batch->WriteString(viewer_, settings::kCaptureDir, StoredDirectory(form.captureDir, writable));
  batch->WriteString(viewer_, settings::kRecordDir, StoredDirectory(form.recordDir, writable));
  batch->WriteDword(viewer_, settings::kRecordPeriod, form.period);
  batch->WriteDword(viewer_, settings::kRecordUseAllFreeSpace, form.useAllFreeSpace ? 1 : 0);
  batch->WriteDword(viewer_, settings::kRecordCapacity, general::CapacityStored(form.capacity));
  // Example: split 9 writes 3 as both LayoutX and LayoutY, a 3 by 3 grid.
  const int side = general::SplitSide(form.split);
  batch->WriteDword(global, settings::kLayoutX, side);
  batch->WriteDword(global, settings::kLayoutY, side);
  batch->WriteDword(global, settings::kKeepAspect, form.keepAspect ? 1 : 0);
}

QString GeneralFields::FieldName(GeneralPath field) {
  switch (field) {
    case GeneralPath::kSoundFile: return QStringLiteral("Sound File");
    case GeneralPath::kCaptureDir: return QStringLiteral("Capture Directory");
    case GeneralPath::kRecordDir: return QStringLiteral("Record Directory");
    case GeneralPath::kNone: break;
  }
  // kNone has no name and yields an empty text.
  return {};
}
