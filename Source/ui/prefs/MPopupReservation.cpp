/*
 * Builds and runs the reservation popup. The private constructor lays out the painted labels, the
 * name edit, nine drop lists and three buttons. The two public constructors then fill the lists,
 * either for an add or for a change of one row. The year and month lists drive FollowMonth, which
 * rebuilds the day list when the month's length changes. Save goes through Checked, which asks
 * ReservationFields::Check and shows any failure; on success it freezes the checked draft, so
 * Draft returns that copy. A static hook lets tests answer RunReservationPopup in place of exec.
 */
#include "prefs/MPopupReservation.h"

#include <QPainter>
#include <algorithm>

#include "StringTable.h"
#include "base/Schedule.h"
#include "base/base.h"
#include "controls/FitText.h"
#include "controls/MButton.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"

namespace {

constexpr QSize kButtonSize{72, 24};
constexpr QSize kCloseSize{19, 19};
constexpr int kTitleBand = 25;  // the band that drags the popup
constexpr int kLabelX = 10;
constexpr int kLabelHeight = 21;
constexpr int kFieldLeft = 147;
constexpr int kFieldRight = 269;
constexpr int kEditHeight = 18;
constexpr int kListRow = 18;   // a row of an open list
constexpr int kDropButton = 20;
constexpr int kTextInset = 4;  // a closed list's text starts this far in
constexpr int kBottomMargin = 4;  // an open list ends this far above the popup's bottom
// Rows (top).
constexpr int kNameY = 50;
constexpr int kPeriodY = 80;
constexpr int kStartLabelY = 110;
constexpr int kStartCaptionY = 130;
constexpr int kStartY = 150;
constexpr int kDurationLabelY = 180;
constexpr int kDurationY = 200;
constexpr int kUsedY = 230;
constexpr QPoint kSaveAt{69, 260};
constexpr QPoint kCancelAt{147, 260};
// The start lists (left, right).
constexpr int kYearLeft = 10, kYearRight = 70;
constexpr int kMonthLeft = 80, kMonthRight = 120;
constexpr int kDayLeft = 130, kDayRight = 170;
constexpr int kHourLeft = 180, kHourRight = 220;
constexpr int kMinuteLeft = 230, kMinuteRight = 270;
constexpr int kDurationHoursRight = 203;
constexpr int kDurationMinutesLeft = 213;
constexpr int kMaxDurationHours = 24;
const QColor kLabelColour(0x31, 0x31, 0x31);
const QColor kFrameColour(0x56, 0x8C, 0x00);

// A function-local static, so the hook exists on first use. An empty std::function means no hook,
// and RunReservationPopup then falls back to exec.
ReservationPopupHook& Hook() {
  static ReservationPopupHook hook;
  return hook;
}

// Gives one item per value from |first| to |last|, both included. Numbers(1, 12, "%2d") gives " 1"
// through "12": single digits are padded with a space to two characters.
QStringList Numbers(int first, int last, const char* format) {
  QStringList items;
  for (int n = first; n <= last; ++n) items.append(QString::asprintf(format, n));
  return items;
}

// Index 0 is the full hour and index 1 the half hour. Select and Draft map between these indexes
// and minutes 0 and 30.
QStringList HalfHours() { return {QStringLiteral("00"), QStringLiteral("30")}; }

// The next full hour after |now| (|now| itself when it is no time).
LocalTime NextFullHour(const LocalTime& now) {
  LocalTime hour = now;
  // Seconds are cleared along with the minutes, so the count lands exactly on the hour: 14:37:12
  // becomes 14:00:00, and one hour of counts later, 15:00:00.
  hour.minute = hour.second = 0;
  const std::int64_t count = LocalToFiletime(hour);
  LocalTime next;
  // The hour is added to the count, not to the hour field, so a time of 23:xx rolls over into the
  // next day, month or year through FiletimeToLocal.
  if (count < 0 || !FiletimeToLocal(count + 60 * kFiletimeMinute, &next)) return hour;
  return next;
}

}  // namespace

