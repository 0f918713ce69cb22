/*
 * Reads, checks, edits and writes the reservation list of one settings key. Load reads the count
 * and six text values per slot. The page then edits rows_ through Modify and Remove, with RowOf
 * building rows from drafts, and Check tests a draft against the other rows. Save writes every row
 * and the count in one batch. Starts are stored as decimal counts of the file-time clock and
 * durations as "h:mm" text, both converted here.
 */
#include "prefs/ReservationFields.h"

#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

#include "base/Schedule.h"
#include "base/SettingsIndex.h"
#include "base/base.h"

namespace {

// Stored texts are read as the scheduler reads them.
constexpr int kTextCapacity = 260;
// A duration part beyond this is no duration (as the scheduler reads it).
constexpr int kDurationPartMax = 1000000;
// NewId masks the milliseconds with this and wraps from it to 1, so ids stay positive ints.
constexpr int kIdMax = 2147483647;

// Indexed in StartText by whole days since day 0, plus one, modulo 7.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// "Name" + slot and the like.
std::string SlotValue(const settings::TextSetting& s, int slot) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%d", s.value, slot);
  return name;
}

QString ReadSlot(const SettingsKey& key, const settings::TextSetting& s, int slot) {
  QString text;
  ReadSettingString(key, s.subkey, SlotValue(s, slot).c_str(), QString::fromUtf8(s.fallback), kTextCapacity, &text);
  return text;
}

// The id as the scheduler reads it.
int IdNumber(const QString& text) { return static_cast<int>(ParseDecimal(text.toStdString())); }

// Gives a stored duration in clock counts: "1:30" gives 90 minutes, and text that ParseDuration
// refuses gives 0.
std::int64_t LengthOf(const QString& duration) {
  int hours = 0, minutes = 0;
  ReservationFields::ParseDuration(duration, &hours, &minutes);
  return (hours * 60LL + minutes) * kFiletimeMinute;
}

}  // namespace

// Any index other than 0 and 1, including a negative one, names Monthly. PeriodIndex maps back,
// reading any unknown name as 2.
const char* ReservationFields::PeriodName(int index) {
  switch (index) {
    case 0: return "Daily";
    case 1: return "Weekly";
    default: return "Monthly";
  }
}

int ReservationFields::PeriodIndex(const QString& name) {
  if (name == QLatin1String("Daily")) return 0;
  if (name == QLatin1String("Weekly")) return 1;
  return 2;
}

// Follows the Gregorian rule: 2000 is a leap year, 1900 is not. A month outside 1 to 12 gives 31.
int ReservationFields::DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

QString ReservationFields::StartText(std::int64_t start) {
  LocalTime t;
  if (!FiletimeToLocal(start, &t)) return QString();
  // The count's day 0 (1601-01-01) was a Monday.
  const char* weekday = kWeekdays[(start / kFiletimeDay + 1) % 7];
  // Fields are space-padded to width 2, except the minute, which is zero-padded, so 9:05 shows as
  // " 9:05".
  return QString::asprintf("%4d.%2d.%2d. %2d:%02d %s", t.year, t.month, t.day, t.hour, t.minute, weekday);
}

QString ReservationFields::DurationText(int hours, int minutes) {
  return QString::asprintf("%2d:%02d", hours, minutes);
}

// Splits at ':' or '.', so "2:30" and "2.30" both give 2 and 30. A missing part counts as 0, and
// either part above a million makes the whole duration 0:00.
void ReservationFields::ParseDuration(const QString& text, int* hours, int* minutes) {
  static const QRegularExpression separators(QStringLiteral("[:.]"));
  const QStringList parts = text.split(separators);
  const std::int64_t h = parts.size() > 0 ? ParseDecimal(parts[0].toStdString()) : 0;
  const std::int64_t m = parts.size() > 1 ? ParseDecimal(parts[1].toStdString()) : 0;
  if (h > kDurationPartMax || m > kDurationPartMax) {
    *hours = *minutes = 0;
    return;
  }
  *hours = static_cast<int>(h);
  *minutes = static_cast<int>(m);
}

std::int64_t ReservationFields::StartCount(const ReservationRow& row) {
  return ParseDecimal(row.startTime.toStdString());
}

// Tests the row only by its time of day, not by its period or date, over the five days from two
// before to two after the new start's date. Equal starts or equal ends clash. A row ending exactly
// at the new start does not, because the overlap test is strict. Example: new 10:00 for 1:00
// against row 10:30 for 0:30 gives 10:30 < 11:00 and 10:00 < 11:00, a clash.
bool ReservationFields::Conflicts(std::int64_t start, std::int64_t length, std::int64_t rowStart,
                                  std::int64_t rowLength) {
  const std::int64_t end = start + length;
  // The row's time of day on the new start's date; the days before and after
  // hold its recordings that run into this date or start within the new
  // recording's length (each at most 24:30).
  const std::int64_t sameDay = start / kFiletimeDay * kFiletimeDay + rowStart % kFiletimeDay;
  for (int day = -2; day <= 2; ++day) {
    const std::int64_t rs = sameDay + day * kFiletimeDay;
    const std::int64_t re = rs + rowLength;
    if (rs == start || re == end) return true;
    if (rs < end && start < re) return true;
  }
  return false;
}

