#include "common/PatternFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace tovrel {
namespace {

using std::string_view;

constexpr string_view ByteOrderMark = "\xEF\xBB\xBF";
// At most this many bytes of the input are quoted in a message.
constexpr size_t MaxQuoted = 32;
// Numbers in an RLE header are read up to this value; larger ones are refused
// as unreadable, smaller ones that are still too large as a too large box.
constexpr int64_t MaxHeaderNumber = 1'000'000'000'000'000;

// The lines of a text one at a time with their numbers; a line ends at LF,
// CR LF or a lone CR.
class LineCursor {
 public:
  explicit LineCursor(string_view text) : text_(text) {}
  bool Next(string_view& line) {
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find_first_of("\r\n", pos_);
    if (end == string_view::npos) {
      line = text_.substr(pos_);
      pos_ = text_.size();
    } else {
      line = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }
    ++number_;
    return true;
  }
  // The number of the line last returned, from 1.
  size_t Number() const { return number_; }

 private:
  string_view text_;
  size_t pos_ = 0;
  size_t number_ = 0;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

string_view TrimRight(string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

string_view Trim(string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimRight(s);
}

bool StartsWithNoCase(string_view s, string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Upper(s[i]) != Upper(prefix[i])) return false;
  return true;
}

// A short piece of the input in quotes, with every byte that is not printable
// ASCII (and the quote and backslash) escaped, cut after MaxQuoted bytes.
std::string Quote(string_view s) {
  std::string q = "'";
  for (size_t i = 0; i < s.size() && i < MaxQuoted; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\'' || c == '\\') {
      q += '\\';
      q += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      q += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
      q += hex;
    }
  }
  q += '\'';
  if (s.size() > MaxQuoted) q += "...";
  return q;
}

[[noreturn]] void Fail(const std::string& name, const std::string& problem) {
  throw PatternError(name + ": " + problem);
}

[[noreturn]] void FailAt(const std::string& name, size_t line, const std::string& problem) {
  Fail(name, "line " + std::to_string(line) + ": " + problem);
}

// A decimal number taken from the front of a text.
struct Number {
  bool found = false;    // there were digits
  bool inRange = false;  // and their value is at most the limit asked for
  int64_t value = 0;
};

// Takes an optionally signed (when `sign`) decimal from the front of `s`. The
// value never exceeds `limit`, so nothing overflows however long the digits.
Number TakeNumber(string_view& s, int64_t limit, bool sign) {
  Number n;
  size_t i = 0;
  bool negative = false;
  if (sign && i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const size_t digits = i;
  n.inRange = true;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (n.value > (limit - (s[i] - '0')) / 10) n.inRange = false;
    if (n.inRange) n.value = n.value * 10 + (s[i] - '0');
  }
  n.found = i > digits;
  if (negative) n.value = -n.value;
  s.remove_prefix(i);
  return n;
}

// The digits of a rule part, sorted and each once, or "?" if it holds anything
// but digits.
std::string DigitSet(string_view part) {
  std::string digits(part);
  if (!std::all_of(digits.begin(), digits.end(), IsDigit)) return "?";
  std::sort(digits.begin(), digits.end());
  digits.erase(std::unique(digits.begin(), digits.end()), digits.end());
  return digits;
}

// Whether a rule names Conway's Life in any common spelling: B3/S23, B3S23,
// S23/B3, or survival/birth digits as in 23/3; case and blanks do not matter.
bool IsConwayRule(string_view rule) {
  std::string r;
  for (char c : rule)
    if (!IsBlank(c)) r += Upper(c);
  std::string birth, survival;
  if (!r.empty() && (r[0] == 'B' || r[0] == 'S')) {
    const size_t other = r.find(r[0] == 'B' ? 'S' : 'B');
    if (other == std::string::npos) return false;
    std::string first = r.substr(1, other - 1);
    if (!first.empty() && first.back() == '/') first.pop_back();
    (r[0] == 'B' ? birth : survival) = first;
    (r[0] == 'B' ? survival : birth) = r.substr(other + 1);
  } else {
    const size_t slash = r.find('/');
    if (slash == std::string::npos) return false;
    survival = r.substr(0, slash);
    birth = r.substr(slash + 1);
  }
  return DigitSet(birth) == "3" && DigitSet(survival) == "23";
}

// The rule of orphan cores, in any case.
bool IsHistoryRule(string_view rule) {
  rule = Trim(rule);
  constexpr string_view History = "LifeHistory";
  return rule.size() == History.size() && StartsWithNoCase(rule, History);
}

// Refuses every rule but Conway's Life: counts under another rule would be wrong.
void CheckRule(string_view rule, const std::string& name, size_t line) {
  rule = Trim(rule);
  if (rule.empty()) FailAt(name, line, "the rule is empty; only B3/S23 (Conway's Life) is read");
  const size_t suffix = rule.find(':');
  if (suffix != string_view::npos && IsConwayRule(rule.substr(0, suffix)))
    FailAt(name, line,
           "rule " + Quote(rule) + " is Life on a bounded grid; only the unbounded plane is read");
  if (!IsConwayRule(rule))
    FailAt(name, line,
           "rule " + Quote(rule) + " is not B3/S23 (Conway's Life), the only rule read");
}

// An all-dead box of the given size, refused when it is larger than the reader
// takes.
Pattern EmptyBox(int64_t width, int64_t height, const std::string& name) {
  if (width > MaxPatternSide || height > MaxPatternSide || width * height > MaxPatternCells)
    Fail(name, "the pattern's " + std::to_string(width) + " x " + std::to_string(height) +
                   " box is too large (at most " + std::to_string(MaxPatternSide) +
                   " cells a side and " + std::to_string(MaxPatternCells) + " cells)");
  Pattern p;
  p.width = int(width);
  p.height = int(height);
  p.live.assign(size_t(width * height), false);
  return p;
}

// --------------------------------------------------------------- row formats
// The bytes of plain-text rows: '.' dead, the others live.
constexpr string_view PlainTextCells = ".Oo*";

// Plain text, Life 1.05 and Life 1.06 are read in two passes over the text, one
// for the box and one for the cells, so no more than the box itself is kept.
// Each walker validates every line and calls row(x, y, cells) for every row of
// cells it finds at its position, where '.' is dead and any other byte live.

// The smallest box around every non-empty row seen.
struct Extent {
  int64_t left = std::numeric_limits<int64_t>::max(), top = left;
  int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;  // exclusive
  bool Empty() const { return right < left; }
  void Add(int64_t x, int64_t y, size_t length) {
    if (length == 0) return;
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + int64_t(length));
    bottom = std::max(bottom, y + 1);
  }
};

