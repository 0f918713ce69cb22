/*
 * Converts typed text to the bytes the camera receives and refuses it when it holds a character
 * the message format reserves. The error box always names that character in one wording, and the
 * field gets the focus.
 */
#include "setup/SetupChecks.h"

#include <QWidget>

#include "StringTable.h"
#include "controls/MessageBoxes.h"
#include "link/SetupText.h"

std::string CameraText(const QString& text) { return text.toStdString(); }

void ShowRefusedCharacter(char c) {
  QString shown;
  switch (c) {
    // CR and LF are named in words, since they would not show; any other character is shown in
    // quotes.
    case '\r': shown = QStringLiteral("CR"); break;
    case '\n': shown = QStringLiteral("LF"); break;
    default: shown = QStringLiteral("\"%1\"").arg(QChar::fromLatin1(c)); break;
  }
  ShowMessage(0, 1, QString::fromUtf8(UiString(UiText::kSetupRefusedCharacter)).arg(shown));
}

bool CheckTypedText(const QString& text, QWidget* field) {
  // The check runs on the UTF-8 bytes the camera would get; a result of 0 means nothing was
  // refused.
  const char refused = FindRefusedCharacter(CameraText(text));
  if (refused == 0) return true;
  ShowRefusedCharacter(refused);
  if (field != nullptr) field->setFocus(Qt::OtherFocusReason);
  return false;
}
