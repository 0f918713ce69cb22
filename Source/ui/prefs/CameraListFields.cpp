/*
 * Reads and writes the camera list in the settings store, checks and converts what the entry
 * editor typed, and keeps the setup page's working copy with its selection. CameraListStore opens
 * the list key once, on construction. Read takes Enable, Count and then each entry's subkey in
 * index order. Write queues every entry, then Count and Enable, into a SettingsBatch that Save
 * commits in one go. CheckCameraEntry runs before ToCameraEntry; both send the password through
 * ScramblePassword, whose empty result is the too-long signal. CameraListFields edits only its
 * in-memory CameraList, and nothing reaches the store until a caller passes list() to Save.
 */
#include "prefs/CameraListFields.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/SettingsIndex.h"
#include "base/base.h"

namespace {

// Characters each stored text may hold, with its terminator (the field
// sizes the list was designed with).
constexpr int kTextCapacity = camera_list::kTextMax + 1;
constexpr int kPortCapacity = camera_list::kPortMax + 1;
constexpr int kIdCapacity = camera_list::kIdMax + 1;

// The one character StorableText strips, and only from the start of a text.
constexpr char16_t kByteOrderMark = 0xFEFF;

}  // namespace

CameraListStore::CameraListStore() {
  // A key that fails to open is only logged; key_ is still the key every later read and write
  // uses.
  if (OpenSettingsKey(QString::fromUtf8(settings::kCameraListKey), &key_) != 1) {
    LogMessage("%s:%d\r\n", LOGPOS);
  }
}

// Any nonzero stored value counts as enabled.
bool CameraListStore::Enabled() const { return ReadSettingDword(key_, settings::kListConfEnable) != 0; }

int CameraListStore::Count() const { return ReadSettingDword(key_, settings::kListConfCount); }

CameraEntry CameraListStore::Entry(int index, const QString& missingName) const {
  const QByteArray subkey = EntrySubkey(index);
  // Each text starts as its fallback, the same value handed to ReadSettingString; capacity counts
  // the terminator, so kTextCapacity allows kTextMax characters.
  auto text = [&](const char* value, const QString& missing, int capacity) {
    QString out = missing;
    ReadSettingString(key_, subkey.constData(), value, missing, capacity, &out);
    return out;
  };
  CameraEntry e;
  // Only the name has a caller-chosen fallback; the other five fall back to empty.
  e.name = text(settings::kListName, missingName, kTextCapacity);
  e.url = text(settings::kListUrl, {}, kTextCapacity);
  e.port = text(settings::kListPort, {}, kPortCapacity);
  e.id = text(settings::kListId, {}, kIdCapacity);
  e.password = text(settings::kListPw, {}, kTextCapacity);
  e.mjpeg = text(settings::kListMjpeg, {}, kTextCapacity);
  return e;
}

CameraList CameraListStore::Read() const {
  CameraList list;
  list.enabled = Enabled();
  const int count = Count();
  list.entries.reserve(static_cast<std::size_t>(count));
  // Entries are read one subkey at a time in index order, so vector positions match stored indices
  // 0 to count - 1.
  for (int i = 0; i < count; ++i) list.entries.push_back(Entry(i));
  return list;
}

void CameraListStore::Write(const CameraList& list, SettingsBatch& batch) const {
  int count = static_cast<int>(list.entries.size());
  // Example: with 120 entries, the excess is logged, only indices 0 to 99 are written, and Count
  // becomes 100.
  if (count > camera_list::kMaxEntries) {
    LogMessage("%s:%d (%d entries)\r\n", LOGPOS, count);
    count = camera_list::kMaxEntries;
  }
  for (int i = 0; i < count; ++i) {
    const CameraEntry& e = list.entries[static_cast<std::size_t>(i)];
    const QByteArray subkey = EntrySubkey(i);
    batch.WriteString(key_, subkey.constData(), settings::kListName, e.name);
    batch.WriteString(key_, subkey.constData(), settings::kListUrl, e.url);
    batch.WriteString(key_, subkey.constData(), settings::kListPort, e.port);
    batch.WriteString(key_, subkey.constData(), settings::kListId, e.id);
    batch.WriteString(key_, subkey.constData(), settings::kListPw, e.password);
    batch.WriteString(key_, subkey.constData(), settings::kListMjpeg, e.mjpeg);
  }
  // Count is the clamped number, so readers never look past what this batch wrote.
  batch.WriteDword(key_, settings::kListConfCount, count);
  batch.WriteDword(key_, settings::kListConfEnable, list.enabled ? 1 : 0);
}

int CameraListStore::Save(const CameraList& list) const {
  SettingsBatch batch;
  Write(list, batch);
  // Only a Commit result of 1 counts as success; anything else is logged and reported as 0.
  if (batch.Commit() == 1) return 1;
  LogMessage("%s:%d\r\n", LOGPOS);
  return 0;
}

QByteArray CameraListStore::EntrySubkey(int index) {
  // Example: index 7 gives the prefix followed by "07"; rightJustified does not truncate, so an
  // index of 100 would keep all three digits.
  return QByteArray(settings::kListPrefix) + QByteArray::number(index).rightJustified(2, '0');
}

QString CameraListStore::DecodePassword(const QString& stored) {
  // Decoded whole first: cutting the bytes could split a character of a
  // long password typed outside ASCII.
  const std::string clear = UnscrambleText(stored.toStdString());
  const QString text = QString::fromLocal8Bit(clear.data(), static_cast<qsizetype>(clear.size()));
  // kPasswordMax counts UTF-16 units, so a decoded password longer than 31 units is shortened
  // here.
  return CutWholeCharacters(text, camera_list::kPasswordMax);
}

