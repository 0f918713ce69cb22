/*
 * Builds the VAR text of a setup request as key=value; pairs, keeps the first separator character
 * found in any text value, and measures the resulting body against kSetupBodyLimit.
 */
#include "link/SetupText.h"

#include <cstring>

char FindRefusedCharacter(std::string_view text) {
  for (const char c : text) {
    if (c == '=' || c == ';' || c == '#' || c == '\r' || c == '\n') return c;
  }
  return 0;
}

SetupPairs& SetupPairs::Add(const char* key, long long value) {
  text_ += key;
  text_ += '=';
  text_ += std::to_string(value);
  text_ += ';';
  return *this;
}

SetupPairs& SetupPairs::Add(const char* key, std::string_view value) {
  // Only the first refused character is kept: a later clean value never resets it, so once any
  // value fails, ok() stays false for the whole list.
  if (refused_ == 0) refused_ = FindRefusedCharacter(value);
  text_ += key;
  text_ += '=';
  text_ += value;
  text_ += ';';
  return *this;
}

std::size_t SetupBodyLength(std::string_view section, std::string_view method, std::string_view var) {
  std::size_t length = std::strlen("CMD#SETUP\nCLS#") + section.size() + std::strlen("\nMTD#") + method.size();
  if (!var.empty()) length += std::strlen("\nVAR#") + var.size();
  return length;
}

bool SetupPairs::Fits(std::string_view section, std::string_view method) const {
  return SetupBodyLength(section, method, text_) <= kSetupBodyLimit;
}
