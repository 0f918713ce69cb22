/*
 * Shows the current pane's reservations in a list with seven columns, two of them hidden, and
 * drives Add, Modify and Delete through popups. Every edit changes fields_ in memory and then
 * rebuilds the whole list with ShowList, so the list always mirrors fields_ and a row number is
 * the same in both. The list's header is hidden; the page paints its own captions above the
 * visible columns in one shared fitted font. Save writes fields_ and posts a message to the pane.
 * The clocks that seed popups and new ids can be swapped through SetClocks.
 */
#include "prefs/MFormSetupReservation.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <chrono>

#include "WindowMessage.h"
#include "base/base.h"
#include "controls/FitText.h"
#include "controls/MButton.h"
#include "controls/MListViewCtrl.h"
#include "controls/MessageBoxes.h"
#include "controls/Skin.h"
#include "pane/PaneSchedule.h"
#include "prefs/MPopupReservation.h"
#include "prefs/PrefsPages.h"

namespace {

constexpr int kAnswerYes = 6;
// Three rows fill the list's designed height, so its font is a size
// smaller than the page's.
constexpr int kListFontPixels = 11;
constexpr int kListRowHeight = 15;
constexpr int kCaptionGap = 3;  // kept free on each side of a caption, so neighbours never touch

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

MFormSetupReservation::MFormSetupReservation(QWidget* parent, const PrefsContext& context)
    : PrefsPage(parent), context_(context), now_(SystemLocalTime), milliseconds_(SteadyMilliseconds) {
  using namespace reservation_layout;
  look().AddHeading(QStringLiteral("Reservation Record"), kHeadingAt);
  look().AddFrame(kListRect.adjusted(-1, -1, 1, 1));

  list_ = new MListViewCtrl(this, kList, kListRect);
  list_->setObjectName(QString::number(kList));
  list_->setFrameShape(QFrame::NoFrame);
  QFont font = skin::PlainFont();
  font.setPixelSize(kListFontPixels);
  list_->setFont(font);
  list_->verticalHeader()->setMinimumSectionSize(kListRowHeight);
  list_->verticalHeader()->setDefaultSectionSize(kListRowHeight);
  list_->horizontalHeader()->hide();
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const char* const titles[] = {"Name", "Period", "StartTime", "RecordDuration", "Used", "Id", "StartFileTime"};
  const char* const captions[] = {"Name", "Period", "Start Time", "Duration", "Used"};
  // Captions are laid out left to right from the list's left edge: 30, 110, 170, 315 and 375,
  // ending at 410, the list's right edge.
  int x = kListRect.left();
  for (int column = 0; column <= kStartCountColumn; ++column) {
    // Hidden columns get width 0 and no caption.
    const int width = column < kIdColumn ? kColumnWidths[column] : 0;
    list_->InsertColumn(column, QString::fromLatin1(titles[column]), width);
    if (column >= kIdColumn) {
      list_->setColumnHidden(column, true);
      continue;
    }
    captions_.push_back({QString::fromLatin1(captions[column]), QRect(x, kCaptionY, width, 16)});
    x += width;
  }
  // One size for all captions: the largest at which each fits its column.
  captionFont_ = skin::PlainFont();
  for (const Caption& caption : captions_) {
    const QFont fitted = fit::FittingFont(skin::PlainFont(), caption.text, caption.rect.width() - 2 * kCaptionGap);
    if (fitted.pixelSize() < captionFont_.pixelSize()) captionFont_ = fitted;
  }

  auto button = [this](int id, int x, const char* label) {
    MButton* b = MButton::Labelled(this, id, x, kButtonY, kButtonSize, QString::fromLatin1(label));
    b->setObjectName(QString::number(id));
    connect(b, &MButton::commanded, this, [this](int pressed) { Command(pressed); });
  };
  button(kAdd, kAddX, "Add");
  button(kModify, kModifyX, "Modify");
  button(kDelete, kDeleteX, "Delete");
}

// A null clock puts back the system one, so tests can restore the defaults by passing empty
// functions.
void MFormSetupReservation::SetClocks(LocalClock now, std::function<std::int64_t()> milliseconds) {
  now_ = now ? std::move(now) : LocalClock(SystemLocalTime);
  milliseconds_ = milliseconds ? std::move(milliseconds) : std::function<std::int64_t()>(SteadyMilliseconds);
}

void MFormSetupReservation::Load() {
  fields_.Load(context_.viewer);
  ShowList(-1);
}

int MFormSetupReservation::Save() {
  // Save returns 1 even if this write or the post fails; both failures are only logged.
  fields_.Save(context_.viewer);  // a failure is logged; the window closes as after a write
  // The pane reloads its reservations and checks them at once.
  if (!PostWindowMessage(context_.pane, WM_RESERVATIONS_CHANGED)) LogMessage("%s:%d (no pane)\r\n", LOGPOS);
  return 1;
}

void MFormSetupReservation::Command(int id) {
  switch (id) {
    case kAdd: Add(); break;
    case kModify: Modify(); break;
    case kDelete: Delete(); break;
    default: break;
  }
}

// Only the first selected row counts; -1 when nothing is selected.
int MFormSetupReservation::SelectedRow() const {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void MFormSetupReservation::Add() {
  // The full check comes before the popup, so no popup opens when no row can be added.
  if (fields_.Full()) {
    ShowError(20163);
    return;
  }
  MPopupReservation popup(this, fields_, now_());
  if (RunReservationPopup(popup) != MPopupReservation::kSave) return;
  // The new row's id is made from the millisecond clock at the moment of saving, not when the
  // popup opened.
  fields_.Append(ReservationFields::RowOf(popup.Draft(), fields_.NewId(milliseconds_())));
  ShowList(-1);
}

void MFormSetupReservation::Modify() {
  const int row = SelectedRow();
  if (row < 0) {
    ShowError(20164);
    return;
  }
  MPopupReservation popup(this, fields_, row, now_());
  if (RunReservationPopup(popup) != MPopupReservation::kSave) return;
  fields_.Modify(row, popup.Draft());
  // The edited row is selected again after the rebuild; Add and Delete leave nothing selected.
  ShowList(row);
}

void MFormSetupReservation::Delete() {
  const int row = SelectedRow();
  if (row < 0) {
    ShowError(20164);
    return;
  }
  // Only the answer kAnswerYes removes the row; any other answer leaves fields_ unchanged.
  if (AskQuestion(20165, fields_.rows()[row].name) != kAnswerYes) return;
  fields_.Remove(row);
  ShowList(-1);
}

void MFormSetupReservation::ShowList(int select) {
  list_->DeleteAllItems();
  for (const ReservationRow& r : fields_.rows()) {
    const int row = list_->InsertItem(list_->rowCount(), r.name);
    list_->SetItemText(row, kPeriodColumn, r.period);
    // The Start column shows a text derived from the row's start count, while the hidden last
    // column keeps the stored startTime text.
    list_->SetItemText(row, kStartColumn, ReservationFields::StartText(ReservationFields::StartCount(r)));
    list_->SetItemText(row, kDurationColumn, r.duration);
    list_->SetItemText(row, kUsedColumn, r.used);
    list_->SetItemText(row, kIdColumn, r.id);
    list_->SetItemText(row, kStartCountColumn, r.startTime);
    // Period, Duration and Used are centred; Name and Start keep the default alignment.
    for (int column = kPeriodColumn; column <= kUsedColumn; ++column) {
      if (column != kStartColumn) list_->item(row, column)->setTextAlignment(Qt::AlignCenter);
    }
  }
  list_->clearSelection();
  // A select outside the rebuilt rows, such as -1, leaves the list with no selection.
  if (select >= 0 && select < list_->rowCount()) list_->selectRow(select);
}

void MFormSetupReservation::paintEvent(QPaintEvent* e) {
  // The base page is painted first so the captions land on top of it.
  PrefsPage::paintEvent(e);
  QPainter p(this);
  p.setPen(setup_look::kLabel);
  p.setFont(captionFont_);
  for (const Caption& caption : captions_) {
    p.drawText(caption.rect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, caption.text);
  }
}

PrefsPage* CreateReservationPage(QWidget* parent, const PrefsContext& context) {
  return new MFormSetupReservation(parent, context);
}
