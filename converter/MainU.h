// The converter's window: a menu bar, below it the run log on the left and
// the preview of the line that holds the caret with its box size and counts on
// the right, and the buttons to open a log, save the previewed pattern and
// close.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

#include "LifeFiles.h"
#include "LogLine.h"

class QAction;
class QFileDialog;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace quibbet {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, public so tests can drive and inspect them. The menu's File
  // commands do what the buttons do, with their shortcuts.
  QMenuBar* MenuBar;
  QAction *acOpenLog, *acSaveLif, *acQuit;
  QPlainTextEdit* Memo1;
  QFrame* panBottom;
  QLabel* Image1;
  QLabel* lbBoundsRect;
  QLabel* lbCellsCount;
  QLabel* lbONCount;
  QPushButton* btOpenLog;
  QPushButton* btSaveRLE;
  QPushButton* btClose;
  QFileDialog* odOpenLog;
  QFileDialog* sdSaveRLE;

  // The preview picture: 8 x 8 pixel cells, ON green and OFF white, each with
  // a grey outline, on a transparent ground where cells are undecided.
  QImage PreviewBitmap;
  // The line decoded last.
  LogDecoder Decoded;

  // Ask the user for the log to open and the file to save; an empty result
  // means cancelled. By default they run the two dialogs, which start in the
  // folder where a file was last opened or saved, the save dialog with the
  // name of the previewed line's box and time; tests replace them.
  std::function<QString()> chooseOpenPath;
  std::function<QString()> chooseSavePath;
  // Shows an error to the user; by default a message box.
  std::function<void(const QString&)> showMessage;

  void btOpenLogClick();
  void btSaveRLEClick();
  void btCloseClick();
  void Memo1Click();
  void Memo1KeyUp(QKeyEvent* event);
  void DrawPreview();

  // Loads a log into the memo and previews its first line; false (after a
  // message) when the file cannot be read.
  bool LoadLog(const QString& path);
  // Loads a log once the window is on the screen, so that a message about it
  // comes up over the window.
  void LoadLogWhenShown(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateMenu();
  void DecodeCaretLine();
  // An empty picture and no labels.
  void ClearPreview();
  LifeFormat FormatFor(const QString& path) const;

  QString logPath_;        // the log shown in the memo
  bool logIsUtf8_ = true;  // how its bytes became text, to give them back unchanged
  QString lineProblem_;    // why the line at the caret could not be decoded
  QString startUpLog_;     // the log to load once the window is shown
  bool shown_ = false;
};

}  // namespace quibbet
