// The stored camera list ("Camera List" in the settings store) and the field
// logic of the viewer setup window's camera list page, without widgets.
//
// CameraListStore reads and writes the list: "Conf" holds "Enable" and
// "Count", and each entry is the subkey "List%02d" with six texts. Readers
// use entries 0 to Count - 1 only; a list that shrank leaves its old entries
// in the store, unused. The main form's camera combo and the page both read
// through it. Passwords are stored scrambled (ScrambleText) and only
// unscrambled into a sign-in or the entry editor.
//
// CameraListFields holds the page's working rows and its selection while the
// page is open: add, change, delete and move, checked the way the page's
// buttons need. UI thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "base/MRegistry.h"

namespace camera_list {
// Entries the list holds at most.
inline constexpr int kMaxEntries = 100;
// Longest texts, in characters: name, address and the scrambled password;
// the port's digits; the ID and the password as typed.
inline constexpr int kTextMax = 259;
inline constexpr int kPortMax = 7;
inline constexpr int kIdMax = 31;
inline constexpr int kPasswordMax = 31;
// Shortest ID and password accepted.
inline constexpr int kAccountMin = 4;
}  // namespace camera_list

// One stored camera, as stored.
struct CameraEntry {
  QString name;
  QString url;
  QString port;      // decimal digits
  QString id;
  QString password;  // scrambled
  QString mjpeg;     // "Yes" or "No"
  bool UsesMjpeg() const { return mjpeg == QLatin1String("Yes"); }
  bool operator==(const CameraEntry&) const = default;
};

struct CameraList {
  bool enabled = false;
  std::vector<CameraEntry> entries;
  bool operator==(const CameraList&) const = default;
};

class CameraListStore {
 public:
  // Opens the "Camera List" key (a store that cannot be opened reads as an
  // empty, disabled list and writes nothing).
  CameraListStore();

  bool Enabled() const;
  int Count() const;
  // Entry |index|; a missing text reads as empty, a missing name as
  // |missingName|. A text longer than its field reads as missing (logged).
  CameraEntry Entry(int index, const QString& missingName = {}) const;
  // "Enable" and entries 0 to Count - 1.
  CameraList Read() const;

  // Adds the writes of |list| to |batch|: every entry, then "Count" and
  // "Enable". Entries past the list's end are left in the store. At most
  // kMaxEntries entries are written (more are logged and left out).
  void Write(const CameraList& list, SettingsBatch& batch) const;
  // Writes |list| in one rewrite of the settings file. 1 on success, else 0
  // (logged).
  int Save(const CameraList& list) const;

  // The subkey of entry |index|: "List" and the index in two digits.
  static QByteArray EntrySubkey(int index);
  // The stored password unscrambled and read in the system's encoding, then
  // cut to the password's longest length without splitting a character.
  static QString DecodePassword(const QString& stored);
  // |clear| in the system's encoding, scrambled; empty when the scrambled
  // text would not fit in a stored field (kTextMax).
  static QString ScramblePassword(const QString& clear);

 private:
  SettingsKey key_;
};

// |text| cut to at most |max| UTF-16 units, never between the two halves of
// a character outside the basic plane.
QString CutWholeCharacters(const QString& text, int max);

// The entry editor's fields as typed (password in clear).
struct TypedCamera {
  QString name, url, port, id, password;
  bool mjpeg = false;
};

// What a typed entry fails on first: the message and the field to focus.
struct CameraEntryCheck {
  enum class Field { kNone, kName, kUrl, kPort, kId, kPassword };
  int messageId = 0;
  Field field = Field::kNone;
  bool ok() const { return messageId == 0; }
};

// The entry editor's checks, in order: name empty (20179), address empty
// (20180), port empty (20107), port not one (20031: not 1 to 65535), ID
// empty (20072), ID not 4 to 31 characters (20074), password empty (20073),
// password not 4 to 31 characters (20075), and the same 20075 for a
// password whose scrambled form would not fit in the store.
CameraEntryCheck CheckCameraEntry(const TypedCamera& typed);

// The typed text as the settings file keeps it: a zero-width no-break space
// (U+FEFF) at the start of a value does not survive the file, so leading
// ones are dropped here; every other character is kept as typed.
QString StorableText(const QString& typed);

// The stored entry of a typed one that passed the checks.
CameraEntry ToCameraEntry(const TypedCamera& typed);

class CameraListFields {
 public:
  void Load(CameraList list);
  const CameraList& list() const { return list_; }
  int Count() const { return static_cast<int>(list_.entries.size()); }
  const CameraEntry& Row(int row) const { return list_.entries.at(static_cast<std::size_t>(row)); }

  bool Enabled() const { return list_.enabled; }
  void ToggleEnabled() { list_.enabled = !list_.enabled; }

  // The selected row, -1 when none. Selecting a row that does not exist
  // selects none.
  int Selected() const { return selected_; }
  void Select(int row);

  // 20181 when the list is full, else 0.
  int CheckAdd() const;
  // 20175 when no row is selected, else 0.
  int CheckSelected() const;
  // Appends a row (nothing when the list is full); the selection stays.
  void Append(CameraEntry entry);
  // Overwrites the selected row.
  void ReplaceSelected(CameraEntry entry);
  // Deletes the selected row and selects the row now at its place, or the
  // one before when it was the last; none when the list became empty.
  void DeleteSelected();
  // The selected row trades places with the one above (below); it stays
  // selected. False (nothing moves) without a selection or at the end.
  bool MoveUp();
  bool MoveDown();

 private:
  CameraList list_;
  int selected_ = -1;
};
