#include "window/WindowEnd.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace tovrel {
namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end of the live EndSignals' socket pair, for the handler.
volatile sig_atomic_t signalFd = -1;

extern "C" void OnEndSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // Non-blocking: when the pair is full, an earlier byte already asks to end.
  [[maybe_unused]] const ssize_t written = ::write(signalFd, &byte, 1);
  errno = saved;
}

// The X protocol's DestroyNotify event as the X connection delivers it: the
// code (with the bit for events sent by a client), a sequence number, the
// window the event was selected on and the window destroyed.
struct DestroyNotifyEvent {
  uint8_t responseType;
  uint8_t pad;
  uint16_t sequence;
  uint32_t event;
  uint32_t window;
};
constexpr uint8_t DestroyNotify = 17;
constexpr uint8_t SentByClientBit = 0x80;

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
  if (signalFd != -1) throw std::logic_error("EndSignals: only one instance at a time");
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0)
    throw std::runtime_error("EndSignals: cannot create a socket pair");
  signalFd = fds_[1];
  notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Read);
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : EndingSignals) {
    struct sigaction previous {};
    ::sigaction(signal, &action, &previous);
    previous_.emplace_back(signal, previous);
  }
}

EndSignals::~EndSignals() {
  for (const auto& [signal, previous] : previous_) ::sigaction(signal, &previous, nullptr);
  signalFd = -1;
  delete notifier_;
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void EndSignals::Read() {
  unsigned char bytes[16];
  const ssize_t n = ::read(fds_[0], bytes, sizeof bytes);
  for (ssize_t i = 0; i < n; ++i) emit Raised(bytes[i]);
}

NativeWindowWatch::NativeWindowWatch(WId window, QObject* parent)
    : QObject(parent), window_(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeWindowWatch::~NativeWindowWatch() {
  QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool NativeWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const DestroyNotifyEvent*>(message);
  if ((event->responseType & ~SentByClientBit) == DestroyNotify && event->window == window_)
    emit Destroyed();
  return false;
}

}  // namespace tovrel