template <class Walk>
Pattern FromRows(Walk walk, const std::string& name) {
  Extent box;
  walk([&](int64_t x, int64_t y, string_view cells) { box.Add(x, y, cells.size()); });
  if (box.Empty()) Fail(name, "the pattern has no cells");
  Pattern p = EmptyBox(box.right - box.left, box.bottom - box.top, name);
  walk([&](int64_t x, int64_t y, string_view cells) {
    const size_t start = size_t(y - box.top) * p.width + size_t(x - box.left);
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i] != '.') p.live[start + i] = true;
  });
  return p;
}

void CheckCells(string_view cells, string_view allowed, const char* format, const std::string& name,
                size_t line) {
  const size_t bad = cells.find_first_not_of(allowed);
  if (bad != string_view::npos)
    FailAt(name, line,
           "unexpected character " + Quote(cells.substr(bad, 1)) + " in a " + format + " pattern");
}

// Plain text: '!' starts a comment line, 'O', 'o' or '*' is live and '.' dead.
// Blank lines before the first row are not rows; blank lines after it are dead
// rows.
template <class Row>
void WalkPlainText(string_view text, const std::string& name, Row&& row) {
  LineCursor lines(text);
  string_view line;
  int64_t y = 0;
  while (lines.Next(line)) {
    if (!line.empty() && line[0] == '!') continue;
    line = TrimRight(line);
    if (y == 0 && line.empty()) continue;
    CheckCells(line, PlainTextCells, "plain-text", name, lines.Number());
    row(0, y++, line);
  }
}

