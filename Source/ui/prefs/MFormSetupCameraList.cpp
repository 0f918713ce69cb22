/*
 * Builds the camera list page's widgets and keeps them in step with CameraListFields. The checkbox
 * and every button report their control ID to Command. Each handler first asks the fields for a
 * message (full list, no selection) and shows it instead of acting. Handlers change fields_ first,
 * then patch the list control row by row and show the selection and details again. Signals are
 * blocked while the code rebuilds rows or sets the selection, so those changes do not re-enter
 * OnListSelection. Load reads through a fresh store; Save writes through another and posts
 * WM_LOAD_CAMERA_LIST to the main form.
 */
#include "prefs/MFormSetupCameraList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>

#include "WindowMessage.h"
#include "base/base.h"
#include "controls/MButton.h"
#include "controls/MCheckBox.h"
#include "controls/MEdit.h"
#include "controls/MListViewCtrl.h"
#include "controls/MessageBoxes.h"
#include "form/CameraCombos.h"
#include "prefs/MPopupCameraList.h"

namespace {

constexpr int kAnswerYes = 6;

}  // namespace

MFormSetupCameraList::MFormSetupCameraList(QWidget* parent, const PrefsContext& context)
    : PrefsPage(parent), form_(context.form) {
  using namespace camera_list_layout;
  look().AddHeading(QStringLiteral("Camera List Setup"), kHeadingAt);

  enable_ = MCheckBox::Drawn(QStringLiteral("Enable List"), this, kEnable, kEnableRect, setup_look::kBackground);
  enable_->setObjectName(QString::number(kEnable));
  // The checkbox goes through Command like the buttons, so its toggle changes fields_.
  connect(enable_, &MCheckBox::commanded, this, [this](int id) { Command(id); });

  look().AddFrame(kListRect.adjusted(-1, -1, 1, 1));
  list_ = new MListViewCtrl(this, kList, kListRect);
  list_->setObjectName(QString::number(kList));
  list_->InsertColumn(0, QStringLiteral("Name"), kListRect.width());
  // The name gives way to the scroll bar of a long list.
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { OnListSelection(); });

  const char* const labels[kDetailCount] = {"Name", "Url", "Port", "Id", "Motion JPEG"};
  for (int k = 0; k < kDetailCount; ++k) {
    const int y = kDetailTop + kDetailStep * k;
    look().AddLabel(QString::fromLatin1(labels[k]), QPoint(kLabelX, y));
    const QRect rect(kDetailX, y, kDetailWidth, kRowHeight);
    look().AddFrame(rect.adjusted(-1, -1, 1, 1));
    // Detail edits get IDs kDetailName to kDetailName + 4 in label order; ClickFocus keeps them
    // out of tab focus.
    auto* edit = new MEdit(this, kDetailName + k, rect, Qt::white, Qt::black);
    edit->setObjectName(QString::number(kDetailName + k));
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setTextMargins(2, 0, 2, 0);
    edit->setFocusPolicy(Qt::ClickFocus);
    details_[static_cast<std::size_t>(k)] = edit;
  }

  const struct {
    int id;
    int x;
    const char* label;
  } buttons[] = {{kUp, 40, "Up"}, {kDown, 110, "Down"}, {kAdd, 205, "Add"}, {kModify, 275, "Modify"}, {kDelete, 345, "Delete"}};
  for (const auto& b : buttons) {
    MButton* button = MButton::Labelled(this, b.id, b.x, kButtonY, kButtonSize, QString::fromLatin1(b.label));
    button->setObjectName(QString::number(b.id));
    connect(button, &MButton::commanded, this, [this](int id) { Command(id); });
  }
}

void MFormSetupCameraList::Load() {
  // A fresh store is opened for each load, and fields_.Load clears the selection, so the page
  // starts with no row selected and empty details.
  fields_.Load(CameraListStore().Read());
  enable_->SetCheck(fields_.Enabled());
  ShowAllRows();
}

int MFormSetupCameraList::Save() {
  // The store's result is not checked here, because Save logs a failed commit itself.
  CameraListStore().Save(fields_.list());
  // The form reads the list again, written or not.
  if (form_ != nullptr && !PostWindowMessage(form_.data(), WM_LOAD_CAMERA_LIST)) LogMessage("%s:%d\r\n", LOGPOS);
  return 1;
}

void MFormSetupCameraList::Command(int id) {
  switch (id) {
    case kEnable:
      // The model toggles first and the box is set from it, so the box mirrors fields_.
      fields_.ToggleEnabled();
      enable_->SetCheck(fields_.Enabled());
      break;
    case kAdd: Add(); break;
    case kModify: Modify(); break;
    case kDelete: Delete(); break;
    case kUp: Move(true); break;
    case kDown: Move(false); break;
    default: break;
  }
}