// Lays out everything the public constructors share, but leaves the year list empty and no list
// selected. Each public constructor must call FillYears before Select, because Select looks up the
// year in years_. The title gets 286 - 34 = 252 pixels, which leaves room for the close button at
// x 262.
MPopupReservation::MPopupReservation(QWidget* parent, const ReservationFields& fields, int row, const QString& title)
    : MDialog(parent, kTitleBand),
      fields_(fields),
      row_(row),
      title_(title),
      titleRect_(5, 5, kSize.width() - 5 - 24 - 5, 20),
      titleFont_(fit::FittingFont(skin::BoldFont(), title, titleRect_.width())) {
  setFixedSize(kSize);
  setModal(true);
  setWindowTitle(title_);

  // Labels are only recorded here; paintEvent draws them, each in the largest font that fits its
  // rectangle.
  AddLabel(QStringLiteral("Name : "), kNameY);
  AddLabel(QStringLiteral("Period : "), kPeriodY);
  AddLabel(QStringLiteral("Start Time : "), kStartLabelY);
  AddCaption(QStringLiteral("Year"), kYearLeft, kYearRight, kStartCaptionY);
  AddCaption(QStringLiteral("Month"), kMonthLeft, kMonthRight, kStartCaptionY);
  AddCaption(QStringLiteral("Day"), kDayLeft, kDayRight, kStartCaptionY);
  AddCaption(QStringLiteral("Hour"), kHourLeft, kHourRight, kStartCaptionY);
  AddCaption(QStringLiteral("Min"), kMinuteLeft, kMinuteRight, kStartCaptionY);
  AddLabel(QStringLiteral("Duration : "), kDurationLabelY);
  // These duration captions sit on the Duration label's row, centred over the two duration lists
  // below them.
  AddCaption(QStringLiteral("Hour"), kFieldLeft, kDurationHoursRight, kDurationLabelY);
  AddCaption(QStringLiteral("Min"), kDurationMinutesLeft, kFieldRight, kDurationLabelY);
  AddLabel(QStringLiteral("Used : "), kUsedY);

  const QRect nameRect(kFieldLeft, kNameY, kFieldRight - kFieldLeft, kEditHeight);
  name_ = new MEdit(this, kName, nameRect, Qt::white, Qt::black);
  name_->setObjectName(QString::number(kName));
  name_->setMaxLength(ReservationFields::kNameMax);
  name_->setFrame(false);
  name_->setTextMargins(2, 0, 2, 0);
  // The edit draws no frame of its own (setFrame(false)), so paintEvent draws this one, one pixel
  // outside the edit on each side.
  nameFrame_ = name_->geometry().adjusted(-1, -1, 1, 1);

  // In the order the keyboard goes through them (an open list raises itself
  // over the ones below).
  AddList(kPeriod, kFieldLeft, kFieldRight, kPeriodY,
          {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
  // Empty until a public constructor calls FillYears.
  AddList(kYear, kYearLeft, kYearRight, kStartY, {});
  AddList(kMonth, kMonthLeft, kMonthRight, kStartY, Numbers(1, 12, "%2d"));
  AddList(kDay, kDayLeft, kDayRight, kStartY, Numbers(1, 31, "%2d"));
  // Matches the 31 days just added, so FollowMonth rebuilds the list only when the chosen month
  // has a different length.
  daysShown_ = 31;
  AddList(kHour, kHourLeft, kHourRight, kStartY, Numbers(0, 23, "%2d"));
  AddList(kMinute, kMinuteLeft, kMinuteRight, kStartY, HalfHours());
  // Hours 0 to 24 make 25 items, so each item's index equals its hour count.
  AddList(kDurationHours, kFieldLeft, kDurationHoursRight, kDurationY, Numbers(0, kMaxDurationHours, "%2d"));
  AddList(kDurationMinutes, kDurationMinutesLeft, kFieldRight, kDurationY, HalfHours());
  // Index 0 is "O" and index 1 is "X"; Draft reads index 0 as used.
  AddList(kUsed, kFieldLeft, kFieldRight, kUsedY, {QStringLiteral("O"), QStringLiteral("X")});

  // Each button reports its id through commanded, so Save, Cancel and the close button all pass
  // through Command.
  auto button = [this](int id, QPoint at, QSize size, const QString& label) {
    MButton* b = MButton::Labelled(this, id, at.x(), at.y(), size, label);
    b->setObjectName(QString::number(id));
    connect(b, &MButton::commanded, this, [this](int pressed) { Command(pressed); });
  };
  button(kSave, kSaveAt, kButtonSize, QStringLiteral("Save"));
  button(kCancel, kCancelAt, kButtonSize, QString::fromUtf8(UiString(UiText::kCancel)));
  button(kClose, {kSize.width() - 24, 5}, kCloseSize, QStringLiteral("×"));
}

// Starts the reservation at the next full hour. The defaults are Daily, a duration of 0 hours and
// 30 minutes, and "X".
MPopupReservation::MPopupReservation(QWidget* parent, const ReservationFields& fields, const LocalTime& now)
    : MPopupReservation(parent, fields, -1, StringText(20162)) {
  const LocalTime start = NextFullHour(now);
  FillYears(now.year, start.year);
  Select(start);
  List(kPeriod)->SetCurSel(0);
  List(kDurationHours)->SetCurSel(0);
  List(kDurationMinutes)->SetCurSel(1);
  List(kUsed)->SetCurSel(1);
}

MPopupReservation::MPopupReservation(QWidget* parent, const ReservationFields& fields, int row, const LocalTime& now)
    : MPopupReservation(parent, fields, row, StringText(20173)) {
  // A row out of range is logged. The popup then has only the years filled and no selection in the
  // start lists.
  if (row < 0 || row >= static_cast<int>(fields.rows().size())) {
    LogMessage("%s:%d (row %d)\r\n", LOGPOS, row);
    FillYears(now.year, now.year);
    return;
  }
  const ReservationRow& r = fields.rows()[row];
  LocalTime start = now;
  // A stored start that does not convert leaves |now| in place.
  if (!FiletimeToLocal(ReservationFields::StartCount(r), &start)) start = now;
  // Any minute other than 0 shows as the half hour, so 14:10 appears as 14:30.
  start.minute = start.minute != 0 ? 30 : 0;
  // Passing the start's year as the extra keeps a past or distant year in the list, so Select can
  // choose it.
  FillYears(now.year, start.year);
  Select(start);
  name_->setText(r.name);
  List(kPeriod)->SetCurSel(ReservationFields::PeriodIndex(r.period));
  int hours = 0, minutes = 0;
  ReservationFields::ParseDuration(r.duration, &hours, &minutes);
  // More than 24 hours shows as 24, the last item.
  List(kDurationHours)->SetCurSel(std::min(hours, kMaxDurationHours));
  List(kDurationMinutes)->SetCurSel(minutes != 0 ? 1 : 0);
  // Only an exact "O" shows as used; anything else, including empty text, shows as X.
  List(kUsed)->SetCurSel(r.used == QLatin1String("O") ? 0 : 1);
}

// Example: the period list at y 80 is given 302 - 4 - 80 = 218 pixels, enough for 12 rows of 18.
MComboBox* MPopupReservation::AddList(int id, int left, int right, int y, const QStringList& items) {
  const int width = right - left;
  // Open, a list reaches at most down to the popup's bottom edge.
  auto* list = new MComboBox(this, id, QRect(left, y, width, kSize.height() - kBottomMargin - y), Qt::white, Qt::black);
  list->setObjectName(QString::number(id));
  list->SetFitToRows(true);
  for (const QString& item : items) list->AddString(item);
  // Narrow lists take a smaller size of the font when their numbers would
  // not fit beside the drop button.
  const QString widest = id == kYear ? QStringLiteral("0000") : QStringLiteral("00");
  // Worked for a year list, 60 wide: "0000" must fit in 60 - 20 - 4 - 2 = 34 pixels. The month,
  // day, hour and minute lists are 40 wide, which leaves 14 pixels for "00".
  const QFont font = fit::FittingFont(skin::PlainFont(), widest, width - kDropButton - kTextInset - 2);
  list->setFont(font);
  list->List()->setFont(font);
  // Only a choice in the year or month list can change the month's length, so only those two make
  // the day list follow at once.
  connect(list, &MComboBox::chosen, this, [this](int chosen, int) {
    if (chosen == kYear || chosen == kMonth) FollowMonth();
  });
  lists_.push_back(list);
  return list;
}

void MPopupReservation::AddLabel(const QString& text, int y) {
  // Width 147 - 10 - 4 = 133. These labels are left-aligned; captions are centred across their
  // list's span.
  const int width = kFieldLeft - kLabelX - 4;
  labels_.push_back({text, QRect(kLabelX, y, width, kLabelHeight), false});
}

void MPopupReservation::AddCaption(const QString& text, int left, int right, int y) {
  labels_.push_back({text, QRect(left, y, right - left, kLabelHeight), true});
}

// A linear search of lists_ by id. It returns nullptr for any id that is not a list, such as kName
// or a button id. Only Choose checks for null, so the other callers here must pass list ids.
MComboBox* MPopupReservation::List(int id) const {
  for (MComboBox* list : lists_) {
    if (list->id() == id) return list;
  }
  return nullptr;
}

// Rebuilds years_ and the year list with ten years from |first|. |extra| is put in front when it
// is earlier, and appended when it is ten or more years later; inside the range nothing is added.
// With first 10: extra 7 gives 7, 10…19, and extra 25 gives 10…19, 25.
void MPopupReservation::FillYears(int first, int extra) {
  years_.clear();
  for (int i = 0; i < kYears; ++i) years_.push_back(first + i);
  if (extra < first) years_.insert(years_.begin(), extra);
  if (extra >= first + kYears) years_.push_back(extra);
  MComboBox* list = List(kYear);
  list->RemoveAll();
  for (int year : years_) list->AddString(QString::asprintf("%d", year));
}

// Sets the year and month first, then calls FollowMonth, so the day list has the month's length
// before a day is chosen. A day past that length is clamped to the last day. A year missing from
// years_ leaves the year list unselected.
void MPopupReservation::Select(const LocalTime& start) {
  const auto year = std::find(years_.begin(), years_.end(), start.year);
  List(kYear)->SetCurSel(year == years_.end() ? -1 : static_cast<int>(year - years_.begin()));
  List(kMonth)->SetCurSel(start.month - 1);
  FollowMonth();
  List(kDay)->SetCurSel(std::min(start.day, daysShown_) - 1);
  List(kHour)->SetCurSel(start.hour);
  List(kMinute)->SetCurSel(start.minute != 0 ? 1 : 0);
}

// Maps the list index back through years_, because the list need not be an unbroken run of years.
// Returns -1 when nothing is chosen.
int MPopupReservation::ChosenYear() const {
  const int index = List(kYear)->CurSel();
  return index >= 0 && index < static_cast<int>(years_.size()) ? years_[index] : -1;
}

void MPopupReservation::FollowMonth() {
  const int month = List(kMonth)->CurSel() + 1;
  // Does nothing until both a month and a year are chosen, which is why Select sets the year
  // first.
  if (month < 1 || ChosenYear() < 0) return;
  const int days = ReservationFields::DaysInMonth(ChosenYear(), month);
  if (days == daysShown_) return;
  MComboBox* list = List(kDay);
  // The index is read before RemoveAll clears the items. For example, the 31st kept into a leap
  // February becomes index 28, the 29th.
  const int day = list->CurSel();
  list->RemoveAll();
  for (const QString& item : Numbers(1, days, "%2d")) list->AddString(item);
  daysShown_ = days;
  // The 31st in a month of 30 days is its 30th.
  list->SetCurSel(day < 0 ? -1 : std::min(day, days - 1));
}

// Ignores unknown ids. Follows the same path as the chosen signal's handler, so a test moves the
// day list just as a click does.
void MPopupReservation::Choose(int id, int index) {
  MComboBox* list = List(id);
  if (list == nullptr) return;
  list->SetCurSel(index);
  if (id == kYear || id == kMonth) FollowMonth();
}

ReservationDraft MPopupReservation::Draft() const {
  // After a successful Save this returns the checked copy, which Check may have changed (0:00 made
  // 0:30, seconds zeroed). The page therefore takes what was tested.
  if (saved_) return checked_;
  ReservationDraft d;
  d.name = name_->text();
  // An unselected list gives index -1. Period and duration hours clamp it to 0, while month and
  // day become 0 and hour stays -1.
  d.period = std::max(0, List(kPeriod)->CurSel());
  d.start.year = ChosenYear();
  d.start.month = List(kMonth)->CurSel() + 1;
  d.start.day = List(kDay)->CurSel() + 1;
  d.start.hour = List(kHour)->CurSel();
  d.start.minute = List(kMinute)->CurSel() == 1 ? 30 : 0;
  d.start.second = 0;
  d.durationHours = std::max(0, List(kDurationHours)->CurSel());
  d.durationMinutes = List(kDurationMinutes)->CurSel() == 1 ? 30 : 0;
  d.used = List(kUsed)->CurSel() == 0;
  return d;
}

bool MPopupReservation::Checked() {
  // Check may change the draft in place, which is why a copy is taken here and kept only when
  // accepted.
  ReservationDraft draft = Draft();
  const DraftCheck check = fields_.Check(draft, row_);
  // A messageId of 0 shows nothing, so a start that does not convert keeps the popup open without
  // a box.
  if (check.messageId != 0) ShowError(check.messageId);
  if (check.clearName) name_->clear();
  // Focus returns to the name after the three name failures (empty, wrong length, duplicate).
  // After 20167, a time clash, it stays where it was.
  if (check.messageId == 20160 || check.messageId == 20161 || check.messageId == 20166) {
    name_->setFocus(Qt::OtherFocusReason);
  }
  if (!check.accepted) return false;
  checked_ = draft;
  saved_ = true;
  return true;
}

// Other ids are ignored. Cancel and close end the popup with their own ids, 2317 and 2100, so the
// caller can tell them from 2316.
void MPopupReservation::Command(int id) {
  if (id == kSave) {
    if (Checked()) done(kSave);
  } else if (id == kCancel || id == kClose) {
    done(id);
  }
}

void MPopupReservation::reject() { done(kCancel); }  // Escape is Cancel

// Draws the background, then the title, the labels and finally the name frame, so the frame lies
// over the background. Label fonts are fitted again on every paint.
void MPopupReservation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, skin::BoxBackground(size()));
  p.setFont(titleFont_);
  p.setPen(Qt::white);
  p.drawText(titleRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  p.setPen(kLabelColour);
  for (const PaintedLabel& label : labels_) {
    p.setFont(fit::FittingFont(skin::PlainFont(), label.text, label.rect.width()));
    const Qt::Alignment align = label.centred ? Qt::AlignHCenter : Qt::AlignLeft;
    p.drawText(label.rect, align | Qt::AlignVCenter | Qt::TextSingleLine, label.text);
  }
  p.setPen(kFrameColour);
  // With a one-pixel pen, drawRect covers one extra pixel to the right and below; shrinking by one
  // makes the outline fill nameFrame_ exactly.
  p.drawRect(nameFrame_.adjusted(0, 0, -1, -1));
}

void MPopupReservation::showEvent(QShowEvent* e) {
  MDialog::showEvent(e);
  // Runs after the base class has handled the show, and again each time the popup is shown.
  name_->setFocus(Qt::OtherFocusReason);
}

int RunReservationPopup(MPopupReservation& popup) {
  // With a hook set, the popup is never shown, and the hook's return value stands for the id the
  // popup ended with.
  if (Hook()) return Hook()(popup);
  return popup.exec();
}

// Returns the hook it replaces, so a test can restore it; passing an empty function removes the
// hook.
ReservationPopupHook SetReservationPopupHook(ReservationPopupHook hook) {
  ReservationPopupHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}
