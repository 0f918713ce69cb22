/*
 * Keeps the program's settings in the per-user native QSettings store, each addressed as a key
 * name, a subkey and a value name joined into one path. Every read and write opens its own
 * QSettings, so each call sees what the file holds at that moment. Reads hand back fallbacks for
 * absent or ill-formed values. Every write goes through Store, which keeps the file at mode 0600
 * around the sync. SettingsKey carries only the name that OpenSettingsKey checked, and an empty
 * name makes every read and write fail.
 */
#include "base/MRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>

#include "base/base.h"

namespace {

// Top-level key names are limited to 260 characters with the prefix.
constexpr int kMaxKeyPath = 260;
const QString kKeyPrefix = QStringLiteral("Software\\Halvik\\Tessora\\");

// Builds "name/subkey/value"; QSettings treats '/' as a group separator, which is why
// OpenSettingsKey refuses names holding a slash.
QString ValuePath(const SettingsKey& key, const char* subkey, const char* value) {
  return key.name + '/' + QString::fromUtf8(subkey) + '/' + QString::fromUtf8(value);
}

// Makes the settings file exist with mode 0600 (created so, or narrowed).
// QSettings writes a new file beside it, created 0600 because the target
// exists, and gives the new file the target's permissions when it replaces
// it; so after this the contents are never readable by others.
void KeepUserOnly(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // O_CREAT with 0600 creates the file user-only; an existing file is only opened, and its mode is
  // checked below.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    LogMessage("%s:%d (%d)\r\n", LOGPOS, errno);
    return;
  }
  struct stat st {};
  // Any group or other bit is cleared by setting 0600. A failure is logged, and the write still
  // goes ahead.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 0077) != 0 && ::fchmod(fd, 0600) != 0) {
    LogMessage("%s:%d (%d)\r\n", LOGPOS, errno);
  }
  ::close(fd);
}

// Runs |body| on a fresh store between the permission checks, so that all of a caller's changes
// reach the file in one sync.
QSettings::Status Store(const std::function<void(QSettings&)>& body) {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Halvik", "Tessora");
  const QString path = store.fileName();
  KeepUserOnly(path);
  body(store);
  store.sync();
  // Should the file have been written in place or replaced by another
  // writer meanwhile, narrow it again.
  struct stat st {};
  const QByteArray name = QFile::encodeName(path);
  if (::stat(name.constData(), &st) == 0 && (st.st_mode & 0077) != 0 && ::chmod(name.constData(), 0600) != 0) {
    LogMessage("%s:%d (%d)\r\n", LOGPOS, errno);
  }
  // This is read after sync(), so a failed write to disk shows up here as an error status.
  return store.status();
}

}  // namespace

int OpenSettingsKey(const QString& name, SettingsKey* key) {
  // The prefix is 24 characters, so a name of at most 235 characters passes (24 + 235 = 259 <
  // 260).
  if (name.isEmpty() || kKeyPrefix.size() + name.size() >= kMaxKeyPath || name.contains('/') ||
      name.contains('\\')) {
    LogMessage("%s:%d\r\n", LOGPOS);
    return 0;
  }
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Halvik", "Tessora");
  if (store.status() != QSettings::NoError) return 0;
  key->name = name;
  return 1;
}

int ReadSettingDword(const SettingsKey& key, const char* subkey, const char* value, int fallback) {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Halvik", "Tessora");
  // An unnamed key or a store that cannot be opened gives 0, not |fallback|; only an absent or
  // unreadable value gives |fallback|.
  if (key.name.isEmpty() || store.status() != QSettings::NoError) return 0;
  const QVariant v = store.value(ValuePath(key, subkey, value));
  if (!v.isValid()) return fallback;
  // The store keeps numbers as decimal text; a text that is not a number reads
  // as the default, like a value of the wrong type.
  bool ok = false;
  const qlonglong n = v.toLongLong(&ok);
  // Numbers from INT32_MIN to UINT32_MAX are accepted and wrapped through 32 bits: 4294967295
  // reads as -1, and -5 stays -5.
  if (!ok || n < INT32_MIN || n > UINT32_MAX) return fallback;
  return static_cast<int>(static_cast<std::uint32_t>(n));
}

