// Patterns one after another on a stream, as a program that makes candidates
// writes them: RLE after RLE, each ended by its '!'. A stream that does not
// start with RLE is one pattern of any form, read to its end.
#pragma once

#include <optional>
#include <string>

namespace tovrel {

class PatternStream {
 public:
  // Reads from the open descriptor `fd`, which it does not close; `name` is
  // the stream's name in messages.
  PatternStream(int fd, std::string name);

  // The text of the next pattern, read only as far as its end, or nothing at
  // the end of the stream. After an RLE pattern's '!' line, the next line that
  // is not blank starts the next pattern; a header line before the '!' ends
  // the pattern without one. Throws PatternError naming the stream when it
  // cannot be read or one pattern is longer than a pattern file may be; the
  // stream ends there.
  std::optional<std::string> Next();
  // Whether another pattern follows the one last returned: reads on to its
  // first byte or to the end of the stream. Throws as Next does.
  bool More();

 private:
  // Reads more of the stream into the buffer; false at its end.
  bool Fill();
  // Where the pattern that starts the buffer ends, once that is known.
  std::optional<size_t> PatternEnd();

  int fd_;
  std::string name_;
  std::string buffer_;  // read but not yet returned, from start_
  size_t start_ = 0;    // the start of the next pattern in the buffer
  size_t scanned_ = 0;  // the lines of the next pattern looked at, from start_
  bool atEnd_ = false;  // the stream has no more bytes
  bool first_ = true;   // nothing returned yet: a byte-order mark may lead
  // What the lines looked at tell of the next pattern.
  enum class Kind { Unknown, Rle, Whole } kind_ = Kind::Unknown;
  bool bodySeen_ = false;  // a header or data line of the RLE pattern
};

}  // namespace tovrel