// Reads "#P x y" (a bare "#P" is the origin) into x and y.
void ReadPosition(string_view line, size_t number, const std::string& name, int64_t& x,
                  int64_t& y) {
  string_view rest = Trim(line.substr(2));
  x = y = 0;
  if (rest.empty()) return;
  const Number a = TakeNumber(rest, MaxPatternCoordinate, true);
  const bool separated = !rest.empty() && IsBlank(rest[0]);
  rest = Trim(rest);
  const Number b = TakeNumber(rest, MaxPatternCoordinate, true);
  if (!a.found || !separated || !b.found || !rest.empty())
    FailAt(name, number, "malformed #P line " + Quote(line));
  if (!a.inRange || !b.inRange)
    FailAt(name, number,
           "position " + Quote(Trim(line.substr(2))) + " is out of range (at most " +
               std::to_string(MaxPatternCoordinate) + " either way)");
  x = a.value;
  y = b.value;
}

// The '#' lines that Life 1.05 and 1.06 share: #R and #r name the rule, #N
// means normal Life; the rest (#D, #C, ...) are comments.
void CheckLifeComment(string_view line, size_t number, const std::string& name) {
  if (line.starts_with("#R") || line.starts_with("#r")) CheckRule(line.substr(2), name, number);
}

// Life 1.05: "#P x y" places the rows that follow; '*' is live, and so are 'o'
// and 'O' as the converter writes them. Without a header line (as the
// converter writes) the file is read the same way.
template <class Row>
void WalkLife105(string_view text, bool header, const std::string& name, Row&& row) {
  LineCursor lines(text);
  string_view line;
  while (header && lines.Next(line))
    if (!Trim(line).empty()) break;
  int64_t x = 0, y = 0;
  while (lines.Next(line)) {
    line = TrimRight(line);
    if (line.starts_with("#P")) {
      ReadPosition(line, lines.Number(), name, x, y);
    } else if (line.starts_with("#")) {
      CheckLifeComment(line, lines.Number(), name);
    } else {
      CheckCells(line, ".*oO", "Life 1.05", name, lines.Number());
      row(x, y++, line);
    }
  }
}

// Life 1.06: one live cell "x y" per line.
template <class Row>
void WalkLife106(string_view text, const std::string& name, Row&& row) {
  LineCursor lines(text);
  string_view line;
  while (lines.Next(line))
    if (!Trim(line).empty()) break;
  while (lines.Next(line)) {
    string_view rest = Trim(line);
    if (rest.empty()) continue;
    if (rest[0] == '#') {
      CheckLifeComment(rest, lines.Number(), name);
      continue;
    }
    const Number x = TakeNumber(rest, MaxPatternCoordinate, true);
    const bool separated = !rest.empty() && IsBlank(rest[0]);
    rest = Trim(rest);
    const Number y = TakeNumber(rest, MaxPatternCoordinate, true);
    if (!x.found || !separated || !y.found || !rest.empty())
      FailAt(name, lines.Number(), "expected a cell 'x y', not " + Quote(Trim(line)));
    if (!x.inRange || !y.inRange)
      FailAt(name, lines.Number(),
             "cell " + Quote(Trim(line)) + " is out of range (at most " +
                 std::to_string(MaxPatternCoordinate) + " either way)");
    row(x.value, y.value, "*");
  }
}

// ----------------------------------------------------------------------- RLE

struct RleBox {
  int64_t width = -1, height = -1;
  bool history = false;  // rule LifeHistory: a core's cells
};

