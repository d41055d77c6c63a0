// The search tool's window: the board the user clicks to decide cells, the
// counters, the recommendation indicator, the controls the automatic run and
// the recommendation read, and start-up. Its handlers call the engine directly;
// the automatic run plays through the window as its host.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/AutoRun.h"
#include "common/BoardCheck.h"
#include "common/PatternFile.h"
#include "records/Global.h"
#include "records/Random.h"
#include "window/WindowControls.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QTimer;

namespace tovrel {

struct WindowOptions {
  std::string workDir = ".";     // where the work files go
  std::string logFile;           // the run log; DefaultLogFileName() when empty
  std::string settingsFile;      // SettingsFileName() when empty
  std::optional<uint64_t> seed;  // seeds the generator; the clock when empty
  FileIO* io = nullptr;          // the work files' system services; the real ones when null
  // Shows an error or a notice; a warning box when empty. Set in tests so they
  // never wait on a modal dialog.
  std::function<void(QWidget* parent, const QString& text)> showMessage;
  // Ask for the pattern file to open and the name to save the pattern under;
  // an empty answer means cancelled. File dialogs when empty, which start in
  // the folder where a pattern was last opened or saved, the save dialog with
  // a name for the pattern; set in tests.
  std::function<QString(QWidget* parent)> choosePatternToOpen;
  std::function<QString(QWidget* parent)> choosePatternToSave;
  // A pattern file to open once the window is shown; none when empty.
  std::string patternFile;
  // Answers Check off the window's thread; AskBoard when empty. Set in tests
  // to make a check fail.
  std::function<PredecessorSearch(const BoardQuestion&, const std::function<bool()>& stop)>
      askBoard;
};

class TForm1 : public QWidget, public AutoRunHost {
  Q_OBJECT