void MFormSetupCameraList::Add() {
  // A full list shows CheckAdd's message before the editor opens.
  if (const int full = fields_.CheckAdd(); full != 0) {
    ShowError(full);
    return;
  }
  MPopupCameraList popup(this, MPopupCameraList::Mode::kAdd);
  if (RunCameraListPopup(popup) != MPopupCameraList::kSave) return;
  // The new row goes last and the selection is left alone; the list scrolls so the new name is
  // visible.
  fields_.Append(popup.Entry());
  const int row = list_->InsertItem(list_->rowCount(), popup.Entry().name);
  list_->scrollToItem(list_->item(row, 0), QAbstractItemView::EnsureVisible);
}

void MFormSetupCameraList::Modify() {
  if (const int none = fields_.CheckSelected(); none != 0) {
    ShowError(none);
    return;
  }
  // The row is taken before the editor runs, and the editor starts from that stored entry.
  const int row = fields_.Selected();
  MPopupCameraList popup(this, MPopupCameraList::Mode::kModify, fields_.Row(row));
  if (RunCameraListPopup(popup) != MPopupCameraList::kSave) return;
  fields_.ReplaceSelected(popup.Entry());
  list_->SetItemText(row, 0, popup.Entry().name);
  // The selected entry's texts changed, so the detail fields are refreshed.
  ShowDetails();
}

void MFormSetupCameraList::Delete() {
  if (const int none = fields_.CheckSelected(); none != 0) {
    ShowError(none);
    return;
  }
  // Captured before DeleteSelected, which moves the selection to a neighbour.
  const int row = fields_.Selected();
  if (AskQuestion(20176, fields_.Row(row).name) != kAnswerYes) return;
  fields_.DeleteSelected();
  {
    // Blocked so removing the row does not report a selection change that would override the one
    // DeleteSelected chose.
    const QSignalBlocker quiet(list_);
    list_->removeRow(row);
  }
  // Example: deleting row 2 of 3 leaves row 1 selected, shown and scrolled to.
  ShowSelection();
}

void MFormSetupCameraList::Move(bool up) {
  if (const int none = fields_.CheckSelected(); none != 0) {
    ShowError(none);
    return;
  }
  const int from = fields_.Selected();
  if (!(up ? fields_.MoveUp() : fields_.MoveDown())) return;  // already at that end
  const int to = fields_.Selected();
  // The control's rows are not moved; both rows are relabelled instead. Example: Up from row 3
  // swaps entries 3 and 2, relabels both and shows row 2 selected.
  list_->SetItemText(from, 0, fields_.Row(from).name);
  list_->SetItemText(to, 0, fields_.Row(to).name);
  ShowSelection();
}

void MFormSetupCameraList::ShowAllRows() {
  {
    const QSignalBlocker quiet(list_);
    list_->DeleteAllItems();
    // Rebuilt under a blocker so the inserts do not reach OnListSelection.
    for (int row = 0; row < fields_.Count(); ++row) list_->InsertItem(row, fields_.Row(row).name);
  }
  ShowSelection();
}

void MFormSetupCameraList::ShowSelection() {
  const int row = fields_.Selected();
  {
    const QSignalBlocker quiet(list_);
    if (row < 0) {
      list_->clearSelection();
      // Clearing the current item as well leaves no highlighted row.
      list_->setCurrentItem(nullptr);
    } else {
      list_->selectRow(row);
    }
  }
  // A row that left the visible part brings the list one line with it.
  if (row >= 0) list_->scrollToItem(list_->item(row, 0), QAbstractItemView::EnsureVisible);
  ShowDetails();
}

void MFormSetupCameraList::ShowDetails() {
  const int row = fields_.Selected();
  const CameraEntry none;
  // With no selection, a default entry blanks all five fields.
  const CameraEntry& e = row >= 0 ? fields_.Row(row) : none;
  const QString* texts[kDetailCount] = {&e.name, &e.url, &e.port, &e.id, &e.mjpeg};
  for (int k = 0; k < kDetailCount; ++k) {
    MEdit* edit = details_[static_cast<std::size_t>(k)];
    edit->setText(*texts[k]);
    // The cursor at 0 shows the start of a text wider than its field.
    edit->setCursorPosition(0);
  }
}

void MFormSetupCameraList::OnListSelection() {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  // Only the first selected row is taken; an empty selection clears the selection in fields_.
  fields_.Select(rows.isEmpty() ? -1 : rows.front().row());
  ShowDetails();
}
