// The reservation page of the viewer setup window and its popup, standalone
// in a plain parent: what Save stores (as the pane's scheduler reads it, and
// a reservation added here starting on time), the message to the pane, the
// popup's checks in their order with the conflict rule of times of day, the
// limit of three, the question before a delete, the popup's initial
// selections, its day list and its years, and screenshots on request.
#include <QtTest>

#include <QHeaderView>
#include <functional>
#include <memory>
#include <tuple>

#include "RecordingPresenter.h"
#include "StringTable.h"
#include "base/MRegistry.h"
#include "base/Schedule.h"
#include "controls/MComboBox.h"
#include "controls/MEdit.h"
#include "controls/MInfoBox.h"
#include "controls/MListViewCtrl.h"
#include "pane/PaneSchedule.h"
#include "prefs/MFormSetupReservation.h"
#include "prefs/MPopupReservation.h"
#include "prefs/PrefsPages.h"

namespace {

using Page = MFormSetupReservation;
using Popup = MPopupReservation;
// The answers the recording presenter gives to a question box; a Delete goes through only on kYes,
// as buttonsRefuseAndAsk shows by answering kNo and keeping all three rows.
constexpr int kYes = 6;
constexpr int kNo = 7;
constexpr int kTextCapacity = 260;  // as the pane reads its slots

// "2024-03-05 14:30" as a local time.
LocalTime At(const QString& text) {
  // The first ten characters are read as the date and everything after the space at index 10 as
  // the time, so "2024-03-05 14:30" gives 2024, 3, 5, 14, 30 with seconds always 0; a malformed
  // text stops the run at once instead of feeding an invalid date to a check.
  const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
  const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm"));
  if (!date.isValid() || !time.isValid()) qFatal("bad time %s", qPrintable(text));
  return {date.year(), date.month(), date.day(), time.hour(), time.minute(), 0};
}
// "1:30" as hours and minutes.
std::pair<int, int> Duration(const QString& text) {
  // Hours come before the colon and minutes after it, so "24:30" gives {24, 30} and "0:00" gives
  // {0, 0}.
  const QStringList parts = text.split(QLatin1Char(':'));
  return {parts[0].toInt(), parts[1].toInt()};
}

// Builds a draft from readable texts for both the popup filler and the direct checks; a
// reservation is in use unless the caller passes false.
ReservationDraft Draft(const QString& name, int period, const QString& start, const QString& duration,
                       bool used = true) {
  ReservationDraft d;
  d.name = name;
  d.period = period;
  d.start = At(start);
  std::tie(d.durationHours, d.durationMinutes) = Duration(duration);
  d.used = used;
  return d;
}

// Fills a popup as the person would and presses Save; a popup that stayed
// open is cancelled.
int Fill(Popup& popup, const ReservationDraft& d) {
  // Each list is driven by index, not by value, so the draft's fields are turned into positions in
  // the popup's lists below.
  popup.NameEdit()->setText(d.name);
  popup.Choose(Popup::kPeriod, d.period);
  // The year list holds year values, so the draft's year is searched for and its position chosen;
  // a year the popup does not offer stops the run.
  const auto year = std::find(popup.Years().begin(), popup.Years().end(), d.start.year);
  if (year == popup.Years().end()) qFatal("year %d not listed", d.start.year);
  popup.Choose(Popup::kYear, static_cast<int>(year - popup.Years().begin()));
  // Month and day lists are zero-based, so March 5 picks month index 2 and day index 4, while the
  // hour list index equals the hour.
  popup.Choose(Popup::kMonth, d.start.month - 1);
  popup.Choose(Popup::kDay, d.start.day - 1);
  popup.Choose(Popup::kHour, d.start.hour);
  // The minute list has two entries, so any nonzero minute picks the second one; 14:30 chooses
  // index 1 and 20:00 index 0.
  popup.Choose(Popup::kMinute, d.start.minute != 0 ? 1 : 0);
  popup.Choose(Popup::kDurationHours, d.durationHours);
  popup.Choose(Popup::kDurationMinutes, d.durationMinutes != 0 ? 1 : 0);
  // Index 0 of the use list is in use, index 1 is not.
  popup.Choose(Popup::kUsed, d.used ? 0 : 1);
  popup.Command(Popup::kSave);
  // A result of 0 after Save means a check refused and the popup is still open; cancelling it lets
  // the page's Add return instead of waiting on the popup.
  if (popup.result() == 0) popup.Command(Popup::kCancel);
  return popup.result();
}

QString Stored(const SettingsKey& key, const char* value) {
  QString text;
  ReadSettingString(key, "Reservation", value, QStringLiteral("<none>"), kTextCapacity, &text);
  return text;
}

// The slots as the pane reads them for its scheduler.
std::vector<StoredReservation> PaneSlots(const SettingsKey& key) {
  std::vector<StoredReservation> stored;
  // Rows past kScheduleEntries are not read even if the stored count is larger.
  const int count = ReadSettingDword(key, settings::kReservationCount);
  for (int i = 0; i < std::min(count, kScheduleEntries); ++i) {
    auto text = [&](const settings::TextSetting& s) {
      QString out;
      // The value name is the setting's base name followed by the row index, so the name of row 0
      // is read from "Name0", the same names the test writes with WriteRaw.
      ReadSettingString(key, s.subkey, QStringLiteral("%1%2").arg(QLatin1String(s.value)).arg(i).toUtf8().constData(),
                        QString::fromUtf8(s.fallback), kTextCapacity, &out);
      return out.toStdString();
    };
    // The field order of StoredReservation is used, name, period, duration, id and start; the
    // pane's scheduler gets these texts as they are stored.
    stored.push_back({text(settings::kReservationUsed), text(settings::kReservationName),
                      text(settings::kReservationPeriod), text(settings::kReservationDuration),
                      text(settings::kReservationId), text(settings::kReservationStartTime)});
  }
  return stored;
}

// Counts the reservation messages a pane gets.
class PaneProbe : public QObject {
 public:
  // Incremented once per reservation message delivered to this object.
  int changed = 0;
  bool event(QEvent* e) override {
    // The reservation message arrives as a posted event of that custom type; it is counted and
    // accepted, and every other event goes to QObject.
    if (e->type() == static_cast<QEvent::Type>(WM_RESERVATIONS_CHANGED)) {
      ++changed;
      return true;
    }
    return QObject::event(e);
  }
};

// Ids are numbered 1, 2, ... in row order, so the check tests can build rows without a page or a
// clock.
ReservationFields FieldsWith(const std::vector<ReservationDraft>& rows) {
  ReservationFields fields;
  int id = 1;
  for (const ReservationDraft& d : rows) fields.Append(ReservationFields::RowOf(d, id++));
  return fields;
}

}  // namespace

