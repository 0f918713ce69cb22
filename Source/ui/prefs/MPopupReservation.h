// The reservation page's popup, modal over the viewer setup window: adding a
// reservation, or changing one of the list's rows. 286 x 302, a title band
// that drags it, the name, the period, the start (year, month, day, hour,
// half hour), the duration (hours and half hours) and the in-use mark.
//
// Save runs ReservationFields::Check against the page's list; the first
// failure shows its box (an impossible date shows none) and keeps the popup
// open; a passing draft ends it with 2316, and the page takes Draft().
//
// The year list holds this year and the nine after it; a changed
// reservation whose start lies in another year lists that year too, in its
// place, so the start stays as it was unless the person picks another. The
// day list follows the chosen year and month, and a day the new month lacks
// becomes the month's last day. A new reservation starts at the next full
// hour (00:00 of the next day when added between 23:00 and 23:59). UI
// thread.
#pragma once

#include <QRect>
#include <functional>
#include <vector>

#include "controls/MDialog.h"
#include "prefs/ReservationFields.h"

class MComboBox;
class MEdit;

class MPopupReservation : public MDialog {
  Q_OBJECT
 public:
  enum : int {
    kName = 2409,
    kPeriod = 2410,
    kDurationHours = 2411,
    kDurationMinutes = 2412,
    kUsed = 2413,
    kYear = 2414,
    kMonth = 2415,
    kDay = 2416,
    kHour = 2417,
    kMinute = 2418,
    kSave = 2316,
    kCancel = 2317,
    kClose = 2100,
  };
  inline static constexpr QSize kSize{286, 302};
  inline static constexpr int kYears = 10;

  // Adds a reservation to |fields|' list; |now| is the local time.
  MPopupReservation(QWidget* parent, const ReservationFields& fields, const LocalTime& now);
  // Changes row |row| of |fields|' list.
  MPopupReservation(QWidget* parent, const ReservationFields& fields, int row, const LocalTime& now);

  bool Modifying() const { return row_ >= 0; }
  QString Title() const { return title_; }
  // What a press of the button |id| does (Save checks first; Cancel and the
  // close button end the popup with their id).
  void Command(int id);
  // Chooses item |index| of the list |id| as a click would.
  void Choose(int id, int index);
  MComboBox* List(int id) const;
  MEdit* NameEdit() const { return name_; }
  // The fields as chosen; after Save, the draft as checked (a duration of
  // 0:00 became 0:30).
  ReservationDraft Draft() const;
  // The years the year list offers, in its order.
  const std::vector<int>& Years() const { return years_; }

  // The painted labels, for the layout checks.
  struct PaintedLabel {
    QString text;
    QRect rect;
    bool centred;
  };
  const std::vector<PaintedLabel>& Labels() const { return labels_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void reject() override;

 private:
  MPopupReservation(QWidget* parent, const ReservationFields& fields, int row, const QString& title);
  MComboBox* AddList(int id, int left, int right, int y, const QStringList& items);
  void AddLabel(const QString& text, int y);
  void AddCaption(const QString& text, int left, int right, int y);
  void FillYears(int first, int extra);
  void Select(const LocalTime& start);
  // The day list for the chosen year and month, rebuilt when its length
  // changes, the chosen day kept within it.
  void FollowMonth();
  int ChosenYear() const;
  bool Checked();

  const ReservationFields& fields_;
  const int row_;
  QString title_;
  QRect titleRect_;
  QFont titleFont_;
  MEdit* name_ = nullptr;
  std::vector<MComboBox*> lists_;
  std::vector<int> years_;
  int daysShown_ = 0;
  ReservationDraft checked_;
  bool saved_ = false;
  std::vector<PaintedLabel> labels_;
  QRect nameFrame_;
};

// Runs |popup| modally and returns the id it ended with. A test may answer
// instead (choose, type, press buttons through Command, return result()).
int RunReservationPopup(MPopupReservation& popup);
using ReservationPopupHook = std::function<int(MPopupReservation&)>;
ReservationPopupHook SetReservationPopupHook(ReservationPopupHook hook);