// "x = W, y = H" with an optional ", rule = R"; blanks are optional.
RleBox ReadRleHeader(string_view line, size_t number, const std::string& name) {
  RleBox box;
  const string_view header = Trim(line);
  auto malformed = [&] { FailAt(name, number, "malformed RLE header " + Quote(header)); };
  for (string_view rest = header;;) {
    const size_t comma = rest.find(',');
    const string_view item = rest.substr(0, comma);
    const size_t eq = item.find('=');
    if (eq == string_view::npos) malformed();
    std::string key(Trim(item.substr(0, eq)));
    for (char& c : key) c = Upper(c);
    string_view value = Trim(item.substr(eq + 1));
    if (key == "X" || key == "Y") {
      const Number n = TakeNumber(value, MaxHeaderNumber, false);
      if (!n.found || !value.empty()) malformed();
      if (!n.inRange)
        FailAt(name, number, "the box in the RLE header " + Quote(header) + " is too large");
      (key == "X" ? box.width : box.height) = n.value;
    } else if (key == "RULE") {
      box.history = IsHistoryRule(value);
      if (!box.history) CheckRule(value, name, number);
    } else {
      FailAt(name, number, "unknown field " + Quote(key) + " in the RLE header");
    }
    if (comma == string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (box.width < 0 || box.height < 0) malformed();
  return box;
}

// The cell a tag of the RLE data stands for: in Conway's Life 'b' dead and
// 'o' live; in a LifeHistory core '.' (or 'b') free, 'A' (or 'o') required ON
// and 'B' required OFF. Nothing for any other tag.
enum class RleCell { Dead, Live, Free };
std::optional<RleCell> CellOfTag(char tag, bool history) {
  if (tag == 'o' || (history && tag == 'A')) return RleCell::Live;
  if (history && tag == 'B') return RleCell::Dead;
  if (tag == 'b') return history ? RleCell::Free : RleCell::Dead;
  if (history && tag == '.') return RleCell::Free;
  return std::nullopt;
}

[[noreturn]] void FailTag(const std::string& name, size_t line, char tag, bool history) {
  const std::string quoted = Quote(string_view(&tag, 1));
  if (history && ((tag >= 'C' && tag <= 'X') || (tag >= 'p' && tag <= 'y')))
    FailAt(name, line,
           "LifeHistory state " + quoted +
               " in a core; only A (required ON), B (required OFF) and . (free) are read");
  FailAt(name, line, "unexpected character " + quoted + " in RLE data");
}

// The runs of cells from the line after `lines`' last up to '!', calling
// run(row, col, n, cell, line) for each run of n cells of one kind (a core's
// with `history`); '#' lines among them are skipped and so is everything
// after '!'. Rows and columns stay far from overflowing: a run counts at most
// MaxPatternSide and the text holds at most MaxPatternFileBytes.
template <class Run>
void WalkRleRuns(LineCursor lines, bool history, const std::string& name, Run&& run) {
  int64_t col = 0, row = 0, count = 0;
  string_view line;
  while (lines.Next(line)) {
    if (!line.empty() && line[0] == '#') continue;
    for (const char ch : line) {
      if (IsBlank(ch)) continue;
      if (IsDigit(ch)) {
        count = count * 10 + (ch - '0');
        if (count > MaxPatternSide)
          FailAt(name, lines.Number(),
                 "run count over " + std::to_string(MaxPatternSide) + " in RLE data");
        continue;
      }
      const int64_t n = count == 0 ? 1 : count;
      count = 0;
      if (const std::optional<RleCell> cell = CellOfTag(ch, history)) {
        run(row, col, n, *cell, lines.Number());
        col += n;
      } else if (ch == '$') {
        row += n;
        col = 0;
      } else if (ch == '!') {
        return;
      } else {
        FailTag(name, lines.Number(), ch, history);
      }
    }
  }
  Fail(name, "RLE data does not end with '!'");
}

// The cells of the box an RLE header declared; in a core the cells not
// written are free.
void ReadRleCells(const LineCursor& lines, Pattern& p, bool history, const std::string& name) {
  if (history) p.open.assign(p.live.size(), true);
  WalkRleRuns(lines, history, name,
              [&](int64_t row, int64_t col, int64_t n, RleCell cell, size_t line) {
                if (row >= p.height || col + n > p.width)
                  FailAt(name, line,
                         "cells beyond the declared " + std::to_string(p.width) + " x " +
                             std::to_string(p.height) + " box");
                const int64_t at = row * p.width + col;
                if (cell == RleCell::Live) std::fill_n(p.live.begin() + at, n, true);
                if (history && cell != RleCell::Free) std::fill_n(p.open.begin() + at, n, false);
              });
}

// RLE data without a header line, as Life programs take it from the
// clipboard: the box is the rows written, as wide as the longest.
Pattern ReadHeaderlessRle(const LineCursor& lines, bool history, const std::string& name) {
  Extent box;
  WalkRleRuns(lines, history, name, [&](int64_t row, int64_t col, int64_t n, RleCell, size_t) {
    box.Add(0, row, size_t(col + n));
  });
  if (box.Empty()) Fail(name, "the pattern has no cells");
  Pattern p = EmptyBox(box.right, box.bottom, name);
  ReadRleCells(lines, p, history, name);
  return p;
}

// Comment lines (where #r names the rule) and blank lines, the header, then
// the cells of the declared box; or, without a header, the cells alone.
Pattern ParseRle(string_view text, const std::string& name) {
  LineCursor lines(text);
  LineCursor atFirst = lines;  // before the first line that is no comment
  string_view line;
  bool history = false;
  while (lines.Next(line)) {
    const string_view t = Trim(line);
    if (t.starts_with("#r")) {
      history = IsHistoryRule(t.substr(2));
      if (!history) CheckRule(t.substr(2), name, lines.Number());
    }
    if (!t.empty() && t[0] != '#') break;
    atFirst = lines;
  }
  if (!IsRleHeader(line)) return ReadHeaderlessRle(atFirst, history, name);
  const RleBox box = ReadRleHeader(line, lines.Number(), name);
  if (box.width == 0 || box.height == 0) Fail(name, "the RLE header declares an empty box");
  Pattern p = EmptyBox(box.width, box.height, name);
  ReadRleCells(lines, p, history || box.history, name);
  return p;
}

// ---------------------------------------------------------------- detection

// Files that are patterns in a form this reader does not take.
void RefuseOtherFormats(string_view text, string_view first, const std::string& name) {
  if (text.starts_with("\x1F\x8B"))
    Fail(name, "a gzip-compressed file; uncompress it and read the pattern inside");
  if (text.starts_with("PK\x03\x04"))
    Fail(name, "a zip archive; extract it and read the pattern inside");
  if (first.starts_with("[M2]"))
    Fail(name, "macrocell files are not supported; save the pattern as RLE");
  if (StartsWithNoCase(first, "#MCell")) Fail(name, "MCell files are not supported");
  if (StartsWithNoCase(first, "#Life") && !StartsWithNoCase(first, "#Life 1.05") &&
      !StartsWithNoCase(first, "#Life 1.06"))
    Fail(name, "Life file version " + Quote(first) + " is not supported (only 1.05 and 1.06)");
}

bool IsPlainTextStart(string_view first) {
  return first[0] == '!' || first.find_first_not_of(PlainTextCells) == string_view::npos;
}

}  // namespace

bool IsRleHeader(string_view line) {
  line = Trim(line);
  if (line.empty() || Upper(line[0]) != 'X') return false;
  line = Trim(line.substr(1));
  return !line.empty() && line[0] == '=';
}

bool IsHeaderlessRle(string_view line) {
  line = Trim(line);
  return !line.empty() && line[0] != '!' &&
         line.find_first_not_of("0123456789bo$! \t") == string_view::npos &&
         line.find_first_of("0123456789b$!") != string_view::npos;
}

Pattern ParsePattern(const std::string& text, const std::string& name) {
  string_view body = text;
  if (body.starts_with(ByteOrderMark)) body.remove_prefix(ByteOrderMark.size());
  LineCursor lines(body);
  string_view line;
  while (lines.Next(line) && Trim(line).empty()) {
  }
  const string_view first = Trim(line);
  if (first.empty()) Fail(name, "the file is empty");
  RefuseOtherFormats(body, first, name);
  if (StartsWithNoCase(first, "#Life 1.05"))
    return FromRows([&](auto&& row) { WalkLife105(body, true, name, row); }, name);
  if (StartsWithNoCase(first, "#Life 1.06"))
    return FromRows([&](auto&& row) { WalkLife106(body, name, row); }, name);

  // Past the comment lines: an RLE header, or Life 1.05 rows once a #P line
  // has been seen.
  bool positioned = false;
  string_view t = first;
  while (t.empty() || t[0] == '#') {
    if (t.starts_with("#P")) positioned = true;
    if (!lines.Next(line)) {
      t = {};
      break;
    }
    t = Trim(line);
  }
  if (IsRleHeader(t)) return ParseRle(body, name);
  if (positioned) return FromRows([&](auto&& row) { WalkLife105(body, false, name, row); }, name);
  if (IsHeaderlessRle(t)) return ParseRle(body, name);
  if (first[0] == '#') Fail(name, "no RLE header or #P line after the comment lines");
  if (IsPlainTextStart(first))
    return FromRows([&](auto&& row) { WalkPlainText(body, name, row); }, name);
  Fail(name, "unknown pattern format (expected RLE, plain text, Life 1.05 or Life 1.06): " +
                 Quote(first));
}

namespace {

std::string FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

void RequireRegularFile(const struct stat& st, const std::string& path) {
  if (!S_ISREG(st.st_mode)) Fail(path, FileKind(st.st_mode) + ", not a regular file");
  if (st.st_size > MaxPatternFileBytes)
    Fail(path, "the file has " + std::to_string(st.st_size) + " bytes, more than the " +
                   std::to_string(MaxPatternFileBytes) + " read");
}

[[noreturn]] void FailToRead(const std::string& path) {
  Fail(path, std::string("cannot read: ") + std::strerror(errno));
}

// The whole content of a regular file. Anything else is refused before it is
// opened, since reading a FIFO or a device could block or never end; the file
// is opened without blocking and checked again in case it was replaced.
std::string ReadRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) FailToRead(path);
  RequireRegularFile(st, path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailToRead(path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) FailToRead(path);
  RequireRegularFile(st, path);
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailToRead(path);
    if (n == 0) return text;
    text.append(buffer, size_t(n));
    if (int64_t(text.size()) > MaxPatternFileBytes)
      Fail(path,
           "the file has more than the " + std::to_string(MaxPatternFileBytes) + " bytes read");
  }
}

