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

// An INI integer: decimal with an optional sign, or hexadecimal with "$" or
// "0x". Numbers too large for 64 bits come back as the largest one of their
// sign, so that a range check rejects them.
std::optional<int64_t> ParseIniInteger(const std::string& text) {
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
  if (s.empty() || s[0] == '-') return std::nullopt;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ptr != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range)
    value = INT64_MAX;
  else if (ec != std::errc())
    return std::nullopt;
  return negative ? -value : value;
}

// Reads the keys of one section; keys and section names are case-insensitive.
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

// A value as written, quoted, cut short and with unprintable bytes escaped.
std::string Quoted(const std::string& value) {
  constexpr size_t MaxShown = 32;
  std::string out = "\"";
  for (size_t i = 0; i < value.size() && i < MaxShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += char(c);
    } else {
      out += "\\x";
      out += HexDigits[c >> 4];
      out += HexDigits[c & 15];
    }
  }
  if (value.size() > MaxShown) out += "...";
  return out + "\"";
}

// One integer key of section "Limits": its range and what is used without it.
struct IntegerKey {
  const char* name;
  int64_t min, max;
  int64_t fallback;
  const char* fallbackText;
};

// Largest exponent whose power of two is still a buffer whose byte size fits a
// positive signed 32-bit number.
constexpr int MaxExponent = 25;
static_assert((int64_t{1} << MaxExponent) <= MaxBufferRecords &&
              (int64_t{1} << (MaxExponent + 1)) > MaxBufferRecords);

constexpr IntegerKey DiskBufferExponentKey{"DiskBufferExponent", 0, MaxExponent, 9, "9"};
constexpr IntegerKey MemoryBufferKey{"MemoryBuffer", 0, MaxBufferRecords, 0, "0"};
constexpr IntegerKey MemoryBufferExponentKey{"MemoryBufferExponent", 0, MaxExponent, 0, "0"};
constexpr IntegerKey DiskReserveKey{"DiskReserve", 0, MaxDiskReserveMiB, -1,
                                    "(1024 MiB or a tenth of the file system, whichever is less)"};
constexpr IntegerKey MaxParentsKey{"MaxParents", 1, MaxMaxParents, DefaultMaxParents, "100000000"};
constexpr IntegerKey CellsKey{"Cells", 1, SpiralLength, SpiralLength, "196"};

// The value of `key`, or its fallback when it is missing or unusable. Every
// value not used as written, and a key given more than once, adds a message.
int64_t ReadInteger(const std::vector<std::pair<std::string, std::string>>& keys,
                    const IntegerKey& key, const std::string& prefix,
                    std::vector<std::string>& messages) {
  std::vector<std::string> values;
  for (const auto& [k, v] : keys)
    if (k == Lower(key.name)) values.push_back(v);
  if (values.empty()) return key.fallback;

  const std::string name = prefix + key.name + " = " + Quoted(values[0]);
  const std::string range = std::to_string(key.min) + ".." + std::to_string(key.max);
  const std::optional<int64_t> value = ParseIniInteger(values[0]);
  const bool usable = value && *value >= key.min && *value <= key.max;
  const std::string fallback = std::string("the default ") + key.fallbackText;
  if (!value)
    messages.push_back(name + " is not a whole number (" + range + "); " + fallback + " is used.");
  else if (!usable)
    messages.push_back(name + " is out of range (" + range + "); " + fallback + " is used.");
  if (values.size() > 1)
    messages.push_back(
        prefix + key.name + " is given " + std::to_string(values.size()) +
        " times; only the first is read, so " +
        (usable ? key.name + std::string(" = ") + std::to_string(*value) : fallback) + " is used.");
  return usable ? *value : key.fallback;
}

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
  const std::string prefix = "Settings file " + iniPath + ": [Limits] ";
  auto read = [&](const IntegerKey& key) { return ReadInteger(keys, key, prefix, out.messages); };

  out.settings.DiskBuffer = int32_t{1} << read(DiskBufferExponentKey);
  int64_t memory = read(MemoryBufferKey);
  const int64_t memoryExponent = read(MemoryBufferExponentKey);
  if (memory == 0 && memoryExponent != 0) memory = int64_t{1} << memoryExponent;
  out.settings.MemoryBuffer = int32_t(memory);
  out.settings.DiskReserveMiB = read(DiskReserveKey);
  out.limits.MaxParents = read(MaxParentsKey);
  out.limits.Cells = int32_t(read(CellsKey));
  return out;
}

}  // namespace tovrel
