// A page that shows a section's values as the camera sent them, one
// "NAME = VALUE" line each, without editing: the network, user and motion
// alarm tabs until their own pages replace it. Save sends nothing.
#pragma once

#include "setup/MFormBase.h"

class QPlainTextEdit;

class MFormSetupReadOnly : public MFormBase {
  Q_OBJECT
 public:
  MFormSetupReadOnly(QWidget* parent, SetupLink& link, int slot, SetupPage page, const char* section,
                     unsigned getReply, const QString& heading);
  void Load(int slot) override;
  int Save(int) override { return 1; }
  QString Shown() const;

 private:
  const char* section_;
  QPlainTextEdit* values_;
};