// Everything on standard input, up to the size a pattern file may have.
std::string ReadStandardInput() {
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailToRead(StandardInputName);
    if (n == 0) return text;
    text.append(buffer, size_t(n));
    if (int64_t(text.size()) > MaxPatternFileBytes)
      Fail(StandardInputName,
           "more than the " + std::to_string(MaxPatternFileBytes) + " bytes of a pattern file");
  }
}

// The text of a pattern file, or of standard input for "-", and the name
// messages give it.
std::pair<std::string, std::string> ReadInput(const std::string& path) {
  if (path == StandardInputPath) return {ReadStandardInput(), StandardInputName};
  return {ReadRegularFile(path), path};
}

}  // namespace

std::string InputName(const std::string& path) {
  return path == StandardInputPath ? StandardInputName : path;
}

Pattern ReadPatternFile(const std::string& path) {
  const auto [text, name] = ReadInput(path);
  return ParsePattern(text, name);
}

namespace {

// Whether the first line that is neither blank nor a comment is an RLE
// header: a pattern or a core rather than rows of a template.
bool IsRleText(string_view body) {
  LineCursor lines(body);
  string_view line;
  while (lines.Next(line)) {
    const string_view t = Trim(line);
    if (!t.empty() && t[0] != '#' && t[0] != '!') return IsRleHeader(t);
  }
  return false;
}

// A template of an RLE pattern: a core's free cells open, the others fixed.
BoxTemplate TemplateOfRle(const std::string& text, const std::string& name) {
  const Pattern p = ParsePattern(text, name);
  if (p.width > MaxHuntBoxSide || p.height > MaxHuntBoxSide)
    Fail(name, "the " + BoxName(p) + " is larger than " + std::to_string(MaxHuntBoxSide) +
                   " cells a side");
  BoxTemplate t{p.width, p.height, {}};
  for (size_t i = 0; i < p.live.size(); ++i)
    t.cells.push_back(!p.open.empty() && p.open[i] ? CellFree : int8_t(p.live[i]));
  return t;
}

}  // namespace