 public:
  explicit TForm1(WindowOptions options = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // The menu bar above the controls, its commands, and the client area below
  // it that holds every other control at its place.
  QMenuBar* MenuBar;
  QAction *acOpen, *acSave, *acCopy, *acPaste;
  QWidget* ClientArea;
  // The controls, under the names the window's design gives them. The value
  // labels: Label1 ON, Label2 OFF, Label3 ON+OFF, Label4 generation-0 cells,
  // Label9 the parent count, Label12 the previous count; Label5 to Label8,
  // Label10 and Label11 are their captions, Label13 to Label20 those of the
  // run settings. PaintBox1 is the recommendation indicator.
  BoardGrid* Pole;
  QPushButton* btClear;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10,
      *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label17, *Label18, *Label19,
      *Label20;
  QCheckBox *cbAutoCorr, *cbRandCorr, *cbAutoCalc;
  SpinEdit *seFrom, *seOdds, *seBlunder;
  ColourBox* PaintBox1;
  FilterEdit *edFactor, *edAddMember;
  // Cells a run decides before it is complete, the settings file's Cells at
  // start, and its caption; in the Check row, below Start.
  SpinEdit* seCells;
  QLabel* lbCells;
  QPushButton* btStart;
  // Below the board: asks whether the decided cells have a parent at all, and
  // shows the answer in lbCheckAnswer.
  QPushButton* btCheck;
  QLabel* lbCheckAnswer;
  // Timer1 is the AutoCorrect flip, Timer2 the AutoRestart.
  QTimer *Timer1, *Timer2;

  // The values of the Factor and AddMember fields, taken when the fields are left.
  double Factor = 0;
  int32_t AddMember = 0;
  std::function<void(QWidget* parent, const QString& text)> ShowMessage;
  std::function<QString(QWidget*parent)> ChoosePatternToOpen, ChoosePatternToSave;

  // The engine and the automatic run; null while the work directory could not
  // be opened (each command tries again).
  TovrelEngine* Engine();
  AutoRun* Run();
  // The parent the last check found for the decided cells, drawn on the board
  // in the generation-0 colour: (width + 2) x (height + 2) cells row by row
  // from one cell above and left of the decided cells' box. Empty while there
  // is none or the decided cells have changed since.
  const std::vector<uint8_t>& CheckWitness() const { return witness_; }
  // The indicator's colour as 0x00BBGGRR; empty before the first decision.
  std::optional<uint32_t> IndicatorColour() const;
  const std::string& LogFileName() const { return logFile_; }
  // Whether a pasted or opened pattern is being decided.
  bool Pasting() const { return pasting_; }

  // Handlers.
  void PoleMouseDown(Qt::MouseButton button, QPoint pos);
  void PoleDrawCell(QPainter& painter, int col, int row, const QRect& rect);
  void PaintBox1Paint(QPainter& painter);
  void btClearClick();
  void btStartClick();
  void btCheckClick();
  void Timer1Timer();
  void Timer2Timer();
  void cbRandCorrClick();
  void seFromExit();
  void seOddsExit();
  void edFactorKeyPress(QChar& key);
  void edFactorExit();
  void edAddMemberKeyPress(QChar& key);
  void edAddMemberExit();
  void acOpenClick();
  void acSaveClick();
  void acCopyClick();
  void acPasteClick();

  // Places a pattern at the current cell (centred when it does not fit there)
  // and decides every cell of its box, one cell at a time, on the window's
  // thread: the counters show progress, Clear stops it. A pattern that does
  // not fit gets one message naming `name` and leaves the board as it was.
  // The paste stops, with a message, at a work-file failure or once the
  // parent count exceeds the settings file's MaxParents, keeping the cells
  // decided so far. False when the paste did not begin.
  bool PastePattern(const Pattern& pattern, const std::string& name);
  // Reads a pattern file and pastes it; a file that cannot be read gets one
  // message naming it.
  void OpenPatternFile(const QString& path);

  // The automatic run's host.
  RunSettings Settings() override;
  void Clear() override;
  void SelectCell(BoardPos cell) override;
  void ShowCounters() override;
  void ProcessEvents() override;
  void ShowError(const std::string& message) override;

  // Ends the window from outside (a signal, its native window destroyed): a
  // message box waiting for an answer is dismissed, then the window closes as
  // on Close.
  void End();

 signals:
  // The window has closed: the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Search;

  void CreateControls();
  void SetToolTips();
  void CreateMenu();
  void PlaceMenuAndClient();
  void ShowStartUp();
  bool Idle(const char* command);
  std::string DecidedCellsText(const char* command);
  QString SuggestedPatternName() const;
  std::string NoRoomMessage(const std::string& what, const std::string& failure) const;
  void ChooseFont();
  std::vector<std::pair<QLabel*, QString>> WidestLabelTexts() const;
  bool TextsFit() const;
  void FitOuterSize();
  bool EnsureSearch();
  void CheckLog();
  void ClearSearchAndCounters();
  void StartWhenIdle();
  void ShowRecommendation(int v);
  BiasSettings Bias() const;
  bool Idle() const;
  void CheckAnswered(uint64_t check, const PredecessorSearch& search, const std::string& error);
  void StopCheck();
  void DropStaleCheck();
  bool WitnessAlive(int col, int row) const;

  WindowOptions options_;
  std::string logFile_;
  std::string settingsFile_;
  BufferSettings buffers_;
  RunLimits limits_;
  // Why the run log cannot be written, as last shown; empty while it can.
  std::optional<std::string> logProblem_;
  Random random_{0};
  std::unique_ptr<Search> search_;
  bool startPending_ = false;
  bool fitted_ = false;
  // Messages of start-up, shown once the window is there behind them.
  bool startingUp_ = true;
  std::vector<std::string> startUpMessages_;
  // A paste in progress, and the request that stops it (Clear, Start, closing).
  bool pasting_ = false;
  bool pasteStop_ = false;
  // Check pressed during a paste, answered once the paste ends.
  bool checkAfterPaste_ = false;
  size_t pasteDone_ = 0, pasteTotal_ = 0;
  // The name of the file the board's pattern was opened from; empty after
  // Clear and for other patterns.
  QString patternName_;
  // The check in progress or answered: its question, the search's thread, the
  // flag that stops it, and a number that tells its answer from a dropped
  // check's.
  std::optional<BoardQuestion> checked_;
  std::vector<uint8_t> witness_;
  std::thread checker_;
  std::atomic<bool> checkStop_{false};
  uint64_t checkNumber_ = 0;
};

}  // namespace tovrel
