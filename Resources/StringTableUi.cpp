// Texts of the program's own controls that have no string id, in Korean and
// English, in the order of UiText.
#include "StringTable.h"

namespace {

// One row of the table. The key is stored alongside the texts so that the row order can be checked
// at compile time.
struct UiEntry {
  UiText key;
  const char* korean;
  const char* english;
};

// UiString indexes this array with the numeric value of the key, so row i must hold the key whose
// value is i. A new UiText needs its row at the same position as the enumerator, or the
// static_asserts below stop the build. Placeholders such as %1 are left in the text for the caller
// to fill.
constexpr UiEntry kUiTexts[] = {
    {UiText::kOk, "확인", "OK"},
    {UiText::kCancel, "취소", "Cancel"},
    {UiText::kYes, "예", "Yes"},
    {UiText::kNo, "아니오", "No"},
    {UiText::kMenuLogOut, "로그아웃", "Log out"},
    {UiText::kMenuMic, "마이크 켜기", "Microphone on"},
    {UiText::kMenuSnapshot, "이미지 저장", "Save image"},
    {UiText::kMenuRecord, "비디오 녹화", "Record video"},
    {UiText::kMenuEnlarge, "확대 보기", "Enlarge"},
    {UiText::kMenuAlwaysOnTop, "최상위 보기", "Always on top"},
    {UiText::kMenuFullScreen, "전체화면 보기", "Full screen"},
    {UiText::kMenuCamera, "카메라 제어", "Camera control"},
    {UiText::kMenuSpeaker, "스피커 켜기", "Speaker on"},
    {UiText::kMenuFlash, "플래쉬 켜기", "Flash on"},
    {UiText::kMenuMotion, "모션 디텍트 켜기", "Motion detection on"},
    {UiText::kMenuMirror, "좌우 반전", "Flip horizontally"},
    {UiText::kMenuFlip, "상하 반전", "Flip vertically"},
    {UiText::kMenuZoomIn, "줌 인", "Zoom in"},
    {UiText::kMenuZoomOut, "줌 아웃", "Zoom out"},
    {UiText::kMenuFocusIn, "포커스 인", "Focus near"},
    {UiText::kMenuFocusOut, "포커스 아웃", "Focus far"},
    {UiText::kMenuCameraSetup, "카메라 및 뷰어설정", "Camera and viewer setup"},
    {UiText::kMenuViewerSetup, "뷰어 설정", "Viewer setup"},
    {UiText::kMenuHelp, "도움말", "Help"},
    {UiText::kTrayShow, "보이기", "Show"},
    {UiText::kSignIn, "로그인", "Sign in"},
    {UiText::kSignInRefused, "카메라가 로그인을 거부했습니다. (코드 %1)", "The camera refused the sign-in. (code %1)"},
    {UiText::kRecordingDiskFull, "디스크에 여유 공간이 없어 녹화를 멈췄습니다. 공간이 생기면 다시 시작합니다.",
     "The recording stopped: the disk is full. It starts again when there is space."},
    {UiText::kRecordingWriteFailed, "녹화 파일을 쓰지 못해 녹화를 멈췄습니다.", "The recording stopped: its file could not be written."},
    {UiText::kLanSearching, "검색 중…", "Searching…"},
    {UiText::kLanNoCameras, "찾은 카메라 없음", "No cameras found"},
    {UiText::kAboutTitle, "테소라 뷰어 정보", "About TessoraViewer"},
    {UiText::kAboutKeys, "키", "Keys"},
    {UiText::kAboutPlaces, "파일 위치", "Where things are"},
    {UiText::kAboutSettings, "설정", "Settings"},
    {UiText::kAboutLogs, "로그 파일", "Log files"},
    {UiText::kAboutRecordings, "녹화 (현재 화면)", "Recordings (current pane)"},
    {UiText::kAboutManual, "설명서: %1", "Manual: %1"},
    {UiText::kKeyEnter, "Enter 키", "Enter"},
    {UiText::kKeyEnterWhat, "대기 중인 화면은 로그인, 연결된 화면은 전체화면 보기와 되돌리기",
     "Signs an idle pane in; shows a live pane full screen and back"},
    {UiText::kKeyEscape, "Esc 키", "Esc"},
    {UiText::kKeyEscapeWhat, "열린 목록 닫기, 전체화면과 와이드 모드에서 나가기, 그 밖에는 종료 질문",
     "Closes an open list; leaves full screen, then wide mode; else asks before quitting"},
    {UiText::kKeyWheel, "마우스 휠", "Mouse wheel"},
    {UiText::kKeyWheelWhat, "팬/틸트/줌 카메라의 줌, 열린 목록 스크롤", "Zooms a pan/tilt/zoom camera; scrolls an open list"},
    {UiText::kSetupNotSent, "요청을 카메라에 보내지 못했습니다. 연결을 확인하세요.",
     "The request could not be sent to the camera. Check the connection."},
    {UiText::kSetupTooLong, "입력한 값이 너무 길어 카메라에 보낼 수 없습니다.", "The values are too long to be sent to the camera."},
    {UiText::kSetupRefusedCharacter, "카메라에 보낼 수 없는 문자가 있습니다. 지우고 다시 저장하세요. (%1)",
     "A character cannot be sent to the camera. Remove it and save again. (%1)"},
    {UiText::kSetupRefused, "카메라가 설정 변경을 거부했습니다. (%1)", "The camera refused the change of its settings. (%1)"},
    {UiText::kQueueFileNotSaved, "큐 설정 파일을 저장하지 못했습니다.", "The queue settings file could not be saved."},
    {UiText::kUpdateServerNotSaved, "업데이트 서버 주소를 저장하지 못했습니다.",
     "The update server address could not be saved."},
    {UiText::kPrefsPathTooLong, "%1: 경로가 너무 깁니다. 259자까지 저장할 수 있습니다. 더 짧은 경로를 고르세요.",
     "%1: the path is too long. At most 259 characters can be stored. Choose a shorter one."},
    {UiText::kPrefsDirNotWritable, "%1: 이 폴더에 쓸 수 없습니다. 다른 폴더를 고르세요.",
     "%1: this folder cannot be written to. Choose another one."},
    {UiText::kPrefsKeepAspectHint, "영상의 가로세로 비율을 유지합니다. 남는 곳은 화면의 바탕색으로 채웁니다.",
     "Pictures keep their proportions; the rest of the pane shows its background."},
    {UiText::kMenuHealthOverlay, "상태 정보 보기", "Show pane health"},
    {UiText::kMenuRecordings, "녹화 파일 보기…", "Recordings…"},
    {UiText::kKeyF2, "F2 키", "F2 key"},
    {UiText::kKeyF2What, "모든 화면의 상태 정보(프레임 수, 비트레이트, 손실) 보기/숨기기",
     "Shows or hides every pane's health (frame rates, bit rate, losses)"},
    {UiText::kKeyControlR, "Ctrl+R 키", "Ctrl+R"},
    {UiText::kKeyControlRWhat, "녹화 파일 보기 창 열기", "Opens the recordings browser"},
    {UiText::kHealthRates, "수신 %1 fps, 표시 %2 fps", "Received %1 fps, shown %2 fps"},
    {UiText::kHealthBitRate, "비트레이트 %1 kbit/s", "Bit rate %1 kbit/s"},
    {UiText::kHealthQueue, "대기열: %1", "Queue: %1"},
    {UiText::kHealthDropped, "버림 %1, 건너뜀 %2", "Dropped %1, skipped %2"},
    {UiText::kHealthLastFrame, "마지막 프레임 이후: %1 s", "Since the last frame: %1 s"},
    {UiText::kHealthNoFrame, "받은 프레임 없음", "No frame yet"},
    {UiText::kHealthReconnects, "재연결 횟수 %1", "Reconnects %1"},
    {UiText::kHealthStalled, "영상 멈춤", "STALLED"},
    {UiText::kHealthLine, "%1/%2 fps · %3 kbit/s · 대기 %4 · 버림 %5 · 건너뜀 %6 · %7 s · 재연결 %8",
     "%1/%2 fps · %3 kbit/s · Q %4 · D %5 · S %6 · %7 s · R %8"},
    {UiText::kRecordingsTitle, "녹화 파일", "Recordings"},
    {UiText::kRecordingsMenu, "녹화 파일 보기", "Recordings"},
    {UiText::kRecordingsPane, "화면 %1", "Pane %1"},
    {UiText::kRecordingsColumnStart, "시작", "Start"},
    {UiText::kRecordingsColumnLength, "길이", "Length"},
    {UiText::kRecordingsColumnKind, "종류", "Kind"},
    {UiText::kRecordingsAlarm, "알람", "Alarm"},
    {UiText::kRecordingsBeingWritten, "녹화 중", "Recording"},
    {UiText::kRecordingsPlay, "재생", "Play"},
    {UiText::kRecordingsPause, "일시 정지", "Pause"},
    {UiText::kRecordingsStep, "한 프레임", "Step"},
    {UiText::kRecordingsSpeed, "재생 속도", "Speed"},
    {UiText::kRecordingsNextFile, "다음 파일 이어서 재생", "Go on with the next file"},
    {UiText::kRecordingsSnapshot, "스냅샷", "Snapshot"},
    {UiText::kRecordingsRefresh, "새로 고침", "Refresh"},
    {UiText::kRecordingsSnapshotSaved, "%1: 저장했습니다.", "%1: saved."},
    {UiText::kRecordingsSnapshotFailed, "%1: 저장할 수 없습니다.", "%1: cannot be saved."},
    {UiText::kRecordingsCannotPlay, "%1: 재생할 수 없습니다. %2", "%1: cannot be played. %2"},
    {UiText::kRecordingsMissing, "파일이 없습니다.", "The file is not there."},
    {UiText::kRecordingsVanished, "재생 중에 파일이 삭제되었습니다.", "The file was removed while it played."},
    {UiText::kRecordingsDamaged, "파일이 손상되었거나 재생할 수 없는 형식입니다.", "The file is damaged or of another kind."},
    {UiText::kRecordingsNone, "녹화 파일이 없습니다: %1", "No recordings in this folder: %1"},
};

// kCount is the last enumerator, so its value is the number of keys. A missing or extra row fails
// the build here.
static_assert(sizeof kUiTexts / sizeof kUiTexts[0] == static_cast<int>(UiText::kCount), "a text for every key");

// Evaluated by the compiler: it walks the rows and compares each one's key with its index. If the
// rows for kYes and kNo were swapped, i = 2 would find key 3 and the check would fail.
constexpr bool InKeyOrder() {
  for (int i = 0; i < static_cast<int>(UiText::kCount); ++i) {
    if (static_cast<int>(kUiTexts[i].key) != i) return false;
  }
  return true;
}
static_assert(InKeyOrder(), "entries in the order of UiText");

}  // namespace

// Both overloads return pointers to string literals, so the text stays valid for the whole run and
// must not be freed.
const char* UiString(UiText key, Language language) {
  const int i = static_cast<int>(key);
  // A value outside the enum's range, such as kCount itself or an int cast to UiText, gets an
  // empty string instead of reading past the table.
  if (i < 0 || i >= static_cast<int>(UiText::kCount)) return "";
  // Every language other than kEnglish gets the Korean text.
  return language == Language::kEnglish ? kUiTexts[i].english : kUiTexts[i].korean;
}

// The language is read on each call, so a later SetLanguage changes what following calls return.
// Pointers that were fetched earlier keep the old language's text.
const char* UiString(UiText key) { return UiString(key, CurrentLanguage()); }
