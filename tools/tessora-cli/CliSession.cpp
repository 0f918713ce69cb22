/*
 * Provides the shared parts of the command-line tool: option parsing and checking, host and port
 * splitting, a one-line progress display on stderr, texts for refusal and send-failure codes, a
 * message queue that plays the part of a window, and a signed-in camera session. ParseArguments
 * fills an Arguments whose first error and positional words are then reported by CheckArguments or
 * ReadTarget. ReadTarget builds the Target that Session::SignIn connects with. Post and Send
 * append to QueueWindow's queue under its mutex and wake waiters; Wait takes messages off under
 * the same mutex, and both SignIn and ReadVideoFormat block in it for up to 5000 ms. A Session
 * starts the link engine when built and stops it when destroyed.
 */
#include "CliSession.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "link/CameraCommands.h"
#include "link/KeyValue.h"
#include "link/LinkEngine.h"
#include "link/LinkMessages.h"

namespace cli {

// A flag that was given maps to "1", so Get returns "1" for it; any name that was not given
// returns fallback.
std::string Arguments::Get(const std::string& name, const std::string& fallback) const {
  const auto it = options.find(name);
  return it == options.end() ? fallback : it->second;
}

std::vector<std::string> SignInOptionsAnd(const std::vector<std::string>& more) {
  std::vector<std::string> options = kSignInOptions;
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// Counts characters only at bytes that start one, so a multibyte character is never split.
std::string Shown(const std::string& text) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A UTF-8 character begins at every byte that does not continue one.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    // The post-increment makes this fire at the start of the first character past kShownChars, so
    // a text of exactly kShownChars characters is returned whole.
    if (characters++ == kShownChars) return text.substr(0, at) + "\u2026";
  }
  return text;
}

bool IsVerboseFlag(const std::string& word) { return word == "-v" || word == "--verbose"; }

void ShowDiagnostics(bool on) { SetLogToStderr(on); }

Arguments ParseArguments(int argc, char** argv, const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flags) {
  Arguments args;
  auto listed = [](const std::vector<std::string>& names, const std::string& word) {
    for (const auto& n : names) {
      if (n == word) return true;
    }
    return false;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    // A dash followed by a digit, as in "-5", stays positional so negative numbers can be values;
    // a lone "-" is positional too.
    const bool option = word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
    if (!option) {
      args.positional.push_back(word);
    } else if (IsVerboseFlag(word)) {
      ShowDiagnostics(true);
    } else if (listed(flags, word)) {
      args.options[word].assign(1, '1');  // not = "1": GCC 12 warns falsely (-Wrestrict) at -O3
    } else if (!listed(valueOptions, word)) {
      if (args.error.empty()) args.error = "unknown option " + Shown(word);
    } else if (i + 1 < argc) {
      args.options[word] = argv[++i];
    } else if (args.error.empty()) {
      args.error = "option " + Shown(word) + " needs a value";
    }
  }
  return args;
}

bool CheckArguments(const Arguments& args, std::size_t maxPositional) {
  if (!args.error.empty()) {
    std::fprintf(stderr, "error: %s\n", args.error.c_str());
    return false;
  }
  // positional[maxPositional] is the first word beyond the allowed count.
  if (args.positional.size() > maxPositional) {
    std::fprintf(stderr, "error: unexpected argument '%s'\n", Shown(args.positional[maxPositional]).c_str());
    return false;
  }
  return true;
}

bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The end check refuses trailing text such as "80x"; the range test also refuses -2147483648.
  if (*end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

bool SplitEndpoint(const std::string& text, std::string* host, int* port, std::string* error) {
  *host = text;
  *port = kDefaultPort;
  // Splits at the last colon: "cam:8080" gives host "cam" and port 8080, while "cam:" fails as a
  // bad port and ":80" fails as having no host.
  const auto colon = text.rfind(':');
  if (colon != std::string::npos) {
    *host = text.substr(0, colon);
    if (!ParseInt(text.substr(colon + 1), port) || *port < 1 || *port > 65535) {
      *error = "bad port in '" + Shown(text) + "'";
      return false;
    }
  }
  if (host->empty()) {
    *error = "no host in '" + Shown(text) + "'";
    return false;
  }
  return true;
}

// Shows progress only when forced or when stderr is a terminal.
ProgressLine::ProgressLine(bool forced) : enabled_(forced || isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Show(const char* format, ...) {
  if (!enabled_) return;
  char text[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  const std::size_t width = std::strlen(text);
  // Blanks over the rest of a longer earlier text.
  std::fprintf(stderr, "\r%s%*s", text, width < width_ ? static_cast<int>(width_ - width) : 0, "");
  std::fflush(stderr);
  width_ = width;
  shown_ = true;
}

// Ends the shown line so that later output starts on a fresh one; the destructor relies on this.
void ProgressLine::Finish() {
  if (!shown_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  shown_ = false;
  width_ = 0;
}

const char* RefusalText(int code) {
  switch (code) {
    case 501: return "the id is not registered";
    case 502: return "id and password do not match";
    case 503: return "no more users can sign in";
    case 504: return "no more administrators can sign in";
    case 505: return "this viewer is already signed in";
    case 506: return "unsupported camera version";
    case 401: return "disconnected for a firmware update";
    case 402: return "the settings are being changed; reconnect after 30 seconds";
    case 403: return "the camera was restarted; reconnect after 30 seconds";
    case 404: return "disconnected to keep a minimum quality";
    default: return "refused";
  }
}

const char* SendFailureText(int result) {
  return result == kSendNotConnected ? "the camera closed the connection" : "the request could not be sent";
}

void QueueWindow::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  std::lock_guard<std::mutex> hold(lock_);
  queue_.push_back(Message{message, wParam, lParam, {}, {}});
  changed_.notify_all();
}

// Send copies what lParam points to, because that memory lasts only for the call; Post keeps only
// the integers.
std::intptr_t QueueWindow::Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  Message m{message, wParam, lParam, {}, {}};
  // For WM_LOGIN_ACCEPTED, lParam points to a LoginInfo that is copied by value; any other nonzero
  // lParam is read as a C string.
  if (message == WM_LOGIN_ACCEPTED) {
    m.info = *reinterpret_cast<const LoginInfo*>(lParam);
  } else if (lParam != 0) {
    m.text = reinterpret_cast<const char*>(lParam);  // valid only during the send
  }
  std::lock_guard<std::mutex> hold(lock_);
  queue_.push_back(std::move(m));
  changed_.notify_all();
  return 0;
}

// Messages that are not wanted are dropped while the queue is scanned. The deadline is fixed once,
// so wakeups do not extend the wait.
bool QueueWindow::Wait(const std::vector<unsigned>& wanted, int timeoutMs, Message* out) {
  std::unique_lock<std::mutex> hold(lock_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (!queue_.empty()) {
      Message m = std::move(queue_.front());
      queue_.pop_front();
      for (unsigned w : wanted) {
        if (m.message == w) {
          *out = std::move(m);
          return true;
        }
      }
    }
    // A timeout with something queued loops back to scan it once more; a spurious wakeup just
    // rescans.
    if (changed_.wait_until(hold, deadline) == std::cv_status::timeout && queue_.empty()) return false;
  }
}

Session::Session() { StartLinkEngine(); }

Session::~Session() {
  // A close request is sent only after a successful sign-in, but the link slot is always closed.
  if (signedIn_) SendCloseRequest(kSlot);
  CloseLink(kSlot);
  GetSetupReplyTargets(kSlot).Clear();
  StopLinkEngine();
}

int Session::SignIn(const Target& given) {
  Target target = given;
  // Asked only now, once the arguments are known to be good.
  if (target.askPassword &&
      !PromptPassword("Password for " + Shown(target.id) + " at " + Shown(target.host) + ":" +
                          std::to_string(target.port) + ": ",
                      &target.password)) {
    return kBadArguments;
  }
  // Sixteen bytes hold an IPv4 dotted quad and its terminator.
  char dotted[16];
  if (ResolveHost(target.host.c_str(), dotted) != 0) {
    std::fprintf(stderr, "error: cannot resolve host '%s'\n", Shown(target.host).c_str());
    return kFailed;
  }
  address_ = dotted;
  const std::string& address = address_;
  const int port = target.port;
  // Any earlier link in the slot is closed before the slot is prepared again.
  CloseLink(kSlot);
  PrepareLink(kSlot, &window_, address.c_str(), port);
  if (OpenControl(kSlot, target.id.c_str(), target.password.c_str(), 0) != 1) {
    std::fprintf(stderr, "error: cannot connect to %s:%d\n", address.c_str(), port);
    return kFailed;
  }
  // Listing WM_CONTROL_CLOSED lets a dropped connection end the wait early instead of after 5 s.
  if (!window_.Wait({WM_LOGIN_ACCEPTED, WM_LOGIN_REFUSED, WM_CONTROL_CLOSED}, 5000, &login_)) {
    std::fprintf(stderr, "error: no sign-in reply from %s:%d\n", address.c_str(), port);
    return kFailed;
  }
  if (login_.message == WM_CONTROL_CLOSED) {
    std::fprintf(stderr, "error: the camera closed the connection\n");
    return kFailed;
  }
  if (login_.message == WM_LOGIN_REFUSED) {
    // The refusal code travels in lParam; for example, 502 prints "id and password do not match".
    std::fprintf(stderr, "sign-in refused: %d (%s)\n", static_cast<int>(login_.lParam),
                 RefusalText(static_cast<int>(login_.lParam)));
    return kFailed;
  }
  signedIn_ = true;
  return kOk;
}

bool ReadTarget(const Arguments& args, std::size_t hostIndex, Target* target) {
  if (!args.error.empty()) {
    std::fprintf(stderr, "error: %s\n", args.error.c_str());
    return false;
  }
  // The host word must exist at hostIndex; the words before it are the command's own.
  if (args.positional.size() <= hostIndex) {
    std::fprintf(stderr, "error: HOST[:PORT] is missing\n");
    return false;
  }
  if (!args.Has("-u")) {
    std::fprintf(stderr, "error: -u ID is missing\n");
    return false;
  }
  std::string error;
  if (!SplitEndpoint(args.positional[hostIndex], &target->host, &target->port, &error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return false;
  }
  target->id = args.Get("-u");
  // An empty password is given as -p "" (or an empty file or answer), never
  // assumed.
  return ReadPassword(args, &target->password, &target->askPassword);
}

bool ReadVideoFormat(Session& session, VideoFormat* format) {
  constexpr int kReplyWaitMs = 5000;
  Message reply;
  // The checks short-circuit: the message kind is read only when Wait succeeded, and a refusal or
  // a closed connection counts as no answer.
  if (SendSetupRequest(Session::kSlot, "VIDEO", "GET", nullptr) != 1 ||
      !session.window().Wait({WM_SETUP_VIDEO_GET, WM_SETUP_REFUSED, WM_CONTROL_CLOSED}, kReplyWaitMs, &reply) ||
      reply.message != WM_SETUP_VIDEO_GET) {
    std::fprintf(stderr, "error: the camera did not answer the VIDEO request\n");
    return false;
  }
  if (!ParseVideoFormat(reply.text.data(), format)) {
    std::fprintf(stderr, "error: the camera's VIDEO settings give no usable picture size\n");
    return false;
  }
  return true;
}

}  // namespace cli
