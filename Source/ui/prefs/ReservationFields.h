// The field logic of the viewer setup window's reservation page, without
// widgets: a pane's reservations (at most three) as the page lists them,
// read from and written to the pane's settings, the column texts, and the
// checks an added or changed reservation passes before it joins the list.
//
// Rows keep the texts the store holds, so a list loaded and saved unchanged
// writes back what it read. The start is the local calendar time as a
// FILETIME count (Schedule.h), the form the scheduler reads.
//
// Two reservations conflict when one's recording time of day meets the
// other's on any day: only the times of day count, whatever the dates and
// periods, so a reservation never waits for another. A reservation that runs
// past midnight (23:00 for two hours) meets one at 00:30 of every day, so
// the check compares the new start with the other's time of day on the
// new start's date and on the days around it. Touching times (one ends at
// 11:00, the next starts at 11:00) do not conflict. UI thread (owned by the
// page).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "base/MRegistry.h"
#include "base/RecordPaths.h"

// One reservation as its texts.
struct ReservationRow {
  QString name;
  QString period;     // "Daily", "Weekly" or "Monthly"
  QString startTime;  // the local start as a decimal FILETIME count
  QString duration;   // "%2d:%02d" of hours and minutes
  QString used;       // "O" in use, "X" not
  QString id;         // decimal, fixed when the reservation is made
  bool operator==(const ReservationRow&) const = default;
};

// What the add and change popups hand over.
struct ReservationDraft {
  QString name;
  int period = 0;  // 0 Daily, 1 Weekly, 2 Monthly
  LocalTime start;
  int durationHours = 0;     // 0..24
  int durationMinutes = 30;  // 0 or 30
  bool used = false;
};

// The first thing a draft fails on.
struct DraftCheck {
  int messageId = 0;       // the error to show; 0 for none
  bool clearName = false;  // empty the name field
  bool accepted = false;   // the draft may be saved
};

class ReservationFields {
 public:
  static constexpr int kMaxRows = 3;
  static constexpr int kNameMin = 5;
  static constexpr int kNameMax = 31;
  static constexpr int kPeriods = 3;

  // "Daily", "Weekly", "Monthly" for 0, 1, 2 (anything else: "Monthly").
  static const char* PeriodName(int index);
  // The index of a stored period: "Daily" 0, "Weekly" 1, anything else 2.
  static int PeriodIndex(const QString& name);
  // Days of |month| (1..12) in |year|.
  static int DaysInMonth(int year, int month);
  // Column texts: the start ("2024. 3. 5. 14:30 Tue") and a duration (" 1:30").
  static QString StartText(std::int64_t start);
  static QString DurationText(int hours, int minutes);
  // Hours and minutes of a duration text ("H:MM", also "H.MM"); missing
  // parts are 0.
  static void ParseDuration(const QString& text, int* hours, int* minutes);
  // The start count of a row (0 when its text is not a number).
  static std::int64_t StartCount(const ReservationRow& row);
  // Whether recording from |start| for |length| meets the row's recording
  // time of day (lengths in FILETIME units).
  static bool Conflicts(std::int64_t start, std::int64_t length, std::int64_t rowStart, std::int64_t rowLength);

  // Replaces the rows with the pane's stored ones (at most kMaxRows; more
  // are logged and left out). Unreadable values take their defaults.
  void Load(const SettingsKey& key);
  // Writes every row and the count in one batch; 1 when written. Values of
  // rows past the count stay in the store, unread.
  int Save(const SettingsKey& key) const;

  const std::vector<ReservationRow>& rows() const { return rows_; }
  bool Full() const { return static_cast<int>(rows_.size()) >= kMaxRows; }

  // The checks of a popup's Save, in order: the name, the duration (0:00
  // becomes 0:30, in |draft|), the start (a date that does not exist is
  // refused without a message), then each other row in list order, its name
  // before its time. |editedRow|: the row a change replaces (-1 for an
  // addition), which the draft is not compared with.
  DraftCheck Check(ReservationDraft& draft, int editedRow) const;

  // A new id: |milliseconds| made positive, moved on until no row has it.
  int NewId(std::int64_t milliseconds) const;
  // The row a checked draft makes.
  static ReservationRow RowOf(const ReservationDraft& draft, int id);
  void Append(const ReservationRow& row) { rows_.push_back(row); }
  // Replaces row |index| with |draft|, keeping its id.
  void Modify(int index, const ReservationDraft& draft);
  void Remove(int index);

 private:
  std::vector<ReservationRow> rows_;
};
