/*
 * Maps update codes to the page's reactions through two constant tables searched linearly:
 * progress codes give a Step, failure codes a FailureBox. A code missing from a table gives the
 * default value, kNothing or message 0, which shows nothing. Answer and CancelsFromNotice are both
 * derived from the progress table, so editing a row there changes them too.
 */
#include "setup/UpdateFlow.h"

#include "controls/MInfoBox.h"

namespace {

struct ProgressRow {
  int code;
  UpdateFlow::Step step;
};

using Kind = UpdateFlow::Step::Kind;

// Only 405 and 407 have cancel set, so only their notices cancel the update. A question row's
// yesMethod is what Answer returns for yes.
constexpr ProgressRow kProgress[] = {
    {405, {Kind::kProgress, 20121, true, nullptr}},
    {406, {Kind::kQuestion, 20122, false, "UPDATE_DOWNLOAD"}},
    {407, {Kind::kProgress, 20123, true, nullptr}},
    {408, {Kind::kQuestion, 20124, false, "UPDATE_EXECUTE"}},
    {409, {Kind::kProgress, 20125, false, nullptr}},
    {410, {Kind::kQuestion, 20126, false, "UPDATE_RESTART"}},
    {411, {Kind::kRestartNotice, 20127, false, nullptr}},
};

struct FailureRow {
  int code;
  UpdateFlow::FailureBox box;
};

constexpr UpdateFlow::FailureBox ErrorBox(int id) { return {id, kTitleError, kIconError}; }
constexpr UpdateFlow::FailureBox NoticeBox(int id) { return {id, kTitleNotice, kIconNotice}; }

// 515, 516 and 517 share one message. Rows built with ErrorBox or NoticeBox pair the title and
// icon of the same kind.
constexpr FailureRow kFailures[] = {
    {511, ErrorBox(20128)},
    {512, ErrorBox(20129)},
    {513, ErrorBox(20130)},
    {514, NoticeBox(20131)},
    {515, ErrorBox(20132)},
    {516, ErrorBox(20132)},
    {517, ErrorBox(20132)},
    {518, ErrorBox(20133)},
    // The camera gave up waiting for an answer: told as a notice, marked
    // with the error icon.
    {519, {20134, kTitleNotice, kIconError}},
    {520, NoticeBox(20135)},
};

}  // namespace

UpdateFlow::Step UpdateFlow::OnProgress(int code) {
  for (const ProgressRow& row : kProgress) {
    if (row.code == code) return row.step;
  }
  return {};
}

UpdateFlow::FailureBox UpdateFlow::OnFailure(int code) {
  for (const FailureRow& row : kFailures) {
    if (row.code == code) return row.box;
  }
  return {};
}

const char* UpdateFlow::Answer(int code, bool yes) {
  const Step step = OnProgress(code);
  if (step.kind != Step::Kind::kQuestion) return nullptr;
  return yes ? step.yesMethod : kCancelMethod;
}

bool UpdateFlow::CancelsFromNotice(int code) {
  const Step step = OnProgress(code);
  return step.kind == Step::Kind::kProgress && step.cancel;
}
