// The text of a setup request: the NAME=VALUE; pairs of its VAR line, and the
// check that keeps typed text from breaking the message format.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest body a setup request may have: the whole message (header lines
// with the two link ids of up to 31 characters each, the body, the closing
// empty line) must fit in 1427 characters.
inline constexpr std::size_t kSetupBodyLimit = 1427 - 90;

// The first character of |text| that the message format uses as a separator
// ('=', ';', '#', CR or LF) and so cannot be sent inside a value; 0 when there
// is none. Every text typed by the user goes through this before it is sent.
char FindRefusedCharacter(std::string_view text);

// The pairs of a SET, in the order added: key, "=", value, ";" each. Numbers
// are written in decimal. A text holding a separator, or pairs too long for
// one request, make the whole list unusable (ok() false): nothing is sent.
class SetupPairs {
 public:
  SetupPairs& Add(const char* key, long long value);
  SetupPairs& Add(const char* key, std::string_view text);
  const std::string& text() const { return text_; }
  // The first refused character met in a text value (0 when none).
  char refused() const { return refused_; }
  // Whether the body CMD#SETUP / CLS#section / MTD#method / VAR#pairs fits
  // in kSetupBodyLimit.
  bool Fits(std::string_view section, std::string_view method) const;
  bool ok() const { return refused_ == 0; }

 private:
  std::string text_;
  char refused_ = 0;
};

// The length of the body CMD#SETUP\nCLS#section\nMTD#method[\nVAR#var].
std::size_t SetupBodyLength(std::string_view section, std::string_view method, std::string_view var);
