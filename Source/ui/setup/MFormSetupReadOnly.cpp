/*
 * Shows one camera section's values as read-only text. The constructor places the heading and a
 * frameless plain-text box, then registers a handler for the section's GET reply. Load sends GET,
 * and the handler turns the reply into one "KEY = VALUE" line per pair, masking any key that ends
 * in PW.
 */
#include "setup/MFormSetupReadOnly.h"

#include <QPlainTextEdit>
#include <cstdio>

#include "controls/Skin.h"
#include "link/KeyValue.h"

MFormSetupReadOnly::MFormSetupReadOnly(QWidget* parent, SetupLink& link, int slot, SetupPage page,
                                       const char* section, unsigned getReply, const QString& heading)
    : MFormBase(parent, link, slot, page), section_(section), values_(new QPlainTextEdit(this)) {
  AddHeading(heading, QPoint(25, 20));
  values_->setReadOnly(true);
  values_->setGeometry(25, 45, 390, 400);
  values_->setFont(skin::PlainFont());
  values_->setFrameShape(QFrame::NoFrame);
  // The frame is drawn one pixel outside the text box on every side.
  AddFrame(values_->geometry().adjusted(-1, -1, 1, 1));
  router().Register(getReply, [this](WindowMessageEvent& m) {
    const char* var = reinterpret_cast<const char*>(m.lParam);
    if (var == nullptr) return;
    char copy[kVarBufferSize];
    // A reply longer than the buffer is cut to kVarBufferSize - 1 characters before it is parsed.
    std::snprintf(copy, sizeof copy, "%s", var);  // valid only during the message
    KeyValueList pairs;
    ParseKeyValues(copy, &pairs, kVarDelimiters);
    QString text;
    for (int i = 0; i < pairs.Count(); ++i) {
      const QString key = QString::fromUtf8(pairs.At(i).key);
      // Passwords are not shown.
      const QString value = key.endsWith(QLatin1String("PW")) ? QStringLiteral("****")
                                                              : QString::fromUtf8(pairs.At(i).value);
      text += key + QStringLiteral(" = ") + value + QLatin1Char('\n');
    }
    // Each reply replaces the whole text, so a reply with no pairs leaves the box empty.
    values_->setPlainText(text);
  });
}

void MFormSetupReadOnly::Load(int) { SendRequest(section_, "GET"); }

QString MFormSetupReadOnly::Shown() const { return values_->toPlainText(); }
