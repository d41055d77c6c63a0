// Preloaded into the program by a signal test: every wait for standard input
// starts half a second late, at the start of each line read through the C
// library's stream and at each read or poll of the descriptor itself. A
// signal sent once the program has answered a line then lands between its
// check for a stop and its wait, which would otherwise take a rare race to
// hit. The sleep ends early on the signal, and the wait goes on as usual.
#include <dlfcn.h>
#include <poll.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace {

void StartLate() {
  const timespec delay{0, 500'000'000};
  ::nanosleep(&delay, nullptr);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool atLineStart = true;

}  // namespace

extern "C" int getc(FILE* file) {
  static const auto next = Next<int (*)(FILE*)>("getc");
  if (file == stdin && atLineStart) StartLate();
  const int c = next(file);
  if (file == stdin) atLineStart = c == '\n';
  return c;
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (fd == 0) StartLate();
  return next(fd, buffer, size);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto next = Next<int (*)(pollfd*, nfds_t, int)>("poll");
  for (nfds_t i = 0; i < count; ++i)
    if (fds[i].fd == 0) StartLate();
  return next(fds, count, timeout);
}
