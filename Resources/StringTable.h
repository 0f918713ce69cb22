// The program's string table (ids 20000 to 20181), compiled in, in Korean
// (the default) and English.
#pragma once

enum class Language { kKorean, kEnglish };

// The language of every later LoadStringText call; process-wide, may be
// called from any thread.
void SetLanguage(Language language);
Language CurrentLanguage();
// "ko" or "en" (any case); false for anything else.
bool ParseLanguage(const char* code, Language* language);

// The UTF-8 text of a string id in the current language, or "" for an id the
// table does not hold.
const char* LoadStringText(int id);
// The same in a given language.
const char* LoadStringText(int id, Language language);

// The ids the table holds, ascending, and their count.
const int* StringIds(int* count);

// The English texts, in their own file.
const char* LoadEnglishText(int id);

// Texts of the program's own controls that have no string id (the pane's
// menu, the boxes' buttons, the tray menu, the sign-in button), by key, in
// both languages.
enum class UiText {
  kOk,
  kCancel,
  kYes,
  kNo,
  kMenuLogOut,
  kMenuMic,
  kMenuSnapshot,
  kMenuRecord,
  kMenuEnlarge,
  kMenuAlwaysOnTop,
  kMenuFullScreen,
  kMenuCamera,
  kMenuSpeaker,
  kMenuFlash,
  kMenuMotion,
  kMenuMirror,
  kMenuFlip,
  kMenuZoomIn,
  kMenuZoomOut,
  kMenuFocusIn,
  kMenuFocusOut,
  kMenuCameraSetup,
  kMenuViewerSetup,
  kMenuHelp,
  kTrayShow,
  kSignIn,
  kSignInRefused,  // "%1": the camera's refusal code
  kRecordingDiskFull,      // a recording stopped for want of space
  kRecordingWriteFailed,   // a recording stopped because its file could not be written
  kLanSearching,           // the LAN search list while the search runs
  kLanNoCameras,           // the LAN search list when no camera answered
  // The About box (the help command): its headings, and each key the
  // program answers with what it does (form/ProgramKeys.h lists them).
  kAboutTitle,
  kAboutKeys,
  kAboutPlaces,
  kAboutSettings,
  kAboutLogs,
  kAboutRecordings,
  kAboutManual,            // "%1": the manual page's command
  kKeyEnter,
  kKeyEnterWhat,
  kKeyEscape,
  kKeyEscapeWhat,
  kKeyWheel,
  kKeyWheelWhat,
  // The camera setup windows.
  kSetupNotSent,           // a request did not reach the camera
  kSetupTooLong,           // the values do not fit in one message
  kSetupRefusedCharacter,  // "%1": a character the camera's format cannot carry
  kSetupRefused,           // "%1": the section the camera refused to change
  kQueueFileNotSaved,      // the viewer-side queue file could not be written
  kUpdateServerNotSaved,   // the update server address could not be stored
  // The viewer setup window's General page.
  kPrefsPathTooLong,       // "%1": the field whose path the settings cannot hold
  kPrefsDirNotWritable,    // "%1": the field whose folder cannot be written to
  kPrefsKeepAspectHint,    // the hint of the "Keep picture proportions" box
  // The health overlay of the panes: its menu items, its key, its lines
  // ("%1" and "%2" the figures), and the recordings browser's menu item.
  kMenuHealthOverlay,
  kMenuRecordings,
  kKeyF2,
  kKeyF2What,
  kKeyControlR,
  kKeyControlRWhat,
  kHealthRates,            // "%1" frames per second received, "%2" shown
  kHealthBitRate,          // "%1" kbit/s
  kHealthQueue,            // "%1" frames waiting
  kHealthDropped,          // "%1" dropped, "%2" skipped
  kHealthLastFrame,        // "%1" seconds since the last frame
  kHealthNoFrame,          // no frame since the sign-in
  kHealthReconnects,       // "%1" reconnections since the sign-in
  kHealthStalled,          // no frame for more than 3 s
  kHealthLine,             // the whole overlay on one line (the title strip's)
  // The recordings browser: its window, tree, controls and messages ("%1"
  // a path, "%2" the reason), and its tray menu item.
  kRecordingsTitle,
  kRecordingsMenu,
  kRecordingsPane,             // "%1" the pane's number
  kRecordingsColumnStart,
  kRecordingsColumnLength,
  kRecordingsColumnKind,
  kRecordingsAlarm,
  kRecordingsBeingWritten,
  kRecordingsPlay,
  kRecordingsPause,
  kRecordingsStep,
  kRecordingsSpeed,
  kRecordingsNextFile,
  kRecordingsSnapshot,
  kRecordingsRefresh,
  kRecordingsSnapshotSaved,    // "%1" the file
  kRecordingsSnapshotFailed,   // "%1" the file or folder
  kRecordingsCannotPlay,       // "%1" the file, "%2" the reason
  kRecordingsMissing,
  kRecordingsVanished,
  kRecordingsDamaged,
  kRecordingsNone,             // "%1" the record folder
  kCount
};

// The UTF-8 text of |key| in the current language, or in |language|.
const char* UiString(UiText key);
const char* UiString(UiText key, Language language);
