#include "Global.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tovrel {
namespace {

std::string Trim(const std::string& s) {
  auto begin =
      std::find_if_not(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
  auto end =
      std::find_if_not(s.rbegin(), s.rend(), [](unsigned char c) { return std::isspace(c); });
  return begin < end.base() ? std::string(begin, end.base()) : std::string();
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// An INI integer: decimal with an optional sign, or hexadecimal with "$" or "0x".
std::optional<int32_t> ParseIniInteger(const std::string& text) {
  std::string s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.erase(0, 1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.erase(0, 2);
  }
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Reads the integer keys of one section; keys and section names are case-insensitive.
std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& path,
                                                             const std::string& section) {
  std::vector<std::pair<std::string, std::string>> keys;
  std::ifstream in(path);
  if (!in) return keys;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      inSection = Lower(Trim(t.substr(1, t.size() - 2))) == Lower(section);
      continue;
    }
    auto eq = t.find('=');
    if (!inSection || eq == std::string::npos) continue;
    keys.emplace_back(Lower(Trim(t.substr(0, eq))), Trim(t.substr(eq + 1)));
  }
  return keys;
}

std::optional<int32_t> ReadInteger(const std::vector<std::pair<std::string, std::string>>& keys,
                                   const std::string& key) {
  for (const auto& [k, v] : keys)
    if (k == Lower(key)) return ParseIniInteger(v);
  return std::nullopt;
}

// A power of two formed as the value's shift modulo 32 must stay within the
// largest buffer whose byte size fits a positive signed 32-bit number.
constexpr int MaxExponent = 25;
static_assert((int64_t{1} << MaxExponent) <= MaxBufferRecords &&
              (int64_t{1} << (MaxExponent + 1)) > MaxBufferRecords);

// A settings file that exists but cannot be read gives the defaults like a
// missing one, but the user is told why.
std::optional<std::string> SettingsReadError(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  if (status.type() != std::filesystem::file_type::regular)
    return "Settings file " + path + ": not a regular file; the default buffer sizes are used.";
  std::FILE* file = std::fopen(path.c_str(), "r");
  int error = file ? 0 : errno;
  if (file) {
    std::fgetc(file);
    if (std::ferror(file)) error = errno ? errno : EIO;
    std::fclose(file);
  }
  if (error == 0) return std::nullopt;
  return "Settings file " + path + ": cannot read: " + std::strerror(error) +
         "; the default buffer sizes are used.";
}

}  // namespace

LoadedSettings LoadBufferSettings(const std::string& iniPath) {
  LoadedSettings out;
  if (auto problem = SettingsReadError(iniPath)) out.messages.push_back(*problem);
  const auto keys = ReadSection(iniPath, "Limits");
  auto reject = [&](const char* key, int32_t value, const std::string& range,
                    const std::string& fallback) {
    out.messages.push_back("Settings file " + iniPath + ": [Limits] " + key + " = " +
                           std::to_string(value) + " is out of range (" + range +
                           "); the default " + fallback + " is used.");
  };

  int32_t diskExp = ReadInteger(keys, "DiskBufferExponent").value_or(9);
  if ((diskExp & 31) > MaxExponent) {
    reject("DiskBufferExponent", diskExp, "0.." + std::to_string(MaxExponent), "9");
    diskExp = 9;
  }
  out.settings.DiskBuffer = int32_t{1} << (diskExp & 31);

  int32_t memory = ReadInteger(keys, "MemoryBuffer").value_or(0);
  if (memory < 0 || memory > MaxBufferRecords) {
    reject("MemoryBuffer", memory, "0.." + std::to_string(MaxBufferRecords), "0");
    memory = 0;
  }
  if (memory == 0) {
    int32_t memExp = ReadInteger(keys, "MemoryBufferExponent").value_or(0);
    if ((memExp & 31) > MaxExponent) {
      reject("MemoryBufferExponent", memExp, "0.." + std::to_string(MaxExponent), "0");
      memExp = 0;
    }
    if (memExp != 0) memory = int32_t{1} << (memExp & 31);
  }
  out.settings.MemoryBuffer = memory;
  return out;
}

}  // namespace tovrel
