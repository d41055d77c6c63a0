// What ends the search window from outside its own controls: termination
// signals, and another X client destroying its native window. Both lead to
// the window's End, which closes it as Close does, so the engine is destroyed
// in order and its work files go with it.
#pragma once

#include <signal.h>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWidget>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace tovrel {

// While it lives, SIGTERM, SIGHUP and SIGINT do not end the process. Their
// handler only writes the signal number into a socket pair; `Raised` is
// emitted from the event loop, where the window can stop its work and close.
// One instance at a time.
class EndSignals : public QObject {
  Q_OBJECT

 public:
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;

 signals:
  void Raised(int signal);

 private:
  void Read();

  int fds_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  std::vector<std::pair<int, struct sigaction>> previous_;
};

// Reports when the X server destroys the native window `window`. A window
// manager asks a window to close; a client without one (a script, for
// example) may destroy it outright, which Qt takes no notice of, so the
// program would go on working with no window.
class NativeWindowWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit NativeWindowWatch(WId window, QObject* parent = nullptr);
  ~NativeWindowWatch() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void Destroyed();

 private:
  WId window_;
};

}  // namespace tovrel
