/*
 * Caches the update address in a function-local optional. Current fills it once from the settings;
 * a failed open is logged and read as nothing stored. Store replaces the cache before writing, so
 * memory changes even when the write fails. Forget empties it to force a fresh read.
 */
#include "setup/UpdateServer.h"

#include <optional>

#include "base/MRegistry.h"
#include "base/base.h"

namespace update_server {
namespace {

// The current address; empty until first read. UI thread only.
std::optional<QString>& Held() {
  static std::optional<QString> held;
  return held;
}

QString OrBuiltIn(const QString& stored) { return stored.isEmpty() ? BuiltIn() : stored; }

}  // namespace

QString BuiltIn() { return QString::fromUtf8(settings::kDefaultUpdateUrl); }

QString Current() {
  std::optional<QString>& held = Held();
  if (!held) {
    QString stored;
    SettingsKey global;
    if (OpenSettingsKey(QString::fromUtf8(settings::kGlobalKey), &global) == 1) {
      ReadSettingString(global, settings::kUpdateUrl, kMaxLength + 1, &stored);
    } else {
      LogMessage("%s:%d\r\n", LOGPOS);
    }
    held = OrBuiltIn(stored);
  }
  return *held;
}

bool Store(const QString& typed) {
  const QString text = typed.left(kMaxLength);
  // The cut text, not the fallback, is what gets written: an empty field stores empty text while
  // memory holds the built-in address.
  Held() = OrBuiltIn(text);
  SettingsKey global;
  if (OpenSettingsKey(QString::fromUtf8(settings::kGlobalKey), &global) != 1 ||
      WriteSettingString(global, settings::kUpdateUrl, text) != 1) {
    LogMessage("%s:%d (%d)\r\n", LOGPOS, static_cast<int>(text.size()));
    return false;
  }
  return true;
}

void Forget() { Held().reset(); }

}  // namespace update_server