BoxTemplate ParseHuntTemplate(const std::string& text, const std::string& name) {
  string_view body = text;
  if (body.starts_with(ByteOrderMark)) body.remove_prefix(ByteOrderMark.size());
  if (IsRleText(body)) return TemplateOfRle(text, name);
  BoxTemplate t;
  LineCursor lines(body);
  string_view line;
  size_t blank = 0;  // the first blank line after a row, while no row follows it
  while (lines.Next(line)) {
    if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;
    line = TrimRight(line);
    if (line.empty()) {
      if (t.height > 0 && blank == 0) blank = lines.Number();
      continue;
    }
    if (blank != 0) FailAt(name, blank, "an empty row inside the template");
    CheckCells(line, "oO*.?", "template", name, lines.Number());
    if (t.height > 0 && int64_t(line.size()) != t.width)
      FailAt(name, lines.Number(),
             "the row has " + std::to_string(line.size()) + " cells, the first row " +
                 std::to_string(t.width));
    if (line.size() > size_t(MaxHuntBoxSide) || t.height == MaxHuntBoxSide)
      FailAt(name, lines.Number(),
             "the template is larger than " + std::to_string(MaxHuntBoxSide) + " cells a side");
    t.width = int(line.size());
    ++t.height;
    for (const char c : line) t.cells.push_back(c == '?' ? CellFree : c == '.' ? 0 : 1);
  }
  if (t.height == 0) Fail(name, "the template has no rows");
  return t;
}

