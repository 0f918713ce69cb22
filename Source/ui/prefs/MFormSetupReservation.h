// The reservation page of the viewer setup window: the current pane's
// scheduled recordings (at most three) in a list, with Add, Modify and
// Delete. The field logic is ReservationFields'; the add and change popup
// is MPopupReservation.
//
// Load reads the pane's reservations; the edits stay on the page until
// Save writes them (one batch) and tells the pane at once (message 1185), so
// a running reservation follows its edit. The popups' checks keep the list
// valid, so Save always lets the window close. UI thread.
#pragma once

#include <QFont>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/RecordPaths.h"
#include "prefs/PrefsPage.h"
#include "prefs/ReservationFields.h"

class MListViewCtrl;

// The page's layout (page coordinates).
namespace reservation_layout {
inline const QRect kListRect{30, 80, 380, 45};
inline constexpr int kColumnWidths[] = {80, 60, 145, 60, 35};
inline constexpr int kCaptionY = 60;
inline constexpr int kButtonY = 130;
inline constexpr int kAddX = 180;
inline constexpr int kModifyX = 260;
inline constexpr int kDeleteX = 340;
inline constexpr QSize kButtonSize{72, 24};
inline constexpr QPoint kHeadingAt{30, 30};
}  // namespace reservation_layout

class MFormSetupReservation : public PrefsPage {
  Q_OBJECT
 public:
  enum : int {
    kList = 2408,
    kAdd = 2342,
    kModify = 2343,
    kDelete = 2344,
  };
  // The list's columns; the last two are hidden.
  enum Column : int {
    kNameColumn,
    kPeriodColumn,
    kStartColumn,
    kDurationColumn,
    kUsedColumn,
    kIdColumn,
    kStartCountColumn,
  };

  MFormSetupReservation(QWidget* parent, const PrefsContext& context);

  void Load() override;
  int Save() override;

  // The button commands (public for tests, which answer the popup and the
  // question box through their hooks).
  void Command(int id);
  // The local time the popups start from and the millisecond count new ids
  // are made of (null: the system's).
  void SetClocks(LocalClock now, std::function<std::int64_t()> milliseconds);
  const ReservationFields& fields() const { return fields_; }

  // The captions drawn over the list's columns.
  struct Caption {
    QString text;
    QRect rect;
  };
  const std::vector<Caption>& Captions() const { return captions_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void Add();
  void Modify();
  void Delete();
  int SelectedRow() const;
  // Shows the rows, |select| chosen (-1: none).
  void ShowList(int select);

  PrefsContext context_;
  ReservationFields fields_;
  MListViewCtrl* list_ = nullptr;
  std::vector<Caption> captions_;
  QFont captionFont_;
  LocalClock now_;
  std::function<std::int64_t()> milliseconds_;
};
