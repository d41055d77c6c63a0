#include "window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "common/AppPaths.h"
#include "common/BoardPattern.h"
#include "common/RunLog.h"
#include "records/Recommendation.h"
#include "records/WorkFile.h"
#include "window/RecentFolder.h"

namespace tovrel {
namespace {

// The outer size the window opens with, without its menu bar: room for the
// board and the controls beside it, and the Check row below the board. The
// menu bar adds its own height above the client area. Where the platform
// reports no frame (offscreen, or before the window manager has framed it)
// the client area is this size less a sizeable frame of 4-pixel borders and a
// 19-pixel caption.
constexpr int OuterWidth = 578;
constexpr int CheckRowHeight = 32;
constexpr int OuterHeight = 510 + CheckRowHeight;
constexpr int DefaultClientWidth = OuterWidth - 8;
constexpr int DefaultClientHeight = OuterHeight - 27;
// A frame thicker than that never shrinks the client area below the controls.
constexpr int MinClientWidth = 566;
constexpr int MinClientHeight = 478 + CheckRowHeight;

constexpr int CellSize = 10;
// The recommendation indicator's border, 0x00BBGGRR.
constexpr uint32_t IndicatorBorder = 0x404040;
// The outline of a check's parent cell, so that it shows on generation-0 cells too.
constexpr uint32_t WitnessOutline = 0x404040;
// The check's answers.
constexpr const char* OrphanText = "orphan";
constexpr const char* ParentText = "has a predecessor";
constexpr const char* CheckingText = "checking";
// What a pasted pattern and the clipboard are called in messages.
constexpr const char* ClipboardName = "Clipboard";
const QString PatternFilter =
    "Life patterns (*.rle *.cells *.lif *.life *.txt);;RLE (*.rle);;All files (*)";

// The Check row's text while a paste works; Check pressed meanwhile follows it.
std::string PasteProgress(size_t done, size_t total, bool checkFollows) {
  return "pasting: " + std::to_string(done) + " of " + std::to_string(total) + " cells" +
         (checkFollows ? "; Check follows" : "");
}

QColor ToQColor(uint32_t bgr) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

constexpr int FontPoints = 8;
// The widest texts the counters show: cell counts reach 256, parent counts
// stay below 10^11 on any disk the work files fit.
constexpr const char* WidestCellCount = "256";
constexpr const char* WidestParentCount = "99999999999";

// What a label's text covers, in its parent's coordinates: the text's
// bounding width from the label's left edge, and the rows its glyphs cover
// (labels one line apart may overlap by a row or two of empty line spacing).
QRect TextInk(const QLabel* label, const QString& text) {
  const QFontMetrics metrics(label->font());
  const QRect bounds = metrics.boundingRect(text);
  const QRect glyphs = metrics.tightBoundingRect(text);
  const QRect box = label->contentsRect();
  const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
  const int left = std::min(0, bounds.left());
  return QRect(label->x() + box.left() + left, label->y() + baseline + glyphs.top(),
               std::max(bounds.right(), glyphs.right()) - left + 1, glyphs.height());
}

// Whether a check box's or button's caption fits the room its style leaves
// for the text.
bool CaptionFits(const QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const bool checkBox = qobject_cast<const QCheckBox*>(button) != nullptr;
  const QRect room = button->style()->subElementRect(
      checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
  return QFontMetrics(button->font()).boundingRect(button->text()).width() <= room.width();
}

QLabel* MakeLabel(QWidget* parent, int left, int top, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

void SetLabel(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

void SetLabel(QLabel* label, int64_t value) {
  SetLabel(label, QString::number(value));
}

}  // namespace

// The engine with its recommendation and the automatic run that plays on it.
struct TForm1::Search {
  Search(const EngineConfig& config, const EngineHooks& hooks, TForm1& form)
      : engine(config, hooks),
        recommendation(engine, form.random_, [&form] { return form.Bias(); }),
        adapter(engine, recommendation),
        autoRun(adapter, form.random_, form, form.logFile_) {}

  TovrelEngine engine;
  Recommendation recommendation;
  EngineRunAdapter adapter;
  AutoRun autoRun;
};

TForm1::TForm1(WindowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  ShowMessage = options_.showMessage;
  if (!ShowMessage)
    ShowMessage = [](QWidget* parent, const QString& text) {
      QMessageBox::warning(parent, "Tovrel", text);
    };
  ChoosePatternToOpen = options_.choosePatternToOpen;
  if (!ChoosePatternToOpen)
    ChoosePatternToOpen = [](QWidget* parent) {
      return QFileDialog::getOpenFileName(parent, "Open pattern", RecentFolder(), PatternFilter);
    };
  ChoosePatternToSave = options_.choosePatternToSave;
  if (!ChoosePatternToSave)
    ChoosePatternToSave = [this](QWidget* parent) {
      QFileDialog dialog(parent, "Save pattern", RecentFolder() + '/' + SuggestedPatternName(),
                         "RLE (*.rle);;All files (*)");
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setDefaultSuffix("rle");
      return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                 ? dialog.selectedFiles().first()
                 : QString();
    };
  CreateControls();

  // Start-up: run log name, settings, reference curve, generator, Clear.
  logFile_ = options_.logFile.empty() ? DefaultLogFileName() : options_.logFile;
  settingsFile_ = options_.settingsFile.empty() ? SettingsFileName() : options_.settingsFile;
  const LoadedSettings loaded = LoadBufferSettings(settingsFile_);
  for (const std::string& message : loaded.messages) ShowError(message);
  buffers_ = loaded.settings;
  limits_ = loaded.limits;
  seCells->setValue(limits_.Cells);
  if (EnsureSearch()) search_->autoRun.ResetReferenceCurve();
  CheckLog();
  random_.Seed(options_.seed ? *options_.seed : ClockSeed());
  ClearSearchAndCounters();
  startingUp_ = false;
}

TForm1::~TForm1() {
  Timer1->stop();
  Timer2->stop();
  StopCheck();
}

void TForm1::CreateControls() {
  setWindowTitle("Tovrel");
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  move(192, 178);
  ClientArea = new QWidget(this);
  QWidget* const client = ClientArea;

  Pole = new BoardGrid(BoardSize, CellSize, client);
  Pole->setGeometry(8, 8, 465, 465);
  QPalette aqua = Pole->palette();
  aqua.setColor(QPalette::Base, QColor(0, 255, 255));
  Pole->setPalette(aqua);
  Pole->onDrawCell = [this](QPainter& p, int col, int row, const QRect& r) {
    PoleDrawCell(p, col, row, r);
  };
  Pole->onMouseDown = [this](Qt::MouseButton b, QPoint pos) { PoleMouseDown(b, pos); };

  auto button = [client](int left, int top, const QString& text) {
    auto* b = new QPushButton(text, client);
    b->setGeometry(left, top, 75, 25);
    return b;
  };
  btClear = button(480, 10, "Clear");
  connect(btClear, &QPushButton::clicked, this, &TForm1::btClearClick);

  Label5 = MakeLabel(client, 480, 43, "ON:");
  Label1 = MakeLabel(client, 528, 43, "0");
  Label6 = MakeLabel(client, 480, 59, "OFF:");
  Label2 = MakeLabel(client, 528, 59, "0");
  Label7 = MakeLabel(client, 480, 76, "ON+OFF:");
  Label3 = MakeLabel(client, 528, 76, "0");
  Label8 = MakeLabel(client, 480, 91, "Gen 0:");
  Label4 = MakeLabel(client, 528, 91, "0");
  Label10 = MakeLabel(client, 480, 112, "Parents count:");
  Label9 = MakeLabel(client, 480, 128, " ");
  Label11 = MakeLabel(client, 480, 146, "Old value");
  Label12 = MakeLabel(client, 480, 162, " ");

  auto checkBox = [client](int top, const QString& text) {
    auto* c = new QCheckBox(text, client);
    c->setGeometry(480, top, 81, 17);
    return c;
  };
  cbAutoCorr = checkBox(184, "AutoCorrect");
  cbRandCorr = checkBox(202, "RandCorrect");
  connect(cbRandCorr, &QCheckBox::toggled, this, &TForm1::cbRandCorrClick);
  cbAutoCalc = checkBox(220, "AutoRestart");

  Label13 = MakeLabel(client, 488, 240, "OFF Odds");
  Label14 = MakeLabel(client, 480, 252, "From");
  Label15 = MakeLabel(client, 520, 252, "To");
  auto spinEdit = [client](int left, int top, int minimum, int maximum) {
    auto* s = new SpinEdit(client);
    s->setGeometry(left, top, 41, 22);
    s->setRange(minimum, maximum);
    s->setValue(0);
    return s;
  };
  seFrom = spinEdit(480, 268, -99, 99);
  seFrom->SetMaxLength(3);
  seFrom->onExit = [this] { seFromExit(); };
  seOdds = spinEdit(520, 268, -99, 99);
  seOdds->SetMaxLength(3);
  seOdds->onExit = [this] { seOddsExit(); };
  Label14->hide();
  Label15->hide();
  seFrom->hide();

  Label16 = MakeLabel(client, 477, 293, "Recommended:");
  PaintBox1 = new ColourBox(client);
  PaintBox1->setGeometry(554, 295, 10, 10);
  PaintBox1->SetColour(palette().color(QPalette::Button));
  PaintBox1->onPaint = [this](QPainter& p) { PaintBox1Paint(p); };

  Label20 = MakeLabel(client, 478, 322, "Blunder %");
  seBlunder = spinEdit(526, 318, 0, 99);

  Label17 = MakeLabel(client, 480, 345, "Limits:");
  auto edit = [client](int top) {
    auto* e = new FilterEdit(client);
    e->setGeometry(480, top, 80, 21);
    e->setText("0");
    return e;
  };
  Label18 = MakeLabel(client, 480, 358, "Factor");
  edFactor = edit(371);
  edFactor->onKeyPress = [this](QChar& key) { edFactorKeyPress(key); };
  edFactor->onExit = [this] { edFactorExit(); };
  Label19 = MakeLabel(client, 480, 395, "AddMember");
  edAddMember = edit(411);
  edAddMember->onKeyPress = [this](QChar& key) { edAddMemberKeyPress(key); };
  edAddMember->onExit = [this] { edAddMemberExit(); };

  btStart = button(480, 445, "Start");
  connect(btStart, &QPushButton::clicked, this, &TForm1::btStartClick);

  btCheck = button(8, 480, "Check");
  connect(btCheck, &QPushButton::clicked, this, &TForm1::btCheckClick);
  lbCheckAnswer = MakeLabel(client, 90, 486, " ");

  // In the Check row below Start, the run setting with its caption.
  lbCells = MakeLabel(client, 480, 486, "Cells:");
  seCells = spinEdit(520, 482, 1, SpiralLength);
  seCells->SetMaxLength(3);
  lbCells->setBuddy(seCells);

  Timer1 = new QTimer(this);
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer2 = new QTimer(this);
  Timer2->setInterval(100);
  connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

  QWidget* order[] = {Pole,       btClear,  seOdds,      cbAutoCorr, cbRandCorr, btStart, seFrom,
                      cbAutoCalc, edFactor, edAddMember, seBlunder,  seCells,    btCheck};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  Pole->setFocus();
  SetToolTips();
  CreateMenu();
  ChooseFont();
  resize(DefaultClientWidth, DefaultClientHeight + MenuBar->sizeHint().height());
  PlaceMenuAndClient();
}

// What each control does, in a few words; a caption has its control's.
void TForm1::SetToolTips() {
  const std::pair<std::vector<QWidget*>, const char*> tips[] = {
      {{Pole},
       "The board: a left click decides a cell ON, a right click OFF; the same click again "
       "undoes it, the other button flips it. The arrow keys, Space and Backspace do the same"},
      {{btClear}, "Clear the board and its parents; stops a run, a paste or a decision"},
      {{Label5, Label1}, "Cells decided ON"},
      {{Label6, Label2}, "Cells decided OFF"},
      {{Label7, Label3}, "Cells decided in all"},
      {{Label8, Label4},
       "Generation-0 cells: the decided cells and their neighbours, which the parents set "
       "(at most 256)"},
      {{Label10, Label9},
       "Parents: the generation-0 patterns whose next generation has every decided cell; 0 "
       "means the decided cells are an orphan"},
      {{Label11, Label12}, "The parent count before the last decision"},
      {{cbAutoCorr},
       "Flip each clicked cell to the recommended value 200 ms later; a run corrects each "
       "choice the same way"},
      {{cbRandCorr},
       "Bias each recommendation by a random percent from From to To instead of by To alone"},
      {{cbAutoCalc}, "Start the next run when one ends, until Clear"},
      {{Label13, Label15, seOdds},
       "The chance in percent of choosing ON for each cell of a run (0 or less: always OFF); "
       "a higher value also tilts the recommendation towards OFF"},
      {{Label14, seFrom},
       "With RandCorrect: the lowest bias; each recommendation takes a random percent from "
       "From to To"},
      {{Label16, PaintBox1},
       "The value that leaves fewer parents for the cell just decided, in that value's "
       "colour"},
      {{Label20, seBlunder}, "The chance in percent that a run goes against a correction"},
      {{Label17},
       "Abandon a run whose parents at a step exceed Factor times the fewest of any earlier "
       "run there, plus AddMember; both 0: no limit"},
      {{Label18, edFactor}, "How many times the best earlier run's parents a run may have"},
      {{Label19, edAddMember}, "Parents a run may have beyond Factor times the best earlier run's"},
      {{btStart}, "Play an automatic run along the spiral and log it when it ends"},
      {{btCheck}, "Whether any pattern has the decided cells as its next generation"},
      {{lbCheckAnswer}, "The answer of Check, or how far a paste is"},
      {{lbCells, seCells}, "A run is complete after this many cells of the spiral (1..196)"},
  };
  for (const auto& [controls, tip] : tips)
    for (QWidget* control : controls) control->setToolTip(tip);
}

// The menu bar above the client area: patterns in and out. The shortcuts
// work wherever the focus is, except that an edit field keeps its own copy
// and paste.
void TForm1::CreateMenu() {
  MenuBar = new QMenuBar(this);

  QMenu* file = MenuBar->addMenu("&File");
  acOpen = file->addAction("&Open pattern...", this, &TForm1::acOpenClick);
  acOpen->setShortcut(QKeySequence::Open);
  acSave = file->addAction("&Save pattern...", this, &TForm1::acSaveClick);
  acSave->setShortcut(QKeySequence::Save);
  file->addSeparator();
  file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);
  QMenu* edit = MenuBar->addMenu("&Edit");
  acCopy = edit->addAction("&Copy pattern", this, &TForm1::acCopyClick);
  acCopy->setShortcut(QKeySequence::Copy);
  acPaste = edit->addAction("&Paste pattern", this, &TForm1::acPasteClick);
  acPaste->setShortcut(QKeySequence::Paste);
}

// The window's 8-point font: the desktop's own font where every text fits its
// place, else that font narrowed step by step (a condensed face where the
// machine has one, else a narrowed rendering), and the plain sans-serif the
// same way where the desktop's font cannot be narrowed far enough.
void TForm1::ChooseFont() {
  const int stretches[] = {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed,
                           QFont::ExtraCondensed};
  for (const QString& family : {QApplication::font().family(), QString("Sans Serif")}) {
    for (int stretch : stretches) {
      QFont font(family, FontPoints);
      font.setStyleHint(QFont::SansSerif);
      font.setStretch(stretch);
      setFont(font);
      for (QLabel* label : ClientArea->findChildren<QLabel*>()) label->adjustSize();
      if (TextsFit()) return;
    }
  }
}

// Each label with the widest text it shows.
std::vector<std::pair<QLabel*, QString>> TForm1::WidestLabelTexts() const {
  std::vector<std::pair<QLabel*, QString>> texts;
  for (QLabel* label : ClientArea->findChildren<QLabel*>()) {
    QString text = label->text();
    if (label == Label1 || label == Label2 || label == Label3 || label == Label4)
      text = WidestCellCount;
    if (label == Label9 || label == Label12) text = WidestParentCount;
    if (label == lbCheckAnswer) {
      const QString paste =
          QString::fromStdString(PasteProgress(BoardSize * BoardSize, BoardSize * BoardSize, true));
      const QFontMetrics metrics(label->font());
      text = metrics.horizontalAdvance(paste) > metrics.horizontalAdvance(ParentText) ? paste
                                                                                      : ParentText;
    }
    texts.emplace_back(label, text);
  }
  return texts;
}

// Every label's widest text lies inside the smallest client area and touches
// no other control and no other label's text, hidden ones included; every
// check box and button caption fits its control.
bool TForm1::TextsFit() const {
  const QRect client(0, 0, MinClientWidth, MinClientHeight);
  std::vector<QRect> taken;
  for (QWidget* child : ClientArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* button = qobject_cast<QAbstractButton*>(child); button && !CaptionFits(button))
      return false;
    if (!qobject_cast<QLabel*>(child)) taken.push_back(child->geometry());
  }
  for (const auto& [label, text] : WidestLabelTexts()) {
    const QRect ink = TextInk(label, text);
    if (!client.contains(ink)) return false;
    for (const QRect& other : taken)
      if (other.intersects(ink)) return false;
    taken.push_back(ink);
  }
  return true;
}

// The menu bar across the top, the client area below it: the controls keep
// their places in the client area whatever the window's size.
void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceMenuAndClient();
}

void TForm1::PlaceMenuAndClient() {
  const int menuHeight = MenuBar->sizeHint().height();
  MenuBar->setGeometry(0, 0, width(), menuHeight);
  ClientArea->setGeometry(0, menuHeight, width(), std::max(height() - menuHeight, 0));
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!fitted_) {
    fitted_ = true;
    QTimer::singleShot(0, this, &TForm1::FitOuterSize);
    QTimer::singleShot(0, this, &TForm1::ShowStartUp);
  }
}

