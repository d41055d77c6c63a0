/*
 * Cuts the bytes of a descriptor into the texts of single patterns, without parsing them. Next
 * alternates between PatternEnd, which looks for an end in the bytes at hand, and Fill, which
 * appends more, so nothing is read once an end is found. What was looked at survives between these
 * calls in scanned_, kind_ and bodySeen_, and Next resets it for the following pattern. More reads
 * ahead into the same buffer and consumes nothing.
 */
#include "common/PatternStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/PatternFile.h"

namespace tovrel {
namespace {

using std::string_view;

constexpr string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* Blanks = " \t\r\n";
// The stream is read this much at a time.
constexpr size_t ReadSize = size_t(1) << 16;

string_view Trim(string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The comment lines that make a file Life 1.05 or 1.06, which has no end mark.
bool StartsRowFormat(string_view comment) {
  static constexpr string_view Life = "#life";
  if (comment.starts_with("#P")) return true;
  if (comment.size() < Life.size()) return false;
  // Setting bit 0x20 lowers ASCII letters, so "#LIFE" matches too; '#' (0x23) already has that bit
  // and stays as it is.
  for (size_t i = 0; i < Life.size(); ++i)
    if ((comment[i] | 0x20) != Life[i]) return false;
  return true;
}

}  // namespace

PatternStream::PatternStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

bool PatternStream::Fill() {
  if (atEnd_) return false;
  // Dropping returned bytes only once 64 KiB have gathered spares a move of the buffer for each
  // short pattern. scanned_ counts from start_, so it stays right.
  if (start_ >= ReadSize) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[ReadSize];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PatternError(name_ + ": cannot read: " + std::strerror(errno));
    if (n == 0) {
      atEnd_ = true;
      return false;
    }
    buffer_.append(chunk, size_t(n));
    if (int64_t(buffer_.size() - start_) > MaxPatternFileBytes) {
      atEnd_ = true;
      throw PatternError(name_ + ": more than the " + std::to_string(MaxPatternFileBytes) +
                         " bytes of a pattern file");
    }
    return true;
  }
}

std::optional<size_t> PatternStream::PatternEnd() {
  while (kind_ != Kind::Whole) {
    const size_t begin = start_ + scanned_;
    if (begin >= buffer_.size()) return std::nullopt;
    const size_t eol = buffer_.find_first_of("\r\n", begin);
    // A line is looked at once it is whole: its end read (a CR's LF too), or
    // the stream's end reached.
    if (eol == std::string::npos && !atEnd_) return std::nullopt;
    // With no line end, eol + 1 wraps to 0, which cannot equal the size, as the buffer holds at
    // least one byte here.
    if (eol + 1 == buffer_.size() && buffer_[eol] == '\r' && !atEnd_) return std::nullopt;
    size_t next = eol == std::string::npos ? buffer_.size() : eol + 1;
    if (next < buffer_.size() && buffer_[eol] == '\r' && buffer_[next] == '\n') ++next;
    string_view line(buffer_.data() + begin, std::min(eol, buffer_.size()) - begin);
    if (first_ && begin == 0 && line.starts_with(ByteOrderMark))
      line.remove_prefix(ByteOrderMark.size());
    const string_view t = Trim(line);
    if (t.empty()) {
    } else if (t[0] == '#') {
      if (kind_ == Kind::Unknown && StartsRowFormat(t)) kind_ = Kind::Whole;
    } else if (IsRleHeader(t)) {
      // The header's own start is returned, so it stays in the buffer and opens the next pattern.
      if (bodySeen_) return begin;  // the pattern before it had no '!'
      kind_ = Kind::Rle;
      bodySeen_ = true;
    } else if (kind_ == Kind::Unknown && !IsHeaderlessRle(t)) {
      kind_ = Kind::Whole;
    } else {
      kind_ = Kind::Rle;
      bodySeen_ = true;
      // The cut comes after the whole line, so text behind the '!' goes with this pattern: "bo! x"
      // is returned entire.
      if (t.find('!') != string_view::npos) return next;
    }
    scanned_ = next - start_;
  }
  return std::nullopt;
}

std::optional<std::string> PatternStream::Next() {
  std::optional<size_t> end;
  while (!(end = PatternEnd()) && Fill()) {
  }
  // The stream ended without an end mark, so all that is left is the pattern.
  if (!end) end = buffer_.size();
  std::string text = buffer_.substr(start_, *end - start_);
  start_ = *end;
  scanned_ = 0;
  kind_ = Kind::Unknown;
  bodySeen_ = false;
  first_ = false;
  string_view content = text;
  if (content.starts_with(ByteOrderMark)) content.remove_prefix(ByteOrderMark.size());
  // Blank lines after the last '!' are no pattern.
  if (content.find_first_not_of(Blanks) == string_view::npos) return std::nullopt;
  return text;
}

bool PatternStream::More() {
  for (;;) {
    if (buffer_.find_first_not_of(Blanks, start_) != std::string::npos) return true;
    if (!Fill()) return false;
  }
}

}  // namespace tovrel