BoxTemplate ReadHuntTemplate(const std::string& path) {
  const auto [text, name] = ReadInput(path);
  return ParseHuntTemplate(text, name);
}

namespace {

constexpr size_t RleLineLength = 70;

// RLE of a box whose cell i has the tag tagOf(i): the header with `rule`,
// then runs of one tag; `blank` cells that end a row are left out and the
// ends of rows with nothing between them are counted together.
std::string RunsText(int width, int height, const char* rule, char blank,
                     const std::function<char(size_t)>& tagOf) {
  std::vector<std::pair<size_t, char>> runs;
  auto add = [&](size_t n, char tag) {
    if (n == 0) return;
    if (!runs.empty() && runs.back().second == tag)
      runs.back().first += n;
    else
      runs.emplace_back(n, tag);
  };
  for (int row = 0; row < height; ++row) {
    size_t blanks = 0;
    for (int col = 0; col < width; ++col) {
      const char tag = tagOf(size_t(row) * size_t(width) + size_t(col));
      if (tag == blank) {
        ++blanks;
        continue;
      }
      add(blanks, blank);
      blanks = 0;
      add(1, tag);
    }
    if (row + 1 < height) add(1, '$');
  }
  while (!runs.empty() && runs.back().second == '$') runs.pop_back();
  runs.emplace_back(1, '!');

  std::string text = "x = " + std::to_string(width) + ", y = " + std::to_string(height) +
                     ", rule = " + rule + "\n";
  std::string line;
  for (const auto& [n, tag] : runs) {
    const std::string item = (n > 1 ? std::to_string(n) : "") + tag;
    if (line.size() + item.size() > RleLineLength) {
      text += line + "\n";
      line.clear();
    }
    line += item;
  }
  return text + line + "\n";
}

}  // namespace

std::string RleText(int width, int height, const std::vector<uint8_t>& cells) {
  return RunsText(width, height, "B3/S23", 'b', [&](size_t i) { return cells[i] ? 'o' : 'b'; });
}

std::string CoreRleText(int width, int height, const std::vector<int8_t>& target) {
  return RunsText(width, height, "LifeHistory", '.', [&](size_t i) {
    return target[i] == CellFree ? '.' : target[i] ? 'A' : 'B';
  });
}

std::vector<int8_t> PatternTarget(const Pattern& pattern) {
  std::vector<int8_t> target(pattern.live.begin(), pattern.live.end());
  for (size_t i = 0; i < pattern.open.size(); ++i)
    if (pattern.open[i]) target[i] = CellFree;
  return target;
}

std::string BoxName(const Pattern& pattern) {
  return std::to_string(pattern.width) + " x " + std::to_string(pattern.height) + " box";
}

}  // namespace tovrel