// Once the window manager has framed the window, the client area is sized so
// that the frame's outer size is OuterWidth x OuterHeight, and the menu bar's
// height more.
void TForm1::FitOuterSize() {
  const int frameWidth = frameGeometry().width() - geometry().width();
  const int frameHeight = frameGeometry().height() - geometry().height();
  if (frameWidth == 0 && frameHeight == 0) return;
  const int menuHeight = MenuBar->sizeHint().height();
  resize(std::max(OuterWidth - frameWidth, MinClientWidth),
         std::max(OuterHeight - frameHeight, MinClientHeight) + menuHeight);
}

// What start-up had to say, over the window now that it is there; then the
// pattern file given on the command line.
void TForm1::ShowStartUp() {
  for (const std::string& message : std::exchange(startUpMessages_, {})) ShowError(message);
  if (!options_.patternFile.empty())
    OpenPatternFile(QFile::decodeName(options_.patternFile.c_str()));
}

bool TForm1::EnsureSearch() {
  if (search_) return true;
  EngineHooks hooks;
  hooks.Repaint = [this] {
    // A decision shows before its parents are counted: a check of the cells
    // before it goes at once.
    DropStaleCheck();
    Pole->update();
  };
  hooks.Progress = [this](int64_t count) {
    SetLabel(Label9, count);
    ProcessEvents();
  };
  hooks.ShowRecommendation = [this](int v) { ShowRecommendation(v); };
  hooks.ShowMessage = [this](const std::string& message) { ShowError(message); };
  try {
    search_ = std::make_unique<Search>(EngineConfig{options_.workDir, buffers_, options_.io}, hooks,
                                       *this);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  return true;
}

TovrelEngine* TForm1::Engine() {
  return search_ ? &search_->engine : nullptr;
}
AutoRun* TForm1::Run() {
  return search_ ? &search_->autoRun : nullptr;
}

std::optional<uint32_t> TForm1::IndicatorColour() const {
  return search_ ? search_->recommendation.Colour() : std::nullopt;
}

bool TForm1::Idle() const {
  return !search_ || (!search_->engine.Busy() && !search_->autoRun.Running() && !pasting_);
}

// Whether a command that changes or reads the whole board may run now; when
// not, one message says what it waits for.
bool TForm1::Idle(const char* command) {
  if (Idle()) return true;
  ShowError(std::string(command) +
            " waits for the work in progress (a run, a decision or a paste); Clear stops it.");
  return false;
}

BiasSettings TForm1::Bias() const {
  return BiasSettings{seOdds->Value(), seFrom->Value(), cbRandCorr->isChecked()};
}

void TForm1::ShowRecommendation(int v) {
  search_->recommendation.Show(v);
  if (auto colour = search_->recommendation.Colour()) PaintBox1->SetColour(ToQColor(*colour));
}

void TForm1::PoleDrawCell(QPainter& painter, int col, int row, const QRect& rect) {
  const uint8_t state = search_ ? search_->engine.Table().BoardAt(col, row) : uint8_t(StateFree);
  painter.fillRect(rect, ToQColor(CellColours[state & 3]));
  if (WitnessAlive(col, row)) {
    const QRect mark = rect.adjusted(2, 2, -2, -2);
    painter.fillRect(mark, ToQColor(CellColours[StateGen0]));
    painter.setPen(ToQColor(WitnessOutline));
    painter.drawRect(mark.adjusted(-1, -1, 0, 0));
  }
}

bool TForm1::WitnessAlive(int col, int row) const {
  if (witness_.empty()) return false;
  const int x = col - checked_->left + 1, y = row - checked_->top + 1;
  const int width = checked_->width + 2;
  if (x < 0 || x >= width || y < 0 || y >= checked_->height + 2) return false;
  return witness_[size_t(y) * size_t(width) + size_t(x)] != 0;
}

// The square has a dark 1-pixel border, so that white (OFF) stands out from
// the light window background.
void TForm1::PaintBox1Paint(QPainter& painter) {
  painter.fillRect(PaintBox1->rect(), PaintBox1->Colour());
  painter.setPen(ToQColor(IndicatorBorder));
  painter.drawRect(PaintBox1->rect().adjusted(0, 0, -1, -1));
}

void TForm1::PoleMouseDown(Qt::MouseButton button, QPoint pos) {
  if (!EnsureSearch()) return;
  TovrelEngine& engine = search_->engine;
  // An expansion in progress (of an automatic run) is processing events: the
  // engine takes no second decision, so the click is ignored; so is one
  // between the cells of a paste.
  if (engine.Busy() || pasting_) return;
  const QPoint cell = Pole->CellAt(pos);
  Pole->SetCurrentCell(cell);
  if (button != Qt::LeftButton && button != Qt::RightButton) return;

  // Disabling the board moves the focus away from it; it comes back afterwards.
  const bool hadFocus = Pole->hasFocus();
  Pole->setEnabled(false);
  Outcome outcome = Outcome::Busy;
  std::string failure;
  try {
    outcome = engine.SetCell(cell.x(), cell.y(), button == Qt::LeftButton ? 1 : 0);
  } catch (const WorkFileError& e) {
    failure = e.OutOfRoom() ? NoRoomMessage("The decided cells", e.what()) : e.what();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  Pole->setEnabled(true);
  if (hadFocus) Pole->setFocus();
  Pole->update();
  // A failed decision has been rolled back: its message stands beside the
  // count from before it, not the last progress value.
  ShowCounters();
  if (!failure.empty()) ShowError(failure);
  if (cbAutoCorr->isChecked() && outcome != Outcome::Busy && outcome != Outcome::Cancelled &&
      !Timer1->isActive())
    Timer1->start();
}

void TForm1::Timer1Timer() {
  Timer1->stop();
  if (!search_ || pasting_) return;
  TovrelEngine& engine = search_->engine;
  const QPoint cell = Pole->CurrentCell();
  const uint8_t s = engine.Table().BoardAt(cell.x(), cell.y());
  std::string failure;
  if (search_->recommendation.Colour() != CellColours[s & 3] && (s == StateOn || s == StateOff)) {
    try {
      engine.SetCell(cell.x(), cell.y(), s == StateOn ? 0 : 1);
    } catch (const WorkFileError& e) {
      failure = e.OutOfRoom() ? NoRoomMessage("The decided cells", e.what()) : e.what();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    Pole->update();
  }
  ShowCounters();
  if (!failure.empty()) ShowError(failure);
}

void TForm1::ClearSearchAndCounters() {
  if (search_) {
    try {
      search_->engine.ClearSearch();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  }
  pasteStop_ = true;
  checkAfterPaste_ = false;
  patternName_.clear();
  DropStaleCheck();
  Pole->SetCurrentCell({CentreCol, CentreRow});
  for (QLabel* label : {Label1, Label2, Label3, Label4}) SetLabel(label, "0");
  SetLabel(Label9, " ");
  SetLabel(Label12, " ");
}

void TForm1::btClearClick() {
  startPending_ = false;
  EnsureSearch();
  ClearSearchAndCounters();
  Pole->update();
}

// The run log is opened (and created when missing) as a search does before
// its first run. While it cannot be written, runs are played without logging;
// each new reason is shown once, so AutoRestart does not pile up messages.
void TForm1::CheckLog() {
  try {
    CheckRunLog(logFile_);
    logProblem_.reset();
  } catch (const std::exception& e) {
    if (logProblem_ != e.what())
      ShowError(std::string(e.what()) +
                "\nRuns are played but not logged until it can be written.");
    logProblem_ = e.what();
  }
  if (search_) search_->autoRun.SetLogFileName(logProblem_ ? std::string() : logFile_);
}

void TForm1::btStartClick() {
  if (!EnsureSearch()) return;
  if (pasting_) {
    // The run begins with Clear, which stops the paste; it starts once the
    // paste has unwound.
    ClearSearchAndCounters();
    startPending_ = true;
    QTimer::singleShot(0, this, &TForm1::StartWhenIdle);
    return;
  }
  startPending_ = false;
  CheckLog();
  RunResult result;
  try {
    result = search_->autoRun.Start();
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  if (result.end == RunEnd::Busy) {
    // A manual decision is expanding and processing events. The run begins
    // with Clear, which cancels that decision; the run starts once the engine
    // has unwound.
    search_->engine.ClearSearch();
    startPending_ = true;
    QTimer::singleShot(0, this, &TForm1::StartWhenIdle);
    return;
  }
  if (result.restart && !Timer2->isActive()) Timer2->start();
}

void TForm1::StartWhenIdle() {
  if (!startPending_) return;  // Clear was pressed meanwhile
  if (search_ && (search_->engine.Busy() || pasting_)) {
    QTimer::singleShot(10, this, &TForm1::StartWhenIdle);
    return;
  }
  btStartClick();
}

// The search runs on a thread of its own so that the window stays live; its
// answer comes back through the event loop. Checking again, a change of the
// decided cells, Clear and closing stop it.
void TForm1::btCheckClick() {
  if (!EnsureSearch()) return;
  if (pasting_) {
    // The cells change with every step of the paste: the check waits for it.
    checkAfterPaste_ = true;
    SetLabel(lbCheckAnswer,
             QString::fromStdString(PasteProgress(pasteDone_, pasteTotal_, checkAfterPaste_)));
    return;
  }
  StopCheck();
  checked_ = DecidedCellsQuestion(search_->engine.Table());
  if (checked_->target.empty()) {
    // No requirement at all: any pattern will do.
    SetLabel(lbCheckAnswer, ParentText);
    return;
  }
  SetLabel(lbCheckAnswer, CheckingText);
  checkStop_ = false;
  const auto ask = options_.askBoard ? options_.askBoard : AskBoard;
  checker_ = std::thread([this, ask, question = *checked_, number = checkNumber_] {
    PredecessorSearch search{PredecessorSolver::Answer::Unknown, {}};
    std::string error;
    try {
      search = ask(question, [this] { return checkStop_.load(); });
    } catch (const std::bad_alloc&) {
      error = "Not enough memory to check the decided cells";
    } catch (const std::exception& e) {
      error = e.what();
    }
    QMetaObject::invokeMethod(
        this, [this, number, search, error] { CheckAnswered(number, search, error); },
        Qt::QueuedConnection);
  });
}

void TForm1::CheckAnswered(uint64_t check, const PredecessorSearch& search,
                           const std::string& error) {
  if (check != checkNumber_) return;  // dropped meanwhile
  if (checker_.joinable()) checker_.join();
  if (!error.empty()) {
    checked_.reset();
    SetLabel(lbCheckAnswer, " ");
    ShowError(error);
    return;
  }
  const bool parent = search.answer == PredecessorSolver::Answer::Parent;
  SetLabel(lbCheckAnswer, search.answer == PredecessorSolver::Answer::Unknown ? " "
                          : parent                                            ? ParentText
                                                                              : OrphanText);
  witness_ = search.witness;
  Pole->update();
}

// Stops the search in progress, if any, and forgets the last check.
void TForm1::StopCheck() {
  checkStop_ = true;
  if (checker_.joinable()) checker_.join();
  ++checkNumber_;
  checked_.reset();
  witness_.clear();
}

// A check whose decided cells have changed since no longer holds.
void TForm1::DropStaleCheck() {
  if (!checked_) return;
  if (search_ && DecidedCellsQuestion(search_->engine.Table()) == *checked_) return;
  StopCheck();
  SetLabel(lbCheckAnswer, " ");
  Pole->update();
}

// A decision whose parents do not fit on the disk: the pattern has more of
// them than the search can hold, with the count so far (the one before the
// decision, which was rolled back), then the work file's message, which says
// where the reserve is set.
std::string TForm1::NoRoomMessage(const std::string& what, const std::string& failure) const {
  return what + " have more parents than the search can hold: " +
         std::to_string(search_->engine.ParentCount()) +
         " so far, and those of the next cell do not fit on the disk. " + failure;
}

// The pattern's own name where it was opened from a file, otherwise its box
// as the hunts name their finds, height first: "orphan-HxW.rle" with no
// parent, "pattern-HxW.rle" else.
QString TForm1::SuggestedPatternName() const {
  if (!patternName_.isEmpty()) return patternName_ + ".rle";
  if (!search_) return "pattern.rle";
  const BoardQuestion decided = DecidedCellsQuestion(search_->engine.Table());
  const TovrelEngine& engine = search_->engine;
  const bool orphan = engine.ParentCountKnown() && engine.ParentCount() == 0;
  return QString("%1-%2x%3.rle")
      .arg(orphan ? "orphan" : "pattern")
      .arg(decided.height)
      .arg(decided.width);
}

bool TForm1::PastePattern(const Pattern& pattern, const std::string& name) {
  if (!EnsureSearch() || !Idle("Paste")) return false;
  TovrelEngine& engine = search_->engine;
  PastePlan plan;
  try {
    const QPoint corner = Pole->CurrentCell();
    plan = PlanPaste(pattern, {corner.x(), corner.y()}, engine.Table(), name);
  } catch (const PatternError& e) {
    ShowError(e.what());
    return false;
  }
  // A paste is a manual decision of many cells: the board takes no clicks
  // meanwhile, and neither AutoCorrect nor AutoRestart acts on it.
  Timer1->stop();
  Timer2->stop();
  startPending_ = false;
  pasting_ = true;
  pasteStop_ = false;
  const bool hadFocus = Pole->hasFocus();
  Pole->setEnabled(false);
  pasteDone_ = 0;
  pasteTotal_ = plan.decisions.size();
  std::string failure;
  bool noRoom = false, overLimit = false;
  for (const Decision& d : plan.decisions) {
    SetLabel(lbCheckAnswer,
             QString::fromStdString(PasteProgress(pasteDone_, pasteTotal_, checkAfterPaste_)));
    Pole->SetCurrentCell({d.col, d.row});
    Outcome outcome = Outcome::Busy;
    try {
      outcome = engine.SetCell(d.col, d.row, d.value);
    } catch (const WorkFileError& e) {
      failure = e.what();
      noRoom = e.OutOfRoom();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (outcome != Outcome::Decided && outcome != Outcome::Flipped) break;
    ++pasteDone_;
    ShowCounters();
    // As an automatic run, a paste stops before its work files eat the disk.
    overLimit = engine.ParentCount() > limits_.MaxParents;
    if (overLimit) break;
    ProcessEvents();
    if (pasteStop_) break;
  }
  pasting_ = false;
  Pole->setEnabled(true);
  if (hadFocus) Pole->setFocus();
  Pole->update();
  SetLabel(lbCheckAnswer, " ");
  ShowCounters();
  if (std::exchange(checkAfterPaste_, false)) btCheckClick();
  const std::string stopped = "The paste stopped there; the cells pasted so far stay decided. ";
  const std::string soFar = std::to_string(engine.ParentCount()) + " after " +
                            std::to_string(pasteDone_) + " of " + std::to_string(pasteTotal_) +
                            " cells";
  if (overLimit)
    ShowError(name + ": the pattern has more parents than the search can hold: " + soFar +
              ", more than MaxParents (" + std::to_string(limits_.MaxParents) + "). " + stopped +
              "MaxParents is set in [Limits] of the settings file " + settingsFile_ + ".");
  else if (noRoom)
    ShowError(name + ": the pattern has more parents than the search can hold: " + soFar +
              ", and those of the next cell do not fit on the disk. " + stopped + failure);
  else if (!failure.empty())
    ShowError(name + ": the paste stopped after " + std::to_string(pasteDone_) + " of " +
              std::to_string(pasteTotal_) + " cells: " + failure);
  return true;
}

void TForm1::OpenPatternFile(const QString& path) {
  Pattern pattern;
  try {
    pattern = ReadPatternFile(QFile::encodeName(path).toStdString());
  } catch (const PatternError& e) {
    ShowError(e.what());
    return;
  }
  RememberFolderOf(path);
  // The name holds from the start of the paste, so that Clear during it drops it.
  const QString before = std::exchange(patternName_, QFileInfo(path).completeBaseName());
  if (!PastePattern(pattern, QDir::toNativeSeparators(path).toStdString())) patternName_ = before;
}

void TForm1::acOpenClick() {
  if (!Idle("Open pattern")) return;
  const QString path = ChoosePatternToOpen(this);
  if (!path.isEmpty()) OpenPatternFile(path);
}

void TForm1::acPasteClick() {
  if (!Idle("Paste")) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (text.trimmed().isEmpty()) {
    ShowError(
        "The clipboard holds no text to paste: copy a pattern as RLE, plain text or Life "
        "1.05 or 1.06 first.");
    return;
  }
  Pattern pattern;
  try {
    pattern = ParsePattern(text.toStdString(), ClipboardName);
  } catch (const PatternError& e) {
    ShowError(e.what());
    return;
  }
  const QString before = std::exchange(patternName_, QString());
  if (!PastePattern(pattern, ClipboardName)) patternName_ = before;
}

// The decided cells as RLE with their parent count; empty, after a message,
// when there is nothing to write or the count is still being worked out.
std::string TForm1::DecidedCellsText(const char* command) {
  if (!EnsureSearch() || !Idle(command)) return {};
  const TovrelEngine& engine = search_->engine;
  const std::string text = DecidedCellsRle(
      DecidedCellsQuestion(engine.Table()),
      engine.ParentCountKnown() ? std::optional(engine.ParentCount()) : std::nullopt);
  if (text.empty()) ShowError(std::string(command) + ": no cell is decided.");
  return text;
}

void TForm1::acCopyClick() {
  const std::string text = DecidedCellsText("Copy");
  if (!text.empty()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// The file is replaced only once the new text is completely written.
void TForm1::acSaveClick() {
  const std::string text = DecidedCellsText("Save pattern");
  if (text.empty()) return;
  const QString path = ChoosePatternToSave(this);
  if (path.isEmpty()) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0 ||
      !file.commit()) {
    ShowError("Cannot save the pattern to " + QDir::toNativeSeparators(path).toStdString() + ": " +
              file.errorString().toStdString());
    return;
  }
  RememberFolderOf(path);
}

void TForm1::Timer2Timer() {
  Timer2->stop();
  if (search_ && !search_->engine.StopRequested()) btStartClick();
}

void TForm1::cbRandCorrClick() {
  const bool visible = cbRandCorr->isChecked();
  Label14->setVisible(visible);
  Label15->setVisible(visible);
  seFrom->setVisible(visible);
}

void TForm1::seFromExit() {
  if (seOdds->Value() < seFrom->Value()) seOdds->setValue(seFrom->Value());
}

void TForm1::seOddsExit() {
  if (seOdds->Value() < seFrom->Value()) seFrom->setValue(seOdds->Value());
}

void TForm1::edFactorKeyPress(QChar& key) {
  const QString separator = QLocale().decimalPoint();
  if (key == QChar('\b') || (key >= QChar('0') && key <= QChar('9'))) return;
  if (QString(key) == separator && !edFactor->text().contains(separator)) return;
  key = QChar(0);
}

void TForm1::edFactorExit() {
  QLocale locale;
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double value = locale.toDouble(edFactor->text(), &ok);
  if (ok) {
    Factor = value;
  } else {
    edFactor->setText("0");
    Factor = 0;
  }
}

void TForm1::edAddMemberKeyPress(QChar& key) {
  if (key == QChar('\b') || (key >= QChar('0') && key <= QChar('9'))) return;
  key = QChar(0);
}

void TForm1::edAddMemberExit() {
  bool ok = false;
  const int value = edAddMember->text().toInt(&ok, 10);
  if (ok) {
    AddMember = value;
  } else {
    edAddMember->setText("0");
    AddMember = 0;
  }
}

RunSettings TForm1::Settings() {
  RunSettings s;
  s.odds = seOdds->Value();
  s.from = seFrom->Value();
  s.blunder = seBlunder->Value();
  s.autoCorrect = cbAutoCorr->isChecked();
  s.randCorrect = cbRandCorr->isChecked();
  s.autoRestart = cbAutoCalc->isChecked();
  s.factor = Factor;
  s.addMember = AddMember;
  s.cells = seCells->Value();
  s.maxParents = limits_.MaxParents;
  return s;
}

void TForm1::Clear() {
  ClearSearchAndCounters();
}

void TForm1::SelectCell(BoardPos cell) {
  Pole->SetCurrentCell({cell.col, cell.row});
}

void TForm1::ShowCounters() {
  if (!search_) return;
  DropStaleCheck();
  const TovrelEngine& engine = search_->engine;
  const CellTable& table = engine.Table();
  SetLabel(Label1, table.OnCount);
  SetLabel(Label2, table.OffCount);
  SetLabel(Label3, int64_t(table.OnCount) + table.OffCount);
  SetLabel(Label4, table.Gen0Count);
  if (engine.ParentCountKnown())
    SetLabel(Label9, engine.ParentCount());
  else
    SetLabel(Label9, " ");
  if (auto previous = engine.PreviousCount())
    SetLabel(Label12, *previous);
  else
    SetLabel(Label12, " ");
}

void TForm1::ProcessEvents() {
  QCoreApplication::processEvents();
}

void TForm1::ShowError(const std::string& message) {
  if (startingUp_) {
    startUpMessages_.push_back(message);
    return;
  }
  ShowMessage(this, QString::fromStdString(message));
}

// Closing while an expansion or a run is processing events would pull the
// window out from under it: the work is stopped as by Clear and the window
// closes once it has unwound.
void TForm1::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  Timer2->stop();
  startPending_ = false;
  checkAfterPaste_ = false;
  StopCheck();
  SetLabel(lbCheckAnswer, " ");
  if (!Idle()) {
    pasteStop_ = true;
    search_->engine.ClearSearch();
    event->ignore();
    QTimer::singleShot(10, this, &TForm1::End);
    return;
  }
  event->accept();
  emit Closed();
}

void TForm1::End() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }
  close();
}

}  // namespace tovrel