QString CameraListStore::ScramblePassword(const QString& clear) {
  const std::string scrambled = ScrambleText(clear.toLocal8Bit().toStdString());
  // The limit applies to the scrambled bytes, not to the typed text; the empty result is what
  // CheckCameraEntry tests for.
  if (scrambled.size() > static_cast<std::size_t>(camera_list::kTextMax)) {
    LogMessage("%s:%d (%d)\r\n", LOGPOS, static_cast<int>(scrambled.size()));
    return {};
  }
  // Latin-1 maps each scrambled byte to one character, so the stored text has exactly
  // scrambled.size() characters.
  return QString::fromLatin1(scrambled.data(), static_cast<qsizetype>(scrambled.size()));
}

QString CutWholeCharacters(const QString& text, int max) {
  if (text.size() <= max) return text;
  // Example: max 31 on a 40-unit text whose unit at index 30 is a high surrogate keeps 30 units,
  // dropping the pair whole; a negative max yields an empty text.
  qsizetype n = std::max(max, 0);
  if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
  return text.left(n);
}

QString StorableText(const QString& typed) {
  qsizetype skip = 0;
  while (skip < typed.size() && typed.at(skip) == QChar(kByteOrderMark)) ++skip;
  // Only a leading run is removed, and U+FEFF elsewhere stays; a text of nothing but U+FEFF
  // becomes empty, which CheckCameraEntry reports as a missing name or address.
  return typed.mid(skip);
}

CameraEntryCheck CheckCameraEntry(const TypedCamera& typed) {
  using Field = CameraEntryCheck::Field;
  // Lengths are UTF-16 units; example: an ID of 3 or of 32 units is outside (kAccountMin 4, kIdMax
  // 31).
  auto outside = [](const QString& text, int max) { return text.size() < camera_list::kAccountMin || text.size() > max; };
  // The ID is checked without leading U+FEFF, the form ToCameraEntry stores; the port and password
  // are checked as typed.
  const QString id = StorableText(typed.id);
  // The first failing check wins, so the returned field is the one to focus.
  if (StorableText(typed.name).isEmpty()) return {20179, Field::kName};
  if (StorableText(typed.url).isEmpty()) return {20180, Field::kUrl};
  if (typed.port.isEmpty()) return {20107, Field::kPort};
  if (ParsePort(typed.port.toLatin1().constData()) == 0) return {20031, Field::kPort};
  if (id.isEmpty()) return {20072, Field::kId};
  if (outside(id, camera_list::kIdMax)) return {20074, Field::kId};
  if (typed.password.isEmpty()) return {20073, Field::kPassword};
  if (outside(typed.password, camera_list::kPasswordMax)) return {20075, Field::kPassword};
  // Runs last, so a password already too short or long is never scrambled; an over-long scrambled
  // form reuses 20075.
  if (CameraListStore::ScramblePassword(typed.password).isEmpty()) return {20075, Field::kPassword};
  return {};
}

CameraEntry ToCameraEntry(const TypedCamera& typed) {
  CameraEntry e;
  e.name = StorableText(typed.name);
  e.url = StorableText(typed.url);
  // The port is stored as typed, unlike the name, address and ID.
  e.port = typed.port;
  e.id = StorableText(typed.id);
  e.password = CameraListStore::ScramblePassword(typed.password);
  // These are the two texts UsesMjpeg compares against.
  e.mjpeg = typed.mjpeg ? QStringLiteral("Yes") : QStringLiteral("No");
  return e;
}

void CameraListFields::Load(CameraList list) {
  list_ = std::move(list);
  // Row indices of the old list no longer apply, so the selection is dropped.
  selected_ = -1;
}

// Example: with 3 rows, Select(3) or Select(-5) leaves none selected.
void CameraListFields::Select(int row) { selected_ = row >= 0 && row < Count() ? row : -1; }

int CameraListFields::CheckAdd() const { return Count() >= camera_list::kMaxEntries ? 20181 : 0; }

int CameraListFields::CheckSelected() const { return selected_ < 0 ? 20175 : 0; }

void CameraListFields::Append(CameraEntry entry) {
  // Guards on its own, so a caller that skipped CheckAdd still cannot grow the list past
  // kMaxEntries.
  if (CheckAdd() != 0) return;
  list_.entries.push_back(std::move(entry));
}

void CameraListFields::ReplaceSelected(CameraEntry entry) {
  if (selected_ < 0) return;
  list_.entries[static_cast<std::size_t>(selected_)] = std::move(entry);
}

void CameraListFields::DeleteSelected() {
  if (selected_ < 0) return;
  list_.entries.erase(list_.entries.begin() + selected_);
  // Example: deleting row 2 of 3 selects row 1; deleting the only row gives min(0, -1) = -1, so
  // none.
  Select(std::min(selected_, Count() - 1));
}

bool CameraListFields::MoveUp() {
  // Row 0 cannot move up, and -1 (no selection) fails the same test.
  if (selected_ <= 0) return false;
  std::swap(list_.entries[static_cast<std::size_t>(selected_)], list_.entries[static_cast<std::size_t>(selected_ - 1)]);
  --selected_;
  return true;
}

bool CameraListFields::MoveDown() {
  // Example: with 4 rows, row 3 cannot move down because 3 + 1 >= 4.
  if (selected_ < 0 || selected_ + 1 >= Count()) return false;
  std::swap(list_.entries[static_cast<std::size_t>(selected_)], list_.entries[static_cast<std::size_t>(selected_ + 1)]);
  ++selected_;
  return true;
}
