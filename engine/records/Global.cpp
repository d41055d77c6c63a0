#include "records/Global.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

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

// The section whose keys the programs read, and those keys.
constexpr const char* LimitsSection = "Limits";
constexpr std::array<const char*, 6> LimitsKeys = {"DiskBufferExponent",   "MemoryBuffer",
                                                   "MemoryBufferExponent", "DiskReserve",
                                                   "MaxParents",           "Cells"};

using KeyValues = std::vector<std::pair<std::string, std::string>>;

bool IsLimitsKey(const std::string& lowerKey) {
  return std::any_of(LimitsKeys.begin(), LimitsKeys.end(),
                     [&](const char* k) { return Lower(k) == lowerKey; });
}

std::string KnownKeys() {
  std::string list;
  for (const char* k : LimitsKeys) list += (list.empty() ? "" : ", ") + std::string(k);
  return list;
}

// The keys of section "Limits" (keys and section names are case-insensitive),
// lower-cased, with their values. Every other line that is not blank or a
// comment adds a message naming its line and what it holds.
KeyValues ReadLimits(const std::string& text, const std::string& prefix,
                     std::vector<std::string>& messages) {
  KeyValues keys;
  std::optional<std::string> section;  // as written; none before the first section
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    const std::string where = prefix + "line " + std::to_string(number) + ": ";
    if (t.front() == '[' && t.back() == ']') {
      section = Trim(t.substr(1, t.size() - 2));
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
      messages.push_back(where + QuotedText(t) +
                         " is not a [section], a key = value or a ; comment; it is ignored.");
      continue;
    }
    const std::string key = Trim(t.substr(0, eq));
    if (!section)
      messages.push_back(
          where + "key " + QuotedText(key) +
          " stands before any section; it is ignored (its place is under [Limits]).");
    else if (Lower(*section) != Lower(LimitsSection))
      messages.push_back(where + "key " + QuotedText(key) + " is in section " +
                         QuotedText("[" + *section + "]") +
                         ", which is not read (only [Limits] is); it is ignored.");
    else if (!IsLimitsKey(Lower(key)))
      messages.push_back(where + "[Limits] key " + QuotedText(key) +
                         " is not known (known: " + KnownKeys() + "); it is ignored.");
    else
      keys.emplace_back(Lower(key), Trim(t.substr(eq + 1)));
  }
  return keys;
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
int64_t ReadInteger(const KeyValues& keys, const IntegerKey& key, const std::string& prefix,
                    std::vector<std::string>& messages) {
  std::vector<std::string> values;
  for (const auto& [k, v] : keys)
    if (k == Lower(key.name)) values.push_back(v);
  if (values.empty()) return key.fallback;

  const std::string name = prefix + key.name + " = " + QuotedText(values[0]);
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

// The settings file's text. Anything but a regular file is refused before it
// is opened, and once more on the opened file, so a FIFO or device put in the
// file's place can never block the program; every refusal adds a message.
std::optional<std::string> ReadSettingsText(const std::string& path, LoadedSettings& out) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  auto refuse = [&](SettingsFileState state, const std::string& why) {
    out.file = state;
    out.fileProblem = why;
    out.messages.push_back("Settings file " + path + ": " + why +
                           "; the default buffer sizes are used.");
    return std::nullopt;
  };
  if (ec) return refuse(SettingsFileState::Unreadable, "cannot read: " + ec.message());
  if (status.type() != std::filesystem::file_type::regular)
    return refuse(SettingsFileState::NotAFile, "not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return refuse(SettingsFileState::Unreadable,
                  std::string("cannot read: ") + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return refuse(SettingsFileState::NotAFile, "not a regular file");
  }
  if (uintmax_t(info.st_size) > MaxSettingsFileBytes) {
    ::close(fd);
    return refuse(SettingsFileState::Unreadable,
                  std::to_string(info.st_size) + " bytes, more than the " +
                      std::to_string(MaxSettingsFileBytes) + " a settings file may have");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return refuse(SettingsFileState::Unreadable,
                    std::string("cannot read: ") + std::strerror(error));
    }
    if (n == 0 || text.size() + size_t(n) > MaxSettingsFileBytes) break;
    text.append(buffer, size_t(n));
  }
  ::close(fd);
  out.file = SettingsFileState::Read;
  return text;
}

}  // namespace

std::string QuotedText(std::string_view text) {
  std::string piece;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    std::string escaped;
    if (c == '"' || c == '\\')
      escaped = {'\\', char(c)};
    else if (c >= 0x20 && c < 0x7F)
      escaped = std::string(1, char(c));
    else
      escaped = {'\\', 'x', HexDigits[c >> 4], HexDigits[c & 15]};
    if (piece.size() + escaped.size() > QuotedLimit) {
      piece += "...";
      break;
    }
    piece += escaped;
  }
  return "\"" + piece + "\"";
}

LoadedSettings LoadBufferSettings(const std::string& iniPath) {
  LoadedSettings out;
  const std::optional<std::string> text = ReadSettingsText(iniPath, out);
  const std::string prefix = "Settings file " + iniPath + ": ";
  const KeyValues keys = text ? ReadLimits(*text, prefix, out.messages) : KeyValues{};
  auto read = [&](const IntegerKey& key) {
    return ReadInteger(keys, key, prefix + "[Limits] ", out.messages);
  };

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