int ReadSettingDword(const SettingsKey& key, const settings::DwordSetting& s) {
  const int n = ReadSettingDword(key, s.subkey, s.value, s.fallback);
  // A value outside [min, max] is logged and replaced by the fallback; an absent value arrives
  // here already as the fallback.
  if (n >= s.min && n <= s.max) return n;
  LogMessage("%s:%d (%s/%s=%d)\r\n", LOGPOS, s.subkey, s.value, n);
  return s.fallback;
}

QString ReadSettingNumberText(const SettingsKey& key, const settings::DwordSetting& s, int capacity) {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Halvik", "Tessora");
  if (key.name.isEmpty() || store.status() != QSettings::NoError) return {};
  const QVariant v = store.value(ValuePath(key, s.subkey, s.value));
  // The stored text is returned as it stands, without any check against the range or that it is a
  // number; an absent value gives the fallback written in decimal.
  if (!v.isValid()) return QString::number(s.fallback);
  const QString text = v.toString();
  if (text.size() < capacity) return text;
  LogMessage("%s:%d (%s/%s)\r\n", LOGPOS, s.subkey, s.value);
  return {};
}

int ReadSettingString(const SettingsKey& key, const char* subkey, const char* value,
                      const QString& fallback, int capacity, QString* out) {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Halvik", "Tessora");
  if (key.name.isEmpty() || store.status() != QSettings::NoError) return 0;
  // One place is kept free, as for a terminating character: a capacity of 260 accepts texts of up
  // to 259 characters, and a capacity of 0 or less accepts only an empty text.
  const int room = capacity > 0 ? capacity - 1 : 0;
  const QVariant v = store.value(ValuePath(key, subkey, value));
  if (v.isValid() && v.canConvert<QString>()) {
    const QString text = v.toString();
    if (text.size() <= room) {
      *out = text;
      return 1;
    }
    LogMessage("%s:%d\r\n", "MRegistry", 113);
  }
  *out = fallback.left(room);
  return 0;
}

int WriteSettingDword(const SettingsKey& key, const char* subkey, const char* value, int number) {
  if (key.name.isEmpty()) return 0;
  auto status = Store([&](QSettings& s) { s.setValue(ValuePath(key, subkey, value), number); });
  return status == QSettings::NoError ? 1 : 0;
}

int WriteSettingString(const SettingsKey& key, const char* subkey, const char* value,
                       const QString& text) {
  if (key.name.isEmpty()) return 0;
  auto status = Store([&](QSettings& s) { s.setValue(ValuePath(key, subkey, value), text); });
  return status == QSettings::NoError ? 1 : 0;
}

void SettingsBatch::WriteDword(const SettingsKey& key, const char* subkey, const char* value, int number) {
  if (key.name.isEmpty()) {
    bad_ = true;
    return;
  }
  // Only queued here; nothing reaches the store until Commit.
  changes_.push_back({ValuePath(key, subkey, value), number});
}

void SettingsBatch::WriteString(const SettingsKey& key, const char* subkey, const char* value, const QString& text) {
  if (key.name.isEmpty()) {
    bad_ = true;
    return;
  }
  changes_.push_back({ValuePath(key, subkey, value), text});
}

void SettingsBatch::RemoveSubkey(const SettingsKey& key, const char* subkey) {
  if (key.name.isEmpty()) {
    bad_ = true;
    return;
  }
  // An invalid QVariant marks a removal. Commit passes the path to QSettings::remove, which drops
  // the subkey with every value under it.
  changes_.push_back({key.name + '/' + QString::fromUtf8(subkey), QVariant()});
}

int SettingsBatch::Commit() {
  // A single unnamed key in the batch discards the whole batch, so none of it is written. The flag
  // is reset so that the batch can be used again.
  if (bad_) {
    LogMessage("%s:%d\r\n", LOGPOS);
    changes_.clear();
    bad_ = false;
    return 0;
  }
  // An empty batch succeeds without opening or touching the file.
  if (changes_.empty()) return 1;
  const auto status = Store([&](QSettings& s) {
    // Changes are applied in the order they were queued, so a removal followed by a write to the
    // same subkey leaves the new value.
    for (const Change& c : changes_) {
      if (c.value.isValid()) {
        s.setValue(c.path, c.value);
      } else {
        s.remove(c.path);
      }
    }
  });
  // The queue is emptied whether or not the store reported an error, so a failed commit is not
  // retried on the next call.
  changes_.clear();
  if (status != QSettings::NoError) LogMessage("%s:%d (%d)\r\n", LOGPOS, static_cast<int>(status));
  return status == QSettings::NoError ? 1 : 0;
}