// Runs every page and popup test against settings in a temporary directory; popups opened by the
// page are answered by queued callbacks instead of being shown.
class PrefsReservationTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Records each message id shown in shown, each box's detail text in details, and gives answer to
  // every question.
  RecordingPresenter boxes_;
  PaneProbe pane_;
  // Owns the page; resetting it in cleanup destroys the page with it.
  std::unique_ptr<QWidget> parent_;
  Page* page_ = nullptr;
  SettingsKey key_;
  // Numbers the viewer keys so each Make opens a fresh, empty key ("Viewer00", "Viewer01", ...)
  // and no test reads another's rows.
  int keys_ = 0;
  LocalTime now_ = At(QStringLiteral("2024-03-05 09:20"));
  // The page's millisecond clock, from which new ids are made; 1001 is the id the first saved row
  // gets.
  std::int64_t milliseconds_ = 1001;
  std::vector<std::function<int(Popup&)>> answers_;  // the popups' answers, in order
  // Index of the next entry of answers_ the hook will run.
  int popupsRun_ = 0;

  // A page over an empty viewer key of its own, loaded.
  void Make() {
    parent_ = std::make_unique<QWidget>();
    // The plain parent is sized before the page is created in it; layout then checks the page's
    // designed places.
    parent_->resize(472, 587);
    // The key name gets a two-digit, zero-padded counter; 1 is the success result of
    // OpenSettingsKey.
    QVERIFY(OpenSettingsKey(QStringLiteral("Viewer%1").arg(keys_++, 2, 10, QLatin1Char('0')), &key_) == 1);
    PrefsContext context;
    context.viewer = key_;
    context.pane = &pane_;
    page_ = qobject_cast<Page*>(CreateReservationPage(parent_.get(), context));
    QVERIFY(page_ != nullptr);
    // The clocks read the members at each call, so a test can still move now_ or milliseconds_
    // after Make.
    page_->SetClocks([this] { return now_; }, [this] { return milliseconds_; });
    // Load on the fresh key gives an empty list; tests that write raw values call Load again
    // afterwards.
    page_->Load();
  }
  // Controls are found by an object name equal to their id number.
  MListViewCtrl* List() const { return page_->findChild<MListViewCtrl*>(QString::number(Page::kList)); }
  QStringList Column(int column) const {
    QStringList texts;
    for (int r = 0; r < List()->rowCount(); ++r) texts.append(List()->ItemText(r, column));
    return texts;
  }
  void Add(const ReservationDraft& d) {
    // The answer is queued before the button is pressed because the page opens its popup inside
    // Command, where the hook takes the next answer.
    answers_.push_back([d](Popup& p) { return Fill(p, d); });
    page_->Command(Page::kAdd);
  }
  void WriteRaw(const char* value, const QString& text) {
    QVERIFY(WriteSettingString(key_, "Reservation", value, text) == 1);
  }

 private slots:
  void initTestCase() {
    // Set before any settings key is opened, so every read and write lands in the temporary
    // directory.
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    SetBoxPresenter(&boxes_);
    SetReservationPopupHook([this](Popup& popup) {
      // Once the queued answers are used up, a popup is cancelled, so an unexpected popup neither
      // hangs the run nor adds a row.
      if (popupsRun_ >= static_cast<int>(answers_.size())) return int(Popup::kCancel);
      return answers_[popupsRun_++](popup);
    });
  }
  void init() {
    boxes_.shown.clear();
    boxes_.details.clear();
    // Questions are answered yes unless a test says otherwise.
    boxes_.answer = kYes;
    answers_.clear();
    popupsRun_ = 0;
    // Delivers the messages earlier tests' saves posted before the count is reset, so
    // saveTellsThePane starts at zero.
    QCoreApplication::sendPostedEvents(&pane_);  // what earlier tests' saves posted
    pane_.changed = 0;
    now_ = At(QStringLiteral("2024-03-05 09:20"));
    milliseconds_ = 1001;
  }
  void cleanup() {
    parent_.reset();
    // The language goes back to Korean, the language the expected texts are in, in case
    // screenshots switched it.
    SetLanguage(Language::kKorean);
  }
  void cleanupTestCase() {
    // The hook captures this object, so it is removed before the test object goes away.
    SetReservationPopupHook(nullptr);
    SetBoxPresenter(nullptr);
  }

  // Save stores each row's texts and the count; the pane's reading of them
  // gives the scheduler a table whose reservation starts at its minute.
  void savedRowsAreWhatTheSchedulerRuns() {
    Make();
    Add(Draft(QStringLiteral("Morning news"), 1, QStringLiteral("2024-03-05 14:30"), QStringLiteral("1:30")));
    Add(Draft(QStringLiteral("Night watch"), 0, QStringLiteral("2024-03-06 20:00"), QStringLiteral("0:00"), false));
    // Both queued popups ran, and no box was shown, so both drafts passed every check.
    QCOMPARE(popupsRun_, 2);
    QVERIFY(boxes_.shown.isEmpty());
    // The start column shows the calendar text with the weekday, not the stored number.
    QCOMPARE(Column(Page::kStartColumn),
             (QStringList{QStringLiteral("2024. 3. 5. 14:30 Tue"), QStringLiteral("2024. 3. 6. 20:00 Wed")}));
    QCOMPARE(page_->Save(), 1);

    // The start is stored as its filetime count written in decimal; the scheduler's CurrentStart
    // is compared with the same number.
    const std::int64_t start = LocalToFiletime(At(QStringLiteral("2024-03-05 14:30")));
    QCOMPARE(ReadSettingDword(key_, settings::kReservationCount), 2);
    // Order as the loop below reads them; period 1 is stored as "Weekly" and 0 as "Daily", the
    // hour of the duration is padded, a zero duration "0:00" is stored as " 0:30", and use is "O"
    // or "X".
    const QStringList expected[] = {
        {"Morning news", "Weekly", QString::number(start), " 1:30", "O", "1001"},
        {"Night watch", "Daily", QString::number(LocalToFiletime(At(QStringLiteral("2024-03-06 20:00")))), " 0:30", "X",
         "1002"},  // the same tick: the id moves on
    };
    // Rows are written at indexes 0 and 1 in the order they were added.
    for (int i = 0; i < 2; ++i) {
      QStringList read;
      for (const char* value : {"Name", "PERIOD", "Start Time", "Duration", "Used", "Id"}) {
        read.append(Stored(key_, QStringLiteral("%1%2").arg(QLatin1String(value)).arg(i).toUtf8().constData()));
      }
      QCOMPARE(read, expected[i]);
    }

    // The pane's scheduler: only the row in use, from its start for 1:30.
    std::vector<bool> switched;
    // The reader gives the scheduler the slots exactly as the pane reads them; the switch callback
    // records each on or off and returns 1.
    ReservationScheduler scheduler({[this] { return PaneSlots(key_); },
                                    [&switched](bool on) {
                                      switched.push_back(on);
                                      return 1;
                                    }},
                                   nullptr);
    // One minute before the start nothing runs; the second arguments of the two calls are 60
    // apart, like the two local times.
    QVERIFY(!scheduler.Check(At(QStringLiteral("2024-03-05 14:29")), 1709648940, true, false));
    // Only the row in use makes it into the table; "Night watch" was added with used false.
    QCOMPARE(scheduler.Table().size(), std::size_t{1});
    QCOMPARE(scheduler.Table()[0].period, kPeriodWeekly);
    // 1:30 of duration is 90 minutes between the next start and its end.
    QCOMPARE(scheduler.Table()[0].nextEnd - scheduler.Table()[0].nextStart, 90 * kFiletimeMinute);
    QVERIFY(scheduler.Check(At(QStringLiteral("2024-03-05 14:30")), 1709649000, false, false));
    QVERIFY(scheduler.Running());
    // The running reservation is known by the id Save gave the first row.
    QCOMPARE(scheduler.CurrentId(), 1001);
    QCOMPARE(scheduler.CurrentStart(), start);
    // The recording switched on exactly once, at the start minute.
    QCOMPARE(switched, std::vector<bool>{true});
  }

  // Save tells the pane before anything else runs, so it reloads at once.
  void saveTellsThePane() {
    Make();
    Add(Draft(QStringLiteral("Morning news"), 0, QStringLiteral("2024-03-05 14:30"), QStringLiteral("1:00")));
    // Adding a row alone sends nothing; only Save does.
    QCOMPARE(pane_.changed, 0);
    QCOMPARE(page_->Save(), 1);
    // The message is posted, so it is counted only once posted events are delivered to the probe,
    // and exactly one arrives.
    QCoreApplication::sendPostedEvents(&pane_);
    QCOMPARE(pane_.changed, 1);
  }

  // Load shows the stored texts (missing ones as their defaults, the start
  // as its calendar text); an unchanged list is written back as it was, and
  // values past a shrunk count stay unread.
  void loadShowsAndKeepsStoredTexts() {
    Make();
    const std::int64_t start = LocalToFiletime(At(QStringLiteral("2023-12-31 23:30")));
    // The count says two rows, but only row 0 is written in full; row 1 has nothing but its name.
    QVERIFY(WriteSettingDword(key_, settings::kReservationCount, 2) == 1);
    WriteRaw("Name0", QStringLiteral("Garden cam"));
    WriteRaw("PERIOD0", QStringLiteral("Monthly"));
    WriteRaw("Start Time0", QString::number(start));
    // A duration written with a dot is shown as stored, not rewritten.
    WriteRaw("Duration0", QStringLiteral("2.30"));
    WriteRaw("Used0", QStringLiteral("O"));
    WriteRaw("Id0", QStringLiteral("77"));
    WriteRaw("Name1", QStringLiteral("Leftover row"));
    page_->Load();
    QCOMPARE(Column(Page::kNameColumn), (QStringList{QStringLiteral("Garden cam"), QStringLiteral("Leftover row")}));
    // The missing period of row 1 shows as "Daily".
    QCOMPARE(Column(Page::kPeriodColumn), (QStringList{QStringLiteral("Monthly"), QStringLiteral("Daily")}));
    QCOMPARE(Column(Page::kStartColumn),
             (QStringList{QStringLiteral("2023.12.31. 23:30 Sun"), QStringLiteral("1601. 1. 1.  0:00 Mon")}));
    QCOMPARE(Column(Page::kDurationColumn), (QStringList{QStringLiteral("2.30"), QString()}));
    QCOMPARE(Column(Page::kUsedColumn), (QStringList{QStringLiteral("O"), QStringLiteral("X")}));
    QCOMPARE(Column(Page::kIdColumn), (QStringList{QStringLiteral("77"), QString()}));
    QCOMPARE(Column(Page::kStartCountColumn), (QStringList{QString::number(start), QString()}));

    // Saving the unchanged list writes row 0's texts back as they were read, "2.30" and the same
    // start count.
    QCOMPARE(page_->Save(), 1);
    QCOMPARE(Stored(key_, "Duration0"), QStringLiteral("2.30"));
    QCOMPARE(Stored(key_, "Start Time0"), QString::number(start));
    // Row 1's use is now stored, as the "X" that was shown.
    QCOMPARE(Stored(key_, "Used1"), QStringLiteral("X"));

    List()->selectRow(1);
    // boxes_.answer is kYes from init, so the delete question is answered yes.
    page_->Command(Page::kDelete);
    QCOMPARE(page_->Save(), 1);
    QCOMPARE(ReadSettingDword(key_, settings::kReservationCount), 1);
    QCOMPARE(Stored(key_, "Name0"), QStringLiteral("Garden cam"));
    // Save rewrites only the count and the rows below it, so row 1's old values are left unread
    // behind a count of 1.
    QCOMPARE(Stored(key_, "Name1"), QStringLiteral("Leftover row"));  // past the count, left as it was
  }

  // Two reservations conflict when their times of day meet, whatever their
  // dates and periods, also across midnight; touching times do not.
  void conflicts_data() {
    // Each case has one stored row and one new draft; periods 0, 1 and 2 are the daily, weekly and
    // monthly choices, and message is the expected refusal id, 0 for none.
    QTest::addColumn<QString>("rowStart");
    QTest::addColumn<QString>("rowDuration");
    QTest::addColumn<int>("rowPeriod");
    QTest::addColumn<QString>("newStart");
    QTest::addColumn<QString>("newDuration");
    QTest::addColumn<int>("newPeriod");
    QTest::addColumn<int>("message");
    // One ends at 11:00 and the next starts at 11:00; touching ends are no conflict.
    QTest::newRow("the next hour") << "2024-03-05 10:00" << "1:00" << 0 << "2024-03-05 11:00" << "1:00" << 0 << 0;
    QTest::newRow("the hour before") << "2024-03-05 10:00" << "1:00" << 0 << "2024-03-05 09:00" << "1:00" << 0 << 0;
    QTest::newRow("half an hour later") << "2024-03-05 10:00" << "1:00" << 0 << "2024-03-05 10:30" << "1:00" << 0
                                        << 20167;
    QTest::newRow("half an hour earlier") << "2024-03-05 10:00" << "1:00" << 0 << "2024-03-05 09:30" << "1:00" << 0
                                          << 20167;
    QTest::newRow("same start, shorter") << "2024-03-05 10:00" << "1:00" << 0 << "2024-03-05 10:00" << "0:30" << 0
                                         << 20167;
    QTest::newRow("within") << "2024-03-05 10:00" << "2:00" << 0 << "2024-03-05 10:30" << "0:30" << 0 << 20167;
    QTest::newRow("around") << "2024-03-05 10:30" << "0:30" << 0 << "2024-03-05 10:00" << "2:00" << 0 << 20167;
    QTest::newRow("weekly on another weekday")
        << "2024-03-05 10:00" << "1:00" << 1 << "2024-03-07 10:30" << "1:00" << 1 << 20167;
    QTest::newRow("monthly against daily, years apart")
        << "2024-03-05 10:00" << "1:00" << 2 << "2027-08-20 10:30" << "1:00" << 0 << 20167;
    // 23:00 for two hours reaches 01:00, so a new start at 00:30 falls inside it on another date.
    QTest::newRow("stored one runs past midnight")
        << "2024-03-05 23:00" << "2:00" << 0 << "2024-03-09 00:30" << "1:00" << 0 << 20167;
    QTest::newRow("new one runs past midnight")
        << "2024-03-05 00:30" << "1:00" << 0 << "2024-03-09 23:00" << "2:00" << 0 << 20167;
    // The new one starts exactly where the stored one ends after midnight, which is touching, not
    // meeting.
    QTest::newRow("after the end past midnight")
        << "2024-03-05 23:00" << "2:00" << 0 << "2024-03-09 01:00" << "1:00" << 0 << 0;
    QTest::newRow("before a start past midnight")
        << "2024-03-05 22:00" << "1:00" << 0 << "2024-03-09 23:00" << "2:00" << 0 << 0;
    // 24:30 from 12:00 covers the whole day and then 12:00 to 12:30 again, so 11:30 to 12:00 meets
    // it at its end.
    QTest::newRow("a day and a half hour reaches the next noon")
        << "2024-03-05 12:00" << "24:30" << 0 << "2024-03-09 11:30" << "0:30" << 0 << 20167;
    // A duration of a full day covers every time of day, so any new time conflicts.
    QTest::newRow("a whole day leaves no time")
        << "2024-03-05 12:00" << "24:00" << 0 << "2024-03-09 15:00" << "0:30" << 0 << 20167;
  }
  void conflicts() {
    QFETCH(QString, rowStart);
    QFETCH(QString, rowDuration);
    QFETCH(int, rowPeriod);
    QFETCH(QString, newStart);
    QFETCH(QString, newDuration);
    QFETCH(int, newPeriod);
    QFETCH(int, message);
    const ReservationFields fields =
        FieldsWith({Draft(QStringLiteral("Stored one"), rowPeriod, rowStart, rowDuration)});
    ReservationDraft d = Draft(QStringLiteral("New one"), newPeriod, newStart, newDuration);
    // A row index of -1 checks the draft as a new row, compared with every stored row.
    const DraftCheck check = fields.Check(d, -1);
    QCOMPARE(check.messageId, message);
    // A draft is accepted exactly when no message is given in these cases;
    // impossibleStartIsRefusedSilently shows a refusal without a message.
    QCOMPARE(check.accepted, message == 0);
  }

  // The scan goes row by row, each row's name before its time; a changed
  // row is not compared with itself.
  void scanOrder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("editedRow");
    QTest::addColumn<int>("message");
    // Row 0 is being changed, so the draft with its own name and time is not compared with itself
    // and passes.
    QTest::newRow("unchanged row") << "Alpha one" << "2024-03-05 10:00" << 0 << 0;
    QTest::newRow("changed onto the other's time") << "Alpha one" << "2024-03-05 12:30" << 0 << 20167;
    QTest::newRow("changed to the other's name") << "Bravo two" << "2024-03-05 10:00" << 0 << 20166;
    QTest::newRow("added with a taken name") << "Alpha one" << "2024-03-05 15:00" << -1 << 20166;
    // "Bravo two" at 10:30 meets row 0's time before row 1's name is reached, so the time message
    // 20167 comes instead of the name message 20166.
    QTest::newRow("first row's time before second row's name") << "Bravo two" << "2024-03-05 10:30" << -1 << 20167;
    // "Alpha one" at 12:30 is stopped by row 0's name before row 1's time is compared.
    QTest::newRow("first row's name before second row's time") << "Alpha one" << "2024-03-05 12:30" << -1 << 20166;
  }
  void scanOrder() {
    QFETCH(QString, name);
    QFETCH(QString, start);
    QFETCH(int, editedRow);
    QFETCH(int, message);
    const ReservationFields fields =
        FieldsWith({Draft(QStringLiteral("Alpha one"), 0, QStringLiteral("2024-03-05 10:00"), QStringLiteral("1:00")),
                    Draft(QStringLiteral("Bravo two"), 0, QStringLiteral("2024-03-05 12:00"), QStringLiteral("1:00"))});
    ReservationDraft d = Draft(name, 0, start, QStringLiteral("1:00"));
    // Both rows are daily, 10:00 and 12:00 for an hour, so a draft's time conflicts only between
    // 9:00 and 11:00 or 11:00 and 13:00.
    QCOMPARE(fields.Check(d, editedRow).messageId, message);
  }

  // Names of 5 to 31 characters pass; a short one is refused and emptied;
  // the edit takes no more than 31. The popup stays open on a refusal.
  void nameChecks_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("left");
    // Empty and short names get different messages, 20160 and 20161.
    QTest::newRow("empty") << QString() << 20160 << QString();
    QTest::newRow("4 characters") << "abcd" << 20161 << QString();
    QTest::newRow("5 characters") << "abcde" << 0 << "abcde";
    // Length counts characters, so four Hangul characters are refused though they take more bytes
    // than five ASCII ones.
    QTest::newRow("4 Hangul characters") << QString::fromUtf8("가나다라") << 20161 << QString();
    const QString five = QString::fromUtf8("가나다라마");
    QTest::newRow("5 Hangul characters") << five << 0 << five;
    QTest::newRow("31 characters") << QString(31, 'n') << 0 << QString(31, 'n');
    // The edit itself drops the 32nd character, so the name passes with 31.
    QTest::newRow("32 typed, 31 kept") << QString(32, 'n') << 0 << QString(31, 'n');
  }
  void nameChecks() {
    QFETCH(QString, typed);
    QFETCH(int, message);
    QFETCH(QString, left);
    ReservationFields fields;
    // An add popup over no rows at the test's current time; only the name is set, the rest stays
    // at the popup's initial selections.
    Popup popup(nullptr, fields, now_);
    popup.NameEdit()->setText(typed);
    popup.Command(Popup::kSave);
    QCOMPARE(boxes_.shown, message == 0 ? QList<int>{} : QList<int>{message});
    // A result of 0 means the popup stayed open after the refusal.
    QCOMPARE(popup.result(), message == 0 ? int(Popup::kSave) : 0);
    // A refused short name is emptied in the edit; an accepted one stays as typed.
    QCOMPARE(popup.NameEdit()->text(), left);
    if (message == 0) QCOMPARE(popup.Draft().name, left);
  }

  // A start that is no date is refused without a box (the popup stays).
  void impossibleStartIsRefusedSilently() {
    ReservationFields fields;
    ReservationDraft d =
        Draft(QStringLiteral("Some name"), 0, QStringLiteral("2023-02-28 10:00"), QStringLiteral("0:00"));
    // 30 February 2023 does not exist; the draft is changed after building so At does not reject
    // it.
    d.start.day = 30;
    const DraftCheck check = fields.Check(d, -1);
    // The impossible date gives no message id, yet the draft is refused, so callers must look at
    // accepted, not only at the id.
    QCOMPARE(check.messageId, 0);
    QVERIFY(!check.accepted);
    // The duration of 0:00 was already settled to 0:30 before the date was refused, which is why
    // the check takes the draft by reference.
    QCOMPARE(d.durationMinutes, 30);  // the duration was settled first
  }

  // A fourth Add shows its box without a popup; Modify and Delete need a
  // row; Delete asks with the row's name.
  void buttonsRefuseAndAsk() {
    Make();
    Add(Draft(QStringLiteral("First one"), 0, QStringLiteral("2024-03-05 10:00"), QStringLiteral("1:00")));
    Add(Draft(QStringLiteral("Second one"), 0, QStringLiteral("2024-03-05 12:00"), QStringLiteral("1:00")));
    Add(Draft(QStringLiteral("Third one"), 0, QStringLiteral("2024-03-05 14:00"), QStringLiteral("1:00")));
    QCOMPARE(List()->rowCount(), 3);
    // With three rows the fourth Add shows its box and opens no popup, as popupsRun_ stays at 3.
    page_->Command(Page::kAdd);
    QCOMPARE(popupsRun_, 3);
    QCOMPARE(boxes_.shown, QList<int>{20163});

    boxes_.shown.clear();
    // Nothing is selected yet, so Modify and Delete each show 20164 and change nothing.
    page_->Command(Page::kModify);
    page_->Command(Page::kDelete);
    QCOMPARE(boxes_.shown, (QList<int>{20164, 20164}));

    boxes_.shown.clear();
    boxes_.details.clear();
    List()->selectRow(1);
    boxes_.answer = kNo;
    // Answered no, the row stays; answered yes, it goes, and both questions show 20165 with the
    // row's name as detail.
    page_->Command(Page::kDelete);
    QCOMPARE(List()->rowCount(), 3);
    boxes_.answer = kYes;
    page_->Command(Page::kDelete);
    QCOMPARE(boxes_.shown, (QList<int>{20165, 20165}));
    QCOMPARE(boxes_.details.front(), QStringLiteral("Second one"));
    QCOMPARE(Column(Page::kNameColumn), (QStringList{QStringLiteral("First one"), QStringLiteral("Third one")}));
  }

  // The change popup starts from the row (a stored minute other than 0 is
  // the half hour, the duration may be written with a dot); its Save keeps
  // the row's id.
  void modifyStartsFromTheRowAndKeepsItsId() {
    Make();
    QVERIFY(WriteSettingDword(key_, settings::kReservationCount, 1) == 1);
    WriteRaw("Name0", QStringLiteral("Garden cam"));
    WriteRaw("PERIOD0", QStringLiteral("Weekly"));
    // A start at 14:10 is stored so the popup must map a minute other than 0 onto its half-hour
    // entry.
    WriteRaw("Start Time0", QString::number(LocalToFiletime(At(QStringLiteral("2024-06-30 14:10")))));
    WriteRaw("Duration0", QStringLiteral("2.45"));
    WriteRaw("Used0", QStringLiteral("O"));
    WriteRaw("Id0", QStringLiteral("4242"));
    page_->Load();
    List()->selectRow(0);
    QList<int> shown;
    QString title, name;
    // The answer records what the change popup shows first, then moves the hour to 6 and sets not
    // in use before saving.
    answers_.push_back([&](Popup& p) {
      title = p.Title();
      name = p.NameEdit()->text();
      // Selections read in this order: period, year value, month, day, number of days, hour,
      // minute, duration hours, duration minutes and use.
      shown = {p.List(Popup::kPeriod)->CurSel(),        p.Years()[p.List(Popup::kYear)->CurSel()],
               p.List(Popup::kMonth)->CurSel() + 1,     p.List(Popup::kDay)->CurSel() + 1,
               p.List(Popup::kDay)->Count(),            p.List(Popup::kHour)->CurSel(),
               p.List(Popup::kMinute)->CurSel(),        p.List(Popup::kDurationHours)->CurSel(),
               p.List(Popup::kDurationMinutes)->CurSel(), p.List(Popup::kUsed)->CurSel()};
      p.Choose(Popup::kHour, 6);
      p.Choose(Popup::kUsed, 1);
      p.Command(Popup::kSave);
      return p.result();
    });
    page_->Command(Page::kModify);
    // The change popup has its own title, 20173, where an add popup has 20162.
    QCOMPARE(title, StringText(20173));
    QCOMPARE(name, QStringLiteral("Garden cam"));
    // June 2024 lists 30 days; minute 10 shows as index 1, and the dotted "2.45" as 2 hours with
    // minute index 1.
    QCOMPARE(shown, (QList<int>{1, 2024, 6, 30, 30, 14, 1, 2, 1, 0}));
    // Saved back, the half-hour index becomes 06:30, the duration " 2:30", use "X", and the stored
    // id 4242 is kept.
    const ReservationRow expected{QStringLiteral("Garden cam"),
                                  QStringLiteral("Weekly"),
                                  QString::number(LocalToFiletime(At(QStringLiteral("2024-06-30 06:30")))),
                                  QStringLiteral(" 2:30"),
                                  QStringLiteral("X"),
                                  QStringLiteral("4242")};
    // The row was replaced in place, not added.
    QCOMPARE(page_->fields().rows().size(), std::size_t{1});
    QVERIFY(page_->fields().rows()[0] == expected);
    QVERIFY(boxes_.shown.isEmpty());
  }

  // A new reservation starts at the next full hour: past 23:00 that is
  // midnight of the next day (of the next year on 31 December).
  void addStartsAtTheNextHour_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("yearIndex");
    QTest::newRow("afternoon") << "2024-03-05 14:20" << "2024-03-05 15:00" << 0;
    // A time already on the hour still moves on to the next one, 14:00 to 15:00.
    QTest::newRow("on the hour") << "2024-03-05 14:00" << "2024-03-05 15:00" << 0;
    QTest::newRow("late evening") << "2024-02-28 23:40" << "2024-02-29 00:00" << 0;
    // 23:05 on 31 December starts at midnight of the next year, which is index 1 in a year list
    // starting at 2024.
    QTest::newRow("new year's eve") << "2024-12-31 23:05" << "2025-01-01 00:00" << 1;
  }
  void addStartsAtTheNextHour() {
    QFETCH(QString, now);
    QFETCH(QString, start);
    QFETCH(int, yearIndex);
    ReservationFields fields;
    Popup popup(nullptr, fields, At(now));
    QCOMPARE(popup.Title(), StringText(20162));
    // The year list holds ten years starting at the current one.
    QCOMPARE(popup.Years().size(), std::size_t{10});
    QCOMPARE(popup.Years().front(), At(now).year);
    QCOMPARE(popup.List(Popup::kYear)->CurSel(), yearIndex);
    const ReservationDraft d = popup.Draft();
    QVERIFY(d.start == At(start));
    QCOMPARE(d.name, QString());
    QCOMPARE(d.period, 0);
    // A new draft has no name, period 0, a duration of 0:30 and is not in use.
    QCOMPARE(std::make_pair(d.durationHours, d.durationMinutes), std::make_pair(0, 30));
    QCOMPARE(d.used, false);
  }

  // The day list follows the year and month; a chosen day the new month
  // lacks becomes its last day.
  void dayList_data() {
    QTest::addColumn<QString>("first");  // the start shown first
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("day");
    // The day count follows the leap-year rule: 2012 and 2000 have 29 days in February, 2100 has
    // 28.
    QTest::newRow("February of a leap year") << "2012-01-15 10:00" << 2012 << 2 << 29 << 15;
    QTest::newRow("February of 2100") << "2100-01-15 10:00" << 2100 << 2 << 28 << 15;
    QTest::newRow("February of 2000") << "2000-01-15 10:00" << 2000 << 2 << 29 << 15;
    // A 31st chosen before April becomes the 30th, its last day; a 30th moved to May stays the
    // 30th.
    QTest::newRow("31st to April") << "2023-01-31 10:00" << 2023 << 4 << 30 << 30;
    QTest::newRow("31st to February") << "2023-01-31 10:00" << 2023 << 2 << 28 << 28;
    // Moving the year alone shortens February of 2012's 29th to the 28th of 2013.
    QTest::newRow("29 February to a common year") << "2012-02-29 10:00" << 2013 << 2 << 28 << 28;
    QTest::newRow("30th to May") << "2023-04-30 10:00" << 2023 << 5 << 31 << 30;
  }
  void dayList() {
    QFETCH(QString, first);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, days);
    QFETCH(int, day);
    const ReservationFields fields =
        FieldsWith({Draft(QStringLiteral("Some name"), 0, first, QStringLiteral("1:00"))});
    // The four-argument constructor opens the popup on row 0, whose start is shown first.
    Popup popup(nullptr, fields, 0, At(first));
    popup.Choose(Popup::kYear, static_cast<int>(std::find(popup.Years().begin(), popup.Years().end(), year) -
                                                popup.Years().begin()));
    popup.Choose(Popup::kMonth, month - 1);
    QCOMPARE(popup.List(Popup::kDay)->Count(), days);
    // The day list's text is the day padded to two places with a space.
    QCOMPARE(popup.List(Popup::kDay)->Text(), QString::asprintf("%2d", day));
    QCOMPARE(popup.Draft().start.day, day);
    popup.Command(Popup::kSave);
    // The clamped day is a real date, so Save is accepted.
    QCOMPARE(popup.result(), int(Popup::kSave));
  }

  // A stored start in a year the list does not hold is listed in its place
  // and kept by Save.
  void yearOutsideTheList_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("years");
    // With the current year 2024 the list is 2024 to 2033; 2019 is put in front, giving 11 years
    // with it at index 0.
    QTest::newRow("earlier") << 2019 << 0 << 11;
    QTest::newRow("listed") << 2026 << 2 << 10;
    // 2041 is appended after 2033, at index 10 of 11; a listed year such as 2026 leaves ten.
    QTest::newRow("later") << 2041 << 10 << 11;
  }
  void yearOutsideTheList() {
    QFETCH(int, stored);
    QFETCH(int, index);
    QFETCH(int, years);
    const QString start = QStringLiteral("%1-07-04 08:00").arg(stored);
    const ReservationFields fields = FieldsWith({Draft(QStringLiteral("Some name"), 0, start, QStringLiteral("1:00"))});
    Popup popup(nullptr, fields, 0, At(QStringLiteral("2024-03-05 09:20")));
    QCOMPARE(static_cast<int>(popup.Years().size()), years);
    QCOMPARE(popup.List(Popup::kYear)->CurSel(), index);
    QCOMPARE(popup.List(Popup::kYear)->Text(), QString::number(stored));
    popup.Command(Popup::kSave);
    // Save keeps the stored year and the rest of the start unchanged.
    QVERIFY(popup.Draft().start == At(start));
  }

  // Ids are positive and differ from the other rows' ids.
  void newIds_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<int>("id");
    // The millisecond count is the first candidate; each taken candidate moves it on by one, so
    // 1001 with 1001 and 1002 taken gives 1003.
    QTest::newRow("free") << QStringList{} << qint64(1001) << 1001;
    QTest::newRow("taken twice") << QStringList{"1001", "1002"} << qint64(1001) << 1003;
    // A count of -1 gives 2147483647, the largest int; when that is taken the next id wraps round
    // to 1.
    QTest::newRow("negative count") << QStringList{} << qint64(-1) << 2147483647;
    QTest::newRow("largest taken") << QStringList{"2147483647"} << qint64(-1) << 1;
    // Zero is no valid id, so 1 comes instead; a count of 2^32 + 5 gives 5, as only its low bits
    // are used.
    QTest::newRow("zero") << QStringList{} << qint64(0) << 1;
    QTest::newRow("past 32 bits") << QStringList{} << qint64((1LL << 32) + 5) << 5;
  }
  void newIds() {
    QFETCH(QStringList, taken);
    QFETCH(qint64, milliseconds);
    QFETCH(int, id);
    ReservationFields fields;
    // Only the id of each row is set, so only ids take part.
    for (const QString& t : taken) {
      ReservationRow row;
      row.id = t;
      fields.Append(row);
    }
    QCOMPARE(fields.NewId(milliseconds), id);
  }

  // The designed places of the page and the popup; three rows fit the list.
  void layout() {
    Make();
    // The list spans x 30 to 410, the right edge the last caption ends on below.
    QCOMPARE(List()->geometry(), QRect(30, 80, 380, 45));
    QVERIFY(List()->horizontalHeader()->isHidden());
    for (const auto& [id, at] : {std::pair{Page::kAdd, QPoint(180, 130)}, std::pair{Page::kModify, QPoint(260, 130)},
                                 std::pair{Page::kDelete, QPoint(340, 130)}}) {
      QWidget* button = page_->findChild<QWidget*>(QString::number(id));
      QVERIFY(button != nullptr);
      QCOMPARE(button->pos(), at);
    }
    // The page draws five captions; the last one's right edge plus one equals the list's right
    // edge of 410.
    QCOMPARE(page_->Captions().size(), std::size_t{5});
    QCOMPARE(page_->Captions().back().rect.right() + 1, 410);
    Add(Draft(QStringLiteral("First one"), 0, QStringLiteral("2024-03-05 10:00"), QStringLiteral("1:00")));
    Add(Draft(QStringLiteral("Second one"), 0, QStringLiteral("2024-03-05 12:00"), QStringLiteral("1:00")));
    Add(Draft(QStringLiteral("Third one"), 0, QStringLiteral("2024-03-05 14:00"), QStringLiteral("1:00")));
    parent_->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent_.get()));
    // The third row's bottom lies within the viewport, so three rows, the page's limit, show
    // without scrolling.
    QVERIFY(List()->rowViewportPosition(2) + List()->rowHeight(2) <= List()->viewport()->height());

    ReservationFields fields;
    Popup popup(nullptr, fields, now_);
    // The places below are compared against the designed size; right is x plus width.
    QCOMPARE(popup.size(), QSize(286, 302));
    const struct {
      int id;
      int left, right, top;
    } places[] = {{Popup::kName, 147, 269, 50},           {Popup::kPeriod, 147, 269, 80},
                  {Popup::kYear, 10, 70, 150},            {Popup::kMonth, 80, 120, 150},
                  {Popup::kDay, 130, 170, 150},           {Popup::kHour, 180, 220, 150},
                  {Popup::kMinute, 230, 270, 150},        {Popup::kDurationHours, 147, 203, 200},
                  {Popup::kDurationMinutes, 213, 269, 200}, {Popup::kUsed, 147, 269, 230}};
    for (const auto& p : places) {
      QWidget* w = popup.findChild<QWidget*>(QString::number(p.id));
      QVERIFY2(w != nullptr, qPrintable(QString::number(p.id)));
      QCOMPARE(w->x(), p.left);
      QCOMPARE(w->x() + w->width(), p.right);
      QCOMPARE(w->y(), p.top);
    }
    // The Save and Cancel buttons sit on the same line at y 260.
    QCOMPARE(popup.findChild<QWidget*>(QString::number(Popup::kSave))->pos(), QPoint(69, 260));
    QCOMPARE(popup.findChild<QWidget*>(QString::number(Popup::kCancel))->pos(), QPoint(147, 260));
  }

  // With TESSORA_PREFS_SHOTS=DIR, the page with two rows and the add popup
  // are saved as PNG files in DIR (Korean, or English with
  // TESSORA_PREFS_SHOTS_LANG=en).
  void screenshots() {
    const QString dir = qEnvironmentVariable("TESSORA_PREFS_SHOTS");
    // Without the directory variable the shots are skipped, not failed.
    if (dir.isEmpty()) QSKIP("TESSORA_PREFS_SHOTS not set");
    const bool english = qEnvironmentVariable("TESSORA_PREFS_SHOTS_LANG") == QLatin1String("en");
    SetLanguage(english ? Language::kEnglish : Language::kKorean);
    const QString suffix = english ? QStringLiteral("-en") : QStringLiteral("-ko");
    Make();
    Add(Draft(QStringLiteral("Morning news"), 1, QStringLiteral("2024-03-05 14:30"), QStringLiteral("1:30")));
    // A Hangul name and a start on 31 December are added so the shot shows the wide texts.
    Add(Draft(QString::fromUtf8("야간 주차장 녹화"), 0, QStringLiteral("2024-12-31 23:00"), QStringLiteral("2:00"),
              false));
    List()->selectRow(0);
    parent_->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent_.get()));
    QVERIFY(page_->grab().save(QDir(dir).filePath(QStringLiteral("prefs-reservation%1.png").arg(suffix))));
    ReservationFields fields;
    // The popup is parented to the page's window and given a name to show in the shot.
    Popup popup(parent_.get(), fields, now_);
    popup.NameEdit()->setText(QStringLiteral("Morning news"));
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QVERIFY(popup.grab().save(QDir(dir).filePath(QStringLiteral("prefs-reservation-add%1.png").arg(suffix))));
    // The day list is opened for a third shot of its dropped list.
    popup.List(Popup::kDay)->Open();
    QVERIFY(popup.grab().save(QDir(dir).filePath(QStringLiteral("prefs-reservation-day%1.png").arg(suffix))));
  }
};

// Creates the application the widgets need before running the slots in order.
QTEST_MAIN(PrefsReservationTest)
#include "PrefsReservationTest.moc"