void ReservationFields::Load(const SettingsKey& key) {
  rows_.clear();
  int count = ReadSettingDword(key, settings::kReservationCount);
  // A count outside 0 to kMaxRows is logged and clamped: a negative count reads no rows, and one
  // too large reads kMaxRows.
  if (count < 0 || count > kMaxRows) {
    LogMessage("%s:%d (Count %d)\r\n", LOGPOS, count);
    count = count < 0 ? 0 : kMaxRows;
  }
  for (int i = 0; i < count; ++i) {
    ReservationRow row;
    row.name = ReadSlot(key, settings::kReservationName, i);
    row.period = ReadSlot(key, settings::kReservationPeriod, i);
    row.startTime = ReadSlot(key, settings::kReservationStartTime, i);
    row.duration = ReadSlot(key, settings::kReservationDuration, i);
    row.used = ReadSlot(key, settings::kReservationUsed, i);
    row.id = ReadSlot(key, settings::kReservationId, i);
    rows_.push_back(row);
  }
}

// Puts every slot, then the count, into one batch. Slots past the row count are neither written
// nor removed, so the count alone bounds what Load reads back. A Commit result other than 1 is
// logged and returned as 0.
int ReservationFields::Save(const SettingsKey& key) const {
  SettingsBatch batch;
  const char* subkey = settings::kReservationSubkey;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const ReservationRow& row = rows_[i];
    batch.WriteString(key, subkey, SlotValue(settings::kReservationName, i).c_str(), row.name);
    batch.WriteString(key, subkey, SlotValue(settings::kReservationPeriod, i).c_str(), row.period);
    batch.WriteString(key, subkey, SlotValue(settings::kReservationStartTime, i).c_str(), row.startTime);
    batch.WriteString(key, subkey, SlotValue(settings::kReservationDuration, i).c_str(), row.duration);
    batch.WriteString(key, subkey, SlotValue(settings::kReservationUsed, i).c_str(), row.used);
    batch.WriteString(key, subkey, SlotValue(settings::kReservationId, i).c_str(), row.id);
  }
  batch.WriteDword(key, settings::kReservationCount, static_cast<int>(rows_.size()));
  if (batch.Commit() != 1) {
    LogMessage("%s:%d (%d rows not saved)\r\n", LOGPOS, static_cast<int>(rows_.size()));
    return 0;
  }
  return 1;
}

// Stops at the first failure: empty name (20160); length outside kNameMin to kNameMax (20161, name
// cleared); no such start (no message); then, for each other row, a name equal in its first
// kNameMax characters (20166) or a time clash (20167). Before the time checks it changes the
// caller's draft: a duration of 0:00 becomes 0:30 and seconds become 0.
DraftCheck ReservationFields::Check(ReservationDraft& draft, int editedRow) const {
  DraftCheck check;
  if (draft.name.isEmpty()) {
    check.messageId = 20160;
    return check;
  }
  if (draft.name.size() < kNameMin || draft.name.size() > kNameMax) {
    check.messageId = 20161;
    check.clearName = true;
    return check;
  }
  if (draft.durationHours == 0 && draft.durationMinutes == 0) draft.durationMinutes = 30;
  draft.start.second = 0;
  const std::int64_t start = LocalToFiletime(draft.start);
  if (start < 0) return check;  // no such date: nothing to say, the popup stays
  const std::int64_t length = (draft.durationHours * 60LL + draft.durationMinutes) * kFiletimeMinute;
  const QString name = draft.name.left(kNameMax);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    // Skips the row being changed so it is not compared with its old self; an add passes -1, which
    // skips no row.
    if (i == editedRow) continue;
    const ReservationRow& row = rows_[i];
    if (row.name.left(kNameMax) == name) {
      check.messageId = 20166;
      return check;
    }
    if (Conflicts(start, length, StartCount(row), LengthOf(row.duration))) {
      check.messageId = 20167;
      return check;
    }
  }
  check.accepted = true;
  return check;
}

// Starts from the low 31 bits of the milliseconds, maps 0 to 1, and steps past every id already in
// use, wrapping from kIdMax to 1. With rows holding 5 and 6, a start of 5 gives 7.
int ReservationFields::NewId(std::int64_t milliseconds) const {
  int id = static_cast<int>(milliseconds & kIdMax);
  if (id == 0) id = 1;
  for (bool taken = true; taken;) {
    taken = false;
    for (const ReservationRow& row : rows_) taken = taken || IdNumber(row.id) == id;
    if (taken) id = id == kIdMax ? 1 : id + 1;
  }
  return id;
}

ReservationRow ReservationFields::RowOf(const ReservationDraft& draft, int id) {
  LocalTime start = draft.start;
  start.second = 0;
  ReservationRow row;
  row.name = draft.name;
  row.period = QString::fromLatin1(PeriodName(draft.period));
  // Seconds were zeroed above, so the stored count lands on the minute, as Check assumed.
  row.startTime = QString::number(LocalToFiletime(start));
  row.duration = DurationText(draft.durationHours, draft.durationMinutes);
  row.used = draft.used ? QStringLiteral("O") : QStringLiteral("X");
  row.id = QString::number(id);
  return row;
}

// Rebuilds the row from the draft but keeps its stored id. An index out of range changes nothing.
void ReservationFields::Modify(int index, const ReservationDraft& draft) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  const QString id = rows_[index].id;
  rows_[index] = RowOf(draft, 0);
  rows_[index].id = id;
}

void ReservationFields::Remove(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  // Later rows each move up one slot, so the next Save writes them under new slot numbers.
  rows_.erase(rows_.begin() + index);
}
