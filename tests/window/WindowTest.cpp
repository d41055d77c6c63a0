// Drives the real search window on the offscreen platform: mouse and keyboard
// decisions and the counters they produce, the indicator, AutoCorrect, the
// bias fields, the Limits fields, Clear, Start and AutoRestart, Check, re-entrant
// commands during a long expansion, the message boxes for failing files, the
// fit of the texts, and how the window and the program end.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>

#include "DialogOffer.h"
#include "Orphans.h"
#include "common/BoardPattern.h"
#include "counters/ExactCount.h"
#include "records/WorkFile.h"
#include "window/MainWindow.h"
#include "window/WindowEnd.h"

using namespace tovrel;

namespace {

// The board's cells are 10 pixels with 1-pixel grid lines inside a 2-pixel border.
QPoint CellCentre(int col, int row) {
  return {2 + col * 11 + 5, 2 + row * 11 + 5};
}

struct Fixture {
  QTemporaryDir dir;
  QStringList messages;
  // At each message: the parent count shown, and whether the window stood
  // behind it.
  QStringList countsAtMessages;
  QList<bool> shownAtMessages;
  std::unique_ptr<TForm1> window;

  explicit Fixture(WindowOptions options = {}) {
    if (options.workDir == ".") options.workDir = dir.path().toStdString();
    if (options.logFile.empty()) options.logFile = Path("morvane.log").toStdString();
    if (options.settingsFile.empty()) options.settingsFile = Path("morvane.ini").toStdString();
    if (!options.seed) options.seed = 1;
    options.showMessage = [this](QWidget* parent, const QString& text) {
      messages << text;
      countsAtMessages << (window ? window->Label9->text() : QString());
      shownAtMessages << (parent && parent->isVisible());
    };
    window = std::make_unique<TForm1>(options);
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  TForm1& w() { return *window; }

  void Click(int col, int row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(window->Pole, button, {}, CellCentre(col, row));
  }
  // Clicks written as "L21,21 R22,21": L left, R right, M middle button.
  void Clicks(const QString& script) {
    for (const QString& click : script.split(' ', Qt::SkipEmptyParts)) {
      const QStringList at = click.mid(1).split(',');
      const Qt::MouseButton button = click[0] == 'L'   ? Qt::LeftButton
                                     : click[0] == 'R' ? Qt::RightButton
                                                       : Qt::MiddleButton;
      Click(at[0].toInt(), at[1].toInt(), button);
    }
  }
  QStringList Counters() {
    return {w().Label1->text(), w().Label2->text(), w().Label3->text(),
            w().Label4->text(), w().Label9->text(), w().Label12->text()};
  }
  QStringList LogLines() {
    QFile file(QString::fromStdString(w().LogFileName()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
  }
  bool Activate() {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
  }
};

// Start-up keeps its messages until the window is there, then shows them
// over it.
void ShowStartUpMessages(Fixture& f) {
  QVERIFY(f.messages.isEmpty());
  f.w().show();
  QTRY_VERIFY(!f.messages.isEmpty());
  QVERIFY(!f.shownAtMessages.contains(false));
}

// An orphan box as RLE, rows top to bottom; transposed, its columns are rows.
QString OrphanRle(const test::OrphanBox& box, bool transposed = false) {
  std::vector<uint8_t> cells;
  const int width = transposed ? box.height : box.width;
  const int height = transposed ? box.width : box.height;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      cells.push_back(transposed ? box.values[size_t(col * box.width + row)]
                                 : box.values[size_t(row * box.width + col)]);
  return QString::fromStdString(RleText(width, height, cells));
}

// The board's cell states, to compare before and after.
std::vector<uint8_t> BoardStates(TForm1& w) {
  std::vector<uint8_t> states;
  for (int col = 0; col < BoardSize; ++col)
    for (int row = 0; row < BoardSize; ++row)
      states.push_back(w.Engine()->Table().BoardAt(col, row));
  return states;
}

// The colour a cell state paints in.
QColor StateColour(uint8_t state) {
  const uint32_t bgr = CellColours[state & 3];
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The indicator state for a colour: 0 OFF, 1 ON, 2 none, -1 not yet shown.
int IndicatorState(const std::optional<uint32_t>& colour) {
  if (!colour) return -1;
  for (int s = 0; s < 3; ++s)
    if (*colour == CellColours[s]) return s;
  return -2;
}

// The tail of a run-log line: flags, From, To, cells, parents, pattern.
const QRegularExpression LogTail(R"(( A|  )( |R) (-?\d+) (-?\d+) (\d+) (\d+) ([0-9A-F]{49})$)");

int OnBits(const QString& pattern) {
  int n = 0;
  for (QChar digit : pattern)
    n += std::popcount(
        unsigned(digit.toLatin1() <= '9' ? digit.toLatin1() - '0' : digit.toLatin1() - 'A' + 10));
  return n;
}

// A settings file in `dir` that keeps one record of each list in memory, so
// the rest spills to the work files; empty when it cannot be written.
QString SpillingSettings(const QTemporaryDir& dir) {
  const QString settings = dir.filePath("morvane.ini");
  QFile file(settings);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("[Limits]\nDiskBufferExponent=0\n");
  return settings;
}

// What the dialog of a chooser given the window as parent offers.
std::pair<QString, QString> DialogOffer(const std::function<QString(QWidget*)>& choose,
                                        QWidget* parent) {
  return testing_dialogs::DialogOffer([&] { return choose(parent); });
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

  // The folder the file dialogs remember is kept here, not in the home
  // directory.
  QTemporaryDir state_;

 private slots:
  void initTestCase() { qputenv("XDG_STATE_HOME", state_.path().toLocal8Bit()); }
  void startsCleared();
  void everyControlHasATooltip();
  void autoCorrectWaits200Ms();
  void dialogsStartInTheLastFolder();
  void checkDuringAPaste_data();
  void checkDuringAPaste();
  void pasteAtTheGeneration0Limit_data();
  void pasteAtTheGeneration0Limit();
  void controlsFitTheWindow();
  void textsFitTheirPlaces_data();
  void textsFitTheirPlaces();
  void clicksDecideCells_data();
  void clicksDecideCells();
  void keysDecideTheCurrentCell_data();
  void keysDecideTheCurrentCell();
  void focusFrameShowsTheKeyboard();
  void boardDisabledDuringDecision();
  void decidedCellsPaintInTheirColours();
  void indicatorHasADarkBorder();
  void autoCorrectAfterTimer_data();
  void autoCorrectAfterTimer();
  void randCorrectShowsFromAndTo();
  void fromAndToStayOrdered_data();
  void fromAndToStayOrdered();
  void limitFields_data();
  void limitFields();
  void clearResetsTheSearch();
  void startPlaysARunToTheLog_data();
  void startPlaysARunToTheLog();
  void autoRestartUntilClear();
  void commandsDuringARun_data();
  void commandsDuringARun();
  void commandsDuringLongExpansion_data();
  void commandsDuringLongExpansion();
  void workDirectoryErrors_data();
  void workDirectoryErrors();
  void settingsErrors_data();
  void settingsErrors();
  void workFileFailure_data();
  void workFileFailure();
  void runFailureShowsTheRolledBackCount();
  void unwritableRunLog();
  void runLimitsFromTheSettingsFile_data();
  void runLimitsFromTheSettingsFile();
  void endDuringARun();
  void endDismissesAMessageBox();
  void closingReleasesTheEngine();
  void endSignalsReachTheEventLoop_data();
  void endSignalsReachTheEventLoop();
  void signalDuringARunRemovesTheWorkFiles_data();
  void signalDuringARunRemovesTheWorkFiles();
  void nativeWindowDestroyed_data();
  void nativeWindowDestroyed();
  void programEndsOnSignal_data();
  void programEndsOnSignal();
  void lostDisplayLeavesNoWorkFiles();
  void checkAnswersWhileTheWindowRuns();
  void checkOfNoDecidedCells();
  void checkDroppedWhenTheCellsChange_data();
  void checkDroppedWhenTheCellsChange();
  void checkFailureShowsAMessage_data();
  void checkFailureShowsAMessage();
  void checkAnswersDuringALongDecision();
  void failedDecisionShowsTheCountBeforeIt_data();
  void failedDecisionShowsTheCountBeforeIt();
  void pasteARealOrphan_data();
  void pasteARealOrphan();
  void pasteShowsProgressAndStops_data();
  void pasteShowsProgressAndStops();
  void pasteRefusals_data();
  void pasteRefusals();
  void pasteStopsOverMaxParents();
  void pasteThenUndoCellByCell();
  void copyAndSaveTheDecidedCells();
  void shortcutsFollowTheFocus();
  void screenshot();
};

void WindowTest::startsCleared() {
  Fixture f;
  QCOMPARE(f.w().windowTitle(), QString("Tovrel"));
  QCOMPARE(f.Counters(), QStringList({"0", "0", "0", "0", " ", " "}));
  QCOMPARE(f.w().Pole->CurrentCell(), QPoint(21, 21));
  QCOMPARE(IndicatorState(f.w().IndicatorColour()), -1);
  QVERIFY(f.messages.isEmpty());
}

// Every control lies inside the client area and beside the board, and the
// board's 42 cells with their grid lines fill its client area exactly.
// The menu bar spans the top of the window and the client area, below it,
// takes the rest: the controls keep their places in the client area.
void WindowTest::controlsFitTheWindow() {
  Fixture f;
  f.w().show();
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
  const QRect menu = f.w().MenuBar->geometry();
  QCOMPARE(menu.topLeft(), QPoint(0, 0));
  QCOMPARE(menu.width(), f.w().width());
  QCOMPARE(f.w().ClientArea->geometry(),
           QRect(0, menu.height(), f.w().width(), f.w().height() - menu.height()));
  const QRect client = f.w().ClientArea->rect();
  const QRect board = f.w().Pole->geometry();
  QCOMPARE(board, QRect(8, 8, 465, 465));
  QCOMPARE(f.w().Pole->contentsRect().size(), QSize(42 * 11 - 1, 42 * 11 - 1));
  for (QWidget* child : f.w().ClientArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVERIFY2(client.contains(child->geometry()), qPrintable(child->metaObject()->className()));
    if (child != f.w().Pole) QVERIFY(!board.intersects(child->geometry()));
  }
  // The Cells field has its caption on its left, in the Check row.
  QCOMPARE(f.w().lbCells->buddy(), f.w().seCells);
  QVERIFY(f.w().lbCells->geometry().right() < f.w().seCells->x());
  QVERIFY(f.w().seCells->geometry().top() >= f.w().btCheck->geometry().top());
}

// Each label's widest text, measured with its own font, ends before the
// control to its right (or the client area's edge) and above the bottom; each
// check box and button caption fits the room its style gives the text. The
// window picks its font, so this holds whatever the desktop's font is: every
// family the machine has is tried as the desktop's font.
void WindowTest::textsFitTheirPlaces_data() {
  QTest::addColumn<QString>("desktopFamily");  // empty: the desktop's font as it is
  QTest::newRow("desktop font") << QString();
  const QStringList families = QFontDatabase::families();
  for (int i = 0; i < families.size(); ++i) QTest::addRow("desktop family %d", i) << families[i];
}

void WindowTest::textsFitTheirPlaces() {
  QFETCH(QString, desktopFamily);
  const QFont desktop = QApplication::font();
  struct RestoreFont {
    QFont font;
    ~RestoreFont() { QApplication::setFont(font); }
  } restore{desktop};
  if (!desktopFamily.isEmpty()) QApplication::setFont(QFont(desktopFamily, 9));
  Fixture f;
  TForm1& w = f.w();
  const int edge = w.width();
  struct Place {
    QLabel* label;
    QString text;
    int right;  // the first column that is not the label's
  };
  const Place places[] = {
      {w.Label5, "ON:", w.Label1->x()},
      {w.Label6, "OFF:", w.Label2->x()},
      {w.Label7, "ON+OFF:", w.Label3->x()},
      {w.Label8, "Gen 0:", w.Label4->x()},
      {w.Label1, "256", edge},
      {w.Label2, "256", edge},
      {w.Label3, "256", edge},
      {w.Label4, "256", edge},
      {w.Label10, "Parents count:", edge},
      {w.Label9, "99999999999", edge},
      {w.Label11, "Old value", edge},
      {w.Label12, "99999999999", edge},
      {w.Label13, "OFF Odds", edge},
      {w.Label14, "From", w.Label15->x()},
      {w.Label15, "To", edge},
      {w.Label16, "Recommended:", w.PaintBox1->x()},
      {w.Label20, "Blunder %", w.seBlunder->x()},
      {w.Label17, "Limits:", edge},
      {w.Label18, "Factor", edge},
      {w.Label19, "AddMember", edge},
      {w.lbCells, "Cells:", w.seCells->x()},
  };
  for (const Place& place : places) {
    const QFontMetrics metrics(place.label->font());
    const QRect text = metrics.boundingRect(place.text).translated(place.label->pos());
    QVERIFY2(text.left() >= place.label->x() - 1 && text.right() < place.right,
             qPrintable(QString("\"%1\" spans %2..%3, room %4..%5 in %6")
                            .arg(place.text)
                            .arg(text.left())
                            .arg(text.right())
                            .arg(place.label->x())
                            .arg(place.right - 1)
                            .arg(QFontInfo(place.label->font()).family())));
    QVERIFY(place.label->y() + metrics.height() <= w.ClientArea->height());
  }
  for (QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
    const QRect room = button->style()->subElementRect(
        checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
    const int width = QFontMetrics(button->font()).boundingRect(button->text()).width();
    QVERIFY2(
        width <= room.width(),
        qPrintable(
            QString("\"%1\" needs %2, room %3").arg(button->text()).arg(width).arg(room.width())));
  }
  QCOMPARE(QFontInfo(w.font()).pointSize(), 8);
}

void WindowTest::clicksDecideCells_data() {
  QTest::addColumn<QString>("clicks");
  QTest::addColumn<int>("odds");
  QTest::addColumn<QStringList>("counters");  // ON, OFF, ON+OFF, Gen 0, parents, old value
  QTest::addColumn<int>("indicator");
  QTest::newRow("left decides ON")
      << "L21,21" << 0 << QStringList{"1", "0", "1", "9", "140", " "} << 1;
  QTest::newRow("bias towards OFF")
      << "L21,21" << 50 << QStringList{"1", "0", "1", "9", "140", " "} << 0;
  QTest::newRow("right decides OFF")
      << "R21,21" << 0 << QStringList{"0", "1", "1", "9", "372", " "} << 1;
  QTest::newRow("right flips ON") << "L21,21 R21,21" << 0
                                  << QStringList{"0", "1", "1", "9", "372", " "} << 1;
  QTest::newRow("left again undoes")
      << "L21,21 L21,21" << 0 << QStringList{"0", "0", "0", "0", "1", " "} << 2;
  QTest::newRow("second cell, bias 25")
      << "L21,21 L22,21" << 25 << QStringList{"2", "0", "2", "12", "417", "140"} << 1;
  QTest::newRow("second cell, bias 26")
      << "L21,21 L22,21" << 26 << QStringList{"2", "0", "2", "12", "417", "140"} << 0;
  QTest::newRow("middle button selects only")
      << "M30,5" << 0 << QStringList{"0", "0", "0", "0", " ", " "} << -1;
}

void WindowTest::clicksDecideCells() {
  QFETCH(QString, clicks);
  QFETCH(int, odds);
  QFETCH(QStringList, counters);
  QFETCH(int, indicator);
  Fixture f;
  f.w().seOdds->setValue(odds);
  f.Clicks(clicks);
  QCOMPARE(f.Counters(), counters);
  QCOMPARE(IndicatorState(f.w().IndicatorColour()), indicator);
  const QString last = clicks.split(' ').last().mid(1);
  QCOMPARE(f.w().Pole->CurrentCell(),
           QPoint(last.split(',')[0].toInt(), last.split(',')[1].toInt()));
}

// Space and Enter are a left click on the current cell, Backspace and Delete
// a right click; the arrow keys move the current cell. Each key script must
// leave the same counters, indicator, board and current cell as its clicks.
void WindowTest::keysDecideTheCurrentCell_data() {
  QTest::addColumn<QList<int>>("keys");  // a negative key is an auto-repeated press
  QTest::addColumn<QString>("clicks");
  QTest::newRow("Space") << QList<int>{Qt::Key_Space} << "L21,21";
  QTest::newRow("Return") << QList<int>{Qt::Key_Return} << "L21,21";
  QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << "L21,21";
  QTest::newRow("Backspace") << QList<int>{Qt::Key_Backspace} << "R21,21";
  QTest::newRow("Delete") << QList<int>{Qt::Key_Delete} << "R21,21";
  QTest::newRow("Space twice undoes")
      << QList<int>{Qt::Key_Space, Qt::Key_Space} << "L21,21 L21,21";
  QTest::newRow("Delete flips") << QList<int>{Qt::Key_Space, Qt::Key_Delete} << "L21,21 R21,21";
  QTest::newRow("arrows move") << QList<int>{Qt::Key_Right,     Qt::Key_Space, Qt::Key_Down,
                                             Qt::Key_Backspace, Qt::Key_Left,  Qt::Key_Up,
                                             Qt::Key_Up}
                               << "L22,21 R22,22 M21,20";
  QTest::newRow("held Space decides once") << QList<int>{Qt::Key_Space, -Qt::Key_Space} << "L21,21";
  QTest::newRow("held Delete decides once")
      << QList<int>{Qt::Key_Delete, -Qt::Key_Delete} << "R21,21";
}

void WindowTest::keysDecideTheCurrentCell() {
  QFETCH(QList<int>, keys);
  QFETCH(QString, clicks);
  Fixture byKeys, byClicks;
  for (int key : keys) {
    if (key > 0) {
      QTest::keyClick(byKeys.w().Pole, Qt::Key(key));
    } else {
      QKeyEvent held(QEvent::KeyPress, -key, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(byKeys.w().Pole, &held);
    }
  }
  byClicks.Clicks(clicks);
  QCOMPARE(byKeys.Counters(), byClicks.Counters());
  QCOMPARE(byKeys.w().IndicatorColour(), byClicks.w().IndicatorColour());
  QCOMPARE(byKeys.w().Pole->CurrentCell(), byClicks.w().Pole->CurrentCell());
  QCOMPARE(byKeys.w().Pole->grab().toImage(), byClicks.w().Pole->grab().toImage());
  QCOMPARE(byKeys.w().Engine()->Decisions().size(), byClicks.w().Engine()->Decisions().size());
}

// The board's border shows the highlight colour exactly while the board has
// the keyboard; the cells look the same either way.
void WindowTest::focusFrameShowsTheKeyboard() {
  Fixture f;
  QVERIFY(f.Activate());
  const QColor highlight = f.w().Pole->palette().color(QPalette::Highlight);
  const QPoint border(1, 200);
  f.w().Pole->setFocus();
  QTRY_VERIFY(f.w().Pole->hasFocus());
  const QImage focused = f.w().Pole->grab().toImage();
  f.w().btClear->setFocus();
  QTRY_VERIFY(!f.w().Pole->hasFocus());
  const QImage unfocused = f.w().Pole->grab().toImage();
  QCOMPARE(focused.pixelColor(border), highlight);
  QVERIFY(unfocused.pixelColor(border) != highlight);
  QCOMPARE(focused.pixelColor(CellCentre(0, 0)), unfocused.pixelColor(CellCentre(0, 0)));
  QCOMPARE(focused.copy(f.w().Pole->contentsRect()), unfocused.copy(f.w().Pole->contentsRect()));
}

void WindowTest::boardDisabledDuringDecision() {
  Fixture f;
  QList<bool> enabled;
  auto repaint = f.w().Engine()->Hooks().Repaint;
  f.w().Engine()->Hooks().Repaint = [&] {
    enabled << f.w().Pole->isEnabled();
    repaint();
  };
  f.Click(21, 21);
  QVERIFY(!enabled.isEmpty());
  QVERIFY(!enabled.contains(true));
  QVERIFY(f.w().Pole->isEnabled());
}

// Colours are stored blue-high: a swapped conversion paints olive as teal.
void WindowTest::decidedCellsPaintInTheirColours() {
  Fixture f;
  f.Click(21, 21);
  f.Click(23, 23, Qt::RightButton);
  const QImage board = f.w().Pole->grab().toImage();
  QCOMPARE(board.pixelColor(CellCentre(21, 21)), QColor(128, 128, 0));               // ON
  QCOMPARE(board.pixelColor(CellCentre(23, 23)), QColor(255, 255, 255));             // OFF
  QCOMPARE(board.pixelColor(CellCentre(22, 21)), QColor(192, 192, 192));             // generation 0
  QCOMPARE(board.pixelColor(CellCentre(0, 0)), QColor(128, 128, 128));               // free
  QCOMPARE(board.pixelColor(CellCentre(0, 0) + QPoint(5, 0)), QColor(0, 255, 255));  // grid line
  const QImage indicator = f.w().PaintBox1->grab().toImage();
  QCOMPARE(indicator.pixelColor(5, 5), QColor(128, 128, 0));  // recommends ON
}

// The indicator square has a dark 1-pixel border, so white (OFF) shows on
// the light window background.
void WindowTest::indicatorHasADarkBorder() {
  Fixture f;
  f.w().seOdds->setValue(99);  // a bias that recommends OFF
  f.Click(21, 21);
  QCOMPARE(IndicatorState(f.w().IndicatorColour()), 0);
  const QImage indicator = f.w().PaintBox1->grab().toImage();
  QCOMPARE(indicator.size(), QSize(10, 10));
  QCOMPARE(indicator.pixelColor(5, 5), QColor(255, 255, 255));
  for (const QPoint edge : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 9), QPoint(9, 9), QPoint(4, 0),
                            QPoint(0, 4), QPoint(9, 4), QPoint(4, 9)})
    QVERIFY2(indicator.pixelColor(edge).lightness() < 100,
             qPrintable(QString("(%1, %2)").arg(edge.x()).arg(edge.y())));
  QCOMPARE(indicator.pixelColor(1, 1), QColor(255, 255, 255));
}

void WindowTest::autoCorrectAfterTimer_data() {
  QTest::addColumn<QString>("clicks");
  QTest::addColumn<int>("odds");
  QTest::addColumn<QStringList>("counters");  // ON, OFF, parents after the timer
  QTest::newRow("ON flipped to recommended OFF") << "L21,21" << 50 << QStringList{"0", "1", "372"};
  QTest::newRow("ON kept when recommended") << "L21,21" << 0 << QStringList{"1", "0", "140"};
  QTest::newRow("OFF flipped to recommended ON") << "R21,21" << 0 << QStringList{"1", "0", "140"};
  QTest::newRow("undo left alone") << "L21,21 L21,21" << 50 << QStringList{"0", "0", "1"};
}

void WindowTest::autoCorrectAfterTimer() {
  QFETCH(QString, clicks);
  QFETCH(int, odds);
  QFETCH(QStringList, counters);
  Fixture f;
  f.w().cbAutoCorr->setChecked(true);
  f.w().seOdds->setValue(odds);
  f.Clicks(clicks);
  QVERIFY(f.w().Timer1->isActive());
  QTRY_VERIFY(!f.w().Timer1->isActive());
  QCOMPARE(QStringList({f.w().Label1->text(), f.w().Label2->text(), f.w().Label9->text()}),
           counters);
}

void WindowTest::randCorrectShowsFromAndTo() {
  Fixture f;
  QList<QWidget*> shown{f.w().Label14, f.w().Label15, f.w().seFrom};
  for (QWidget* widget : shown) QVERIFY(widget->isHidden());
  QTest::mouseClick(f.w().cbRandCorr, Qt::LeftButton);
  QVERIFY(f.w().cbRandCorr->isChecked());
  for (QWidget* widget : shown) QVERIFY(!widget->isHidden());
  QTest::mouseClick(f.w().cbRandCorr, Qt::LeftButton);
  for (QWidget* widget : shown) QVERIFY(widget->isHidden());
}

void WindowTest::fromAndToStayOrdered_data() {
  QTest::addColumn<bool>("leaveFrom");  // the field typed into and left; else To
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("other");  // the other field's value
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::newRow("From above To raises To") << true << "20" << 10 << 20 << 20;
  QTest::newRow("To below From lowers From") << false << "10" << 20 << 10 << 10;
  QTest::newRow("From below To kept") << true << "5" << 10 << 5 << 10;
  QTest::newRow("To above From kept") << false << "30" << -5 << -5 << 30;
  QTest::newRow("From not a number reads -99") << true << "-" << 10 << -99 << 10;
  QTest::newRow("To not a number reads -99") << false << "-" << 0 << -99 << -99;
}

void WindowTest::fromAndToStayOrdered() {
  QFETCH(bool, leaveFrom);
  QFETCH(QString, typed);
  QFETCH(int, other);
  QFETCH(int, from);
  QFETCH(int, to);
  Fixture f;
  f.w().cbRandCorr->setChecked(true);
  QVERIFY(f.Activate());
  SpinEdit* field = leaveFrom ? f.w().seFrom : f.w().seOdds;
  (leaveFrom ? f.w().seOdds : f.w().seFrom)->setValue(other);
  field->setFocus();
  QTRY_VERIFY(field->hasFocus());
  field->Edit()->clear();
  QTest::keyClicks(field, typed);
  f.w().btClear->setFocus();
  QTRY_VERIFY(!field->hasFocus());
  QCOMPARE(f.w().seFrom->Value(), from);
  QCOMPARE(f.w().seOdds->Value(), to);
  QCOMPARE(f.w().seFrom->text(), QString::number(from));
  QCOMPARE(f.w().seOdds->text(), QString::number(to));
}

// The Limits fields take what their key filters let through and are read
// when left: Factor a number in the locale's form, AddMember a 32-bit
// integer; text that is not one resets the field to 0.
void WindowTest::limitFields_data() {
  QTest::addColumn<bool>("factor");  // else AddMember
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("typed");  // \b is backspace
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("textAfterExit");
  QTest::addColumn<double>("value");
  const auto row = [](const char* name, bool factor, const char* locale, const char* typed,
                      const char* text, const char* textAfterExit, double value) {
    QTest::newRow(name) << factor << locale << typed << text << textAfterExit << value;
  };
  row("Factor: digits", true, "C", "123", "123", "123", 123);
  row("Factor: one separator", true, "C", "1.5", "1.5", "1.5", 1.5);
  row("Factor: second separator ignored", true, "C", "1.2.5", "1.25", "1.25", 1.25);
  row("Factor: letters and signs swallowed", true, "C", "a1-b2+e", "12", "12", 12);
  row("Factor: backspace", true, "C", "12\b3", "13", "13", 13);
  row("Factor: separator typed again after deleting it", true, "C", "1.\b.5", "1.5", "1.5", 1.5);
  row("Factor: comma is the German separator", true, "de_DE", "1,5", "1,5", "1,5", 1.5);
  row("Factor: point swallowed in German", true, "de_DE", "1.5", "15", "15", 15);
  row("Factor: lone separator resets to 0", true, "C", ".", ".", "0", 0);
  row("Factor: empty resets to 0", true, "C", "", "", "0", 0);
  row("AddMember: digits only", false, "C", "12a-3.,4", "1234", "1234", 1234);
  row("AddMember: backspace", false, "C", "0\b7", "7", "7", 7);
  row("AddMember: largest 32-bit", false, "C", "2147483647", "2147483647", "2147483647",
      2147483647);
  row("AddMember: beyond 32 bits resets", false, "C", "2147483648", "2147483648", "0", 0);
  row("AddMember: empty resets", false, "C", "", "", "0", 0);
}

void WindowTest::limitFields() {
  QFETCH(bool, factor);
  QFETCH(QString, locale);
  QFETCH(QString, typed);
  QFETCH(QString, text);
  QFETCH(QString, textAfterExit);
  QFETCH(double, value);
  QLocale::setDefault(QLocale(locale));
  struct RestoreLocale {
    ~RestoreLocale() { QLocale::setDefault(QLocale::c()); }
  } restore;
  Fixture f;
  f.w().Factor = -1;
  f.w().AddMember = -1;
  FilterEdit* field = factor ? f.w().edFactor : f.w().edAddMember;
  QVERIFY(f.Activate());
  field->setFocus();
  field->clear();
  QTest::keyClicks(field, typed);
  QCOMPARE(field->text(), text);
  f.w().btStart->setFocus();
  QTRY_VERIFY(!field->hasFocus());
  QCOMPARE(field->text(), textAfterExit);
  const RunSettings settings = f.w().Settings();
  QCOMPARE(factor ? f.w().Factor : double(f.w().AddMember), value);
  QCOMPARE(factor ? settings.factor : double(settings.addMember), value);
  // The other field is left as it was.
  QCOMPARE(factor ? double(f.w().AddMember) : f.w().Factor, -1.0);
}

void WindowTest::clearResetsTheSearch() {
  Fixture f;
  f.Clicks("L21,21 R22,21 L30,30");
  const auto indicator = f.w().IndicatorColour();
  QTest::mouseClick(f.w().btClear, Qt::LeftButton);
  QCOMPARE(f.Counters(), QStringList({"0", "0", "0", "0", " ", " "}));
  QCOMPARE(f.w().Pole->CurrentCell(), QPoint(21, 21));
  QCOMPARE(f.w().IndicatorColour(), indicator);
  const QImage board = f.w().Pole->grab().toImage();
  QCOMPARE(board.pixelColor(CellCentre(21, 21)), QColor(128, 128, 128));
  f.Click(21, 21);
  QCOMPARE(f.w().Label9->text(), QString("140"));
}

void WindowTest::startPlaysARunToTheLog_data() {
  QTest::addColumn<int>("odds");
  QTest::addColumn<bool>("autoCorrect");
  QTest::addColumn<int>("cells");
  QTest::addColumn<QString>("flags");
  QTest::addColumn<QString>("parents");
  QTest::addColumn<int>("onCells");
  // Every choice OFF, uncorrected.
  QTest::newRow("all OFF") << -99 << false << 3 << "   "
                           << "14066" << 0;
  // Every choice OFF, corrected to the value that leaves fewer parents: ON
  // for each of the first nine spiral cells.
  QTest::newRow("corrected") << 0 << true << 9 << " A "
                             << "7268" << 9;
}

void WindowTest::startPlaysARunToTheLog() {
  QFETCH(int, odds);
  QFETCH(bool, autoCorrect);
  QFETCH(int, cells);
  QFETCH(QString, flags);
  QFETCH(QString, parents);
  QFETCH(int, onCells);
  WindowOptions options;
  options.seed = 7;
  Fixture f(options);
  f.w().seCells->setValue(cells);
  f.w().seOdds->setValue(odds);
  f.w().cbAutoCorr->setChecked(autoCorrect);
  f.Click(30, 30);  // a manual decision the run clears away
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);

  const QStringList lines = f.LogLines();
  QCOMPARE(lines.size(), 1);
  const auto match = LogTail.match(lines[0]);
  QVERIFY2(match.hasMatch(), qPrintable(lines[0]));
  QCOMPARE(match.captured(1) + match.captured(2), flags);
  QCOMPARE(match.captured(3), QString("0"));
  QCOMPARE(match.captured(4), QString::number(odds));
  QCOMPARE(match.captured(5), QString::number(cells));
  QCOMPARE(match.captured(6), parents);
  QCOMPARE(OnBits(match.captured(7)), onCells);
  QCOMPARE(f.w().Label3->text(), QString::number(cells));
  QCOMPARE(f.w().Label1->text(), QString::number(onCells));
  QCOMPARE(f.w().Label9->text(), parents);
  const BoardPos last = SpiralOrder[cells - 1];
  QCOMPARE(f.w().Pole->CurrentCell(), QPoint(last.col, last.row));
  QVERIFY(!f.w().Timer2->isActive());
  QVERIFY(f.messages.isEmpty());
}

void WindowTest::autoRestartUntilClear() {
  Fixture f;
  f.w().seCells->setValue(3);
  f.w().cbAutoCorr->setChecked(true);
  f.w().cbAutoCalc->setChecked(true);
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  QCOMPARE(f.LogLines().size(), 1);
  QVERIFY(f.w().Timer2->isActive());
  QTRY_VERIFY(f.LogLines().size() >= 3);
  QTest::mouseClick(f.w().btClear, Qt::LeftButton);
  const qsizetype logged = f.LogLines().size();
  // The restart that was waiting comes and plays no run, so none follows.
  QTRY_VERIFY(!f.w().Timer2->isActive());
  QCOMPARE(f.LogLines().size(), logged);
  QCOMPARE(f.Counters(), QStringList({"0", "0", "0", "0", " ", " "}));
}

// The run processes events after every step: Clear ends it without a log
// line, Start plays a new run in its place.
void WindowTest::commandsDuringARun_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<int>("logged");
  QTest::addColumn<QString>("cells");
  QTest::newRow("Clear") << "Clear" << 0 << "0";
  QTest::newRow("Start") << "Start" << 1 << "4";
}

void WindowTest::commandsDuringARun() {
  QFETCH(QString, command);
  QFETCH(int, logged);
  QFETCH(QString, cells);
  Fixture f;
  f.w().seCells->setValue(4);
  f.w().cbAutoCorr->setChecked(true);
  f.w().cbAutoCalc->setChecked(true);
  bool running = false;
  QTimer::singleShot(0, f.window.get(), [&] {
    running = f.w().Run()->Running();
    QTest::mouseClick(command == "Clear" ? f.w().btClear : f.w().btStart, Qt::LeftButton);
  });
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  QVERIFY(running);
  QCOMPARE(f.LogLines().size(), logged);
  QCOMPARE(f.w().Label3->text(), cells);
  QCOMPARE(f.w().Timer2->isActive(), command == "Start");
}

// Three OFF cells along the spiral leave 14066 parents, so deciding the
// fourth reads more than 10 000 of them and processes events on the way:
// the command runs while the engine is busy with that decision.
void WindowTest::commandsDuringLongExpansion_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("Clear") << "Clear";
  QTest::newRow("Start") << "Start";
  QTest::newRow("close") << "close";
  QTest::newRow("End") << "End";
  QTest::newRow("board click") << "click";
}

void WindowTest::commandsDuringLongExpansion() {
  QFETCH(QString, command);
  Fixture f;
  f.w().seCells->setValue(3);
  f.w().cbAutoCorr->setChecked(command == "Start");
  f.w().show();
  for (int i = 0; i < 3; ++i) f.Click(SpiralOrder[i].col, SpiralOrder[i].row, Qt::RightButton);
  QCOMPARE(f.w().Label9->text(), QString("14066"));

  bool busy = false;
  QString progress;
  QSignalSpy closed(f.window.get(), &TForm1::Closed);
  QTimer::singleShot(0, f.window.get(), [&] {
    busy = f.w().Engine()->Busy();
    progress = f.w().Label9->text();
    if (command == "Clear") QTest::mouseClick(f.w().btClear, Qt::LeftButton);
    if (command == "Start") QTest::mouseClick(f.w().btStart, Qt::LeftButton);
    if (command == "close") QVERIFY(!f.w().close());
    if (command == "End") f.w().End();
    if (command == "click") f.Click(10, 10);
  });
  f.Click(SpiralOrder[3].col, SpiralOrder[3].row, Qt::RightButton);
  QVERIFY(busy);
  QCOMPARE(progress.toLongLong() > 0, true);

  if (command == "click") {  // ignored: the decision in progress completes
    QCOMPARE(f.Counters(), QStringList({"0", "4", "4", "16", "22917", "14066"}));
    QCOMPARE(f.w().Engine()->Table().BoardAt(10, 10), uint8_t(StateFree));
  } else if (command == "Start") {  // the decision is cancelled, then the run plays
    QTRY_COMPARE(f.LogLines().size(), 1);
    QCOMPARE(f.w().Label3->text(), QString("3"));
  } else {  // the decision is cancelled and the search cleared
    QCOMPARE(f.Counters(), QStringList({"0", "0", "0", "0", " ", " "}));
    if (command == "close" || command == "End") {
      QTRY_VERIFY(!f.w().isVisible());
      QCOMPARE(closed.count(), 1);
    }
  }
  QVERIFY(!f.w().Engine()->Busy());
  QVERIFY(f.messages.isEmpty());
}

void WindowTest::workDirectoryErrors_data() {
  QTest::addColumn<bool>("locked");  // else the directory is missing
  QTest::newRow("in use by another process") << true;
  QTest::newRow("missing directory") << false;
}

// The window opens without its work files, says why, and takes up the
// search once the directory can be used.
void WindowTest::workDirectoryErrors() {
  QFETCH(bool, locked);
  QTemporaryDir base;
  const std::string workDir = (base.path() + "/work").toStdString();
  std::unique_ptr<WorkDirLock> lock;
  if (locked) {
    QVERIFY(QDir().mkdir(base.path() + "/work"));
    lock = std::make_unique<WorkDirLock>(workDir);
  }
  WindowOptions options;
  options.workDir = workDir;
  Fixture f(options);
  ShowStartUpMessages(f);
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].contains(QString::fromStdString(workDir + "/workfiles.lock")),
           qPrintable(f.messages[0]));
  QCOMPARE(f.Counters(), QStringList({"0", "0", "0", "0", " ", " "}));

  f.Click(21, 21);
  QCOMPARE(f.messages.size(), 2);
  QVERIFY(f.w().Engine() == nullptr);
  f.w().grab();  // paints without an engine

  lock.reset();
  if (!locked) QVERIFY(QDir().mkdir(base.path() + "/work"));
  f.Click(21, 21);
  QCOMPARE(f.messages.size(), 2);
  QCOMPARE(f.w().Label9->text(), QString("140"));
}

void WindowTest::settingsErrors_data() {
  QTest::addColumn<QString>("content");  // empty: the settings path is a directory
  QTest::addColumn<QString>("reason");
  QTest::newRow("out of range") << "[Limits]\nMemoryBuffer=-5\n"
                                << "out of range";
  QTest::newRow("not a file") << ""
                              << "not a regular file";
}

void WindowTest::settingsErrors() {
  QFETCH(QString, content);
  QFETCH(QString, reason);
  QTemporaryDir base;
  const QString settings = base.filePath("morvane.ini");
  if (content.isEmpty()) {
    QVERIFY(QDir().mkdir(settings));
  } else {
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.toUtf8());
  }
  WindowOptions options;
  options.settingsFile = settings.toStdString();
  Fixture f(options);
  ShowStartUpMessages(f);
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].contains(settings) && f.messages[0].contains(reason),
           qPrintable(f.messages[0]));
  f.Click(21, 21);
  QCOMPARE(f.w().Label9->text(), QString("140"));
}

// Work files that cannot be written: the decision is rolled back and the
// message names the file; once the disk takes data again the search goes on.
class FailingFileIO : public SystemFileIO {
 public:
  bool fail = false;
  int Write(int handle, const void* data, size_t bytes) override {
    return fail ? -ENOSPC : SystemFileIO::Write(handle, data, bytes);
  }
};

void WindowTest::workFileFailure_data() {
  QTest::addColumn<bool>("start");  // else a click on the board
  QTest::newRow("board click") << false;
  QTest::newRow("Start") << true;
}

void WindowTest::workFileFailure() {
  QFETCH(bool, start);
  QTemporaryDir base;
  const QString settings = SpillingSettings(base);
  QVERIFY(!settings.isEmpty());
  FailingFileIO io;
  WindowOptions options;
  options.settingsFile = settings.toStdString();
  options.io = &io;
  Fixture f(options);
  f.w().seCells->setValue(2);
  f.w().cbAutoCorr->setChecked(true);

  io.fail = true;
  if (start)
    QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  else
    f.Click(21, 21);
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].contains(f.Path("workfile")) &&
               f.messages[0].contains(QString::fromLocal8Bit(strerror(ENOSPC))),
           qPrintable(f.messages[0]));
  QCOMPARE(f.w().Engine()->Table().BoardAt(21, 21), uint8_t(StateFree));
  QCOMPARE(f.LogLines().size(), 0);
  QVERIFY(!f.w().Timer2->isActive());

  io.fail = false;
  QTest::mouseClick(f.w().btClear, Qt::LeftButton);
  f.Click(21, 21);
  QCOMPARE(f.w().Label9->text(), QString("140"));
  QCOMPARE(f.messages.size(), 1);
}

// A run whose work file fails part way through a long decision rolls that
// decision back: the parent count shown is the engine's count from before it,
// not the last progress report of the decision.
void WindowTest::runFailureShowsTheRolledBackCount() {
  FailingFileIO io;
  WindowOptions options;
  options.io = &io;
  Fixture f(options);
  f.w().seCells->setValue(4);
  f.w().seOdds->setValue(-99);  // every cell OFF: 14066 parents after three
  QString progress;
  QTimer failInsideADecision;
  failInsideADecision.setInterval(0);
  QObject::connect(&failInsideADecision, &QTimer::timeout, [&] {
    if (!f.w().Engine()->Busy()) return;
    progress = f.w().Label9->text();
    io.fail = true;
    failInsideADecision.stop();
  });
  failInsideADecision.start();
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  QVERIFY(io.fail);
  QVERIFY(progress.toLongLong() > 0 && progress != "14066");
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].startsWith("The run stopped at step 3: Work file "),
           qPrintable(f.messages[0]));
  QCOMPARE(f.w().Engine()->ParentCount(), 14066);
  QCOMPARE(f.Counters(), QStringList({"0", "3", "3", "15", "14066", "2273"}));
  QCOMPARE(f.LogLines().size(), 0);
}

// The run log is checked at start-up: one message names it and says that
// runs go unlogged. Start then plays without logging and without another
// message, also when AutoRestart plays run after run, and once the log can be
// written the next run is logged.
void WindowTest::unwritableRunLog() {
  QTemporaryDir base;
  const QString log = base.filePath("missing/morvane.log");
  WindowOptions options;
  options.logFile = log.toStdString();
  Fixture f(options);
  ShowStartUpMessages(f);
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].contains(log) && f.messages[0].contains("No such file") &&
               f.messages[0].contains("not logged"),
           qPrintable(f.messages[0]));
  f.w().seCells->setValue(2);
  f.w().cbAutoCorr->setChecked(true);
  f.w().cbAutoCalc->setChecked(true);
  QSignalSpy restarts(f.w().Timer2, &QTimer::timeout);
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  QCOMPARE(f.w().Label3->text(), QString("2"));
  QTRY_VERIFY(restarts.count() >= 3);
  QTest::mouseClick(f.w().btClear, Qt::LeftButton);
  QCOMPARE(f.messages.size(), 1);
  QVERIFY(!QFile::exists(log));

  QVERIFY(QDir().mkdir(base.filePath("missing")));
  f.w().cbAutoCalc->setChecked(false);
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  QCOMPARE(f.messages.size(), 1);
  QCOMPARE(f.LogLines().size(), 1);
}

// The settings file's [Limits] Cells is the Cells field's value at start, and
// a run over its MaxParents is abandoned unlogged, AutoRestart going on. Every
// cell OFF leaves 372, 2273 and 14066 parents after the first three cells.
void WindowTest::runLimitsFromTheSettingsFile_data() {
  QTest::addColumn<QString>("settings");
  QTest::addColumn<int>("logged");
  QTest::addColumn<QStringList>("counters");
  QTest::newRow("Cells") << "[Limits]\nCells=3\n"
                         << 1 << QStringList({"0", "3", "3", "15", "14066", "2273"});
  QTest::newRow("MaxParents") << "[Limits]\nCells=3\nMaxParents=1000\n"
                              << 0 << QStringList({"0", "2", "2", "12", "2273", "372"});
}

void WindowTest::runLimitsFromTheSettingsFile() {
  QFETCH(QString, settings);
  QFETCH(int, logged);
  QFETCH(QStringList, counters);
  QTemporaryDir base;
  QFile file(base.filePath("morvane.ini"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(settings.toUtf8());
  file.close();
  WindowOptions options;
  options.settingsFile = file.fileName().toStdString();
  Fixture f(options);
  QCOMPARE(f.w().seCells->value(), 3);
  f.w().seOdds->setValue(-99);
  f.w().cbAutoCalc->setChecked(true);
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  QCOMPARE(f.LogLines().size(), logged);
  QCOMPARE(f.Counters(), counters);
  QVERIFY(f.w().Timer2->isActive());
  QTest::mouseClick(f.w().btClear, Qt::LeftButton);
  QVERIFY(f.messages.isEmpty());
}

// Ending the window from outside during a run stops the run as Clear does
// (no log line, no restart) and then closes the window, once.
void WindowTest::endDuringARun() {
  Fixture f;
  f.w().seCells->setValue(4);
  f.w().cbAutoCorr->setChecked(true);
  f.w().cbAutoCalc->setChecked(true);
  f.w().show();
  QSignalSpy closed(f.window.get(), &TForm1::Closed);
  bool running = false;
  QTimer::singleShot(0, f.window.get(), [&] {
    running = f.w().Run()->Running();
    f.w().End();
  });
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  QVERIFY(running);
  QTRY_COMPARE(closed.count(), 1);
  QVERIFY(!f.w().isVisible());
  QVERIFY(!f.w().Run()->Running());
  QVERIFY(!f.w().Timer2->isActive());
  QCOMPARE(f.LogLines().size(), 0);
  QCOMPARE(f.Counters(), QStringList({"0", "0", "0", "0", " ", " "}));
}

// A message box waiting for an answer does not keep the window from ending.
void WindowTest::endDismissesAMessageBox() {
  Fixture f;
  f.w().show();
  QSignalSpy closed(f.window.get(), &TForm1::Closed);
  bool answered = false;
  QTimer::singleShot(0, f.window.get(), [&] {
    QTimer::singleShot(0, f.window.get(), [&] { f.w().End(); });
    QMessageBox::warning(f.window.get(), "Tovrel", "waiting");
    answered = true;
  });
  QTRY_VERIFY(answered);
  QTRY_COMPARE(closed.count(), 1);
  QVERIFY(!f.w().isVisible());
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Destroying the window closes every work file and lets go of the work
// directory: the engine goes with the window.
class CountingFileIO : public SystemFileIO {
 public:
  std::set<int> open;
  int created = 0;
  int Create(const std::string& path) override {
    const int handle = SystemFileIO::Create(path);
    if (handle >= 0) open.insert(handle), ++created;
    return handle;
  }
  void Close(int handle) override {
    open.erase(handle);
    SystemFileIO::Close(handle);
  }
};

void WindowTest::closingReleasesTheEngine() {
  QTemporaryDir base;
  const QString settings = SpillingSettings(base);
  QVERIFY(!settings.isEmpty());
  CountingFileIO io;
  WindowOptions options;
  options.settingsFile = settings.toStdString();
  options.io = &io;
  Fixture f(options);
  f.Clicks("L21,21 R22,21");
  QVERIFY(io.created > 0);
  QVERIFY(!io.open.empty());
  f.w().show();
  QVERIFY(f.w().close());
  f.window.reset();
  QVERIFY(io.open.empty());
  WorkDirLock lock(f.dir.path().toStdString());  // throws while another holds it
}

// Each ending signal is caught by its handler and reported from the event
// loop; once the catcher is gone, the earlier disposition is back.
void WindowTest::endSignalsReachTheEventLoop_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << SIGTERM;
  QTest::newRow("SIGHUP") << SIGHUP;
  QTest::newRow("SIGINT") << SIGINT;
}

void WindowTest::endSignalsReachTheEventLoop() {
  QFETCH(int, signal);
  struct sigaction ignore {
  }, before{}, after{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  QCOMPARE(::sigaction(signal, &ignore, &before), 0);
  {
    EndSignals catcher;
    QSignalSpy raised(&catcher, &EndSignals::Raised);
    QCOMPARE(::raise(signal), 0);
    QTRY_COMPARE(raised.count(), 1);
    QCOMPARE(raised[0][0].toInt(), signal);
  }
  QCOMPARE(::sigaction(signal, &before, &after), 0);
  QVERIFY(after.sa_handler == SIG_IGN);
}

// The work files in `dir`, also those waiting for their removal.
QStringList WorkFilesIn(const QString& dir) {
  QStringList files = QDir(dir).entryList({"workfile*"}, QDir::Files);
  files.removeAll("workfiles.lock");
  return files;
}

// An ending signal that arrives while a run spills to its work files, caught
// and passed to the window as the program does: the run stops without a log
// line, the window closes, and once it is gone no work file is left.
void WindowTest::signalDuringARunRemovesTheWorkFiles_data() {
  endSignalsReachTheEventLoop_data();
}

void WindowTest::signalDuringARunRemovesTheWorkFiles() {
  QFETCH(int, signal);
  QTemporaryDir base;
  const QString settings = SpillingSettings(base);
  QVERIFY(!settings.isEmpty());
  WindowOptions options;
  options.settingsFile = settings.toStdString();
  Fixture f(options);
  EndSignals catcher;
  QObject::connect(&catcher, &EndSignals::Raised, f.window.get(), &TForm1::End);
  QSignalSpy closed(f.window.get(), &TForm1::Closed);
  f.w().show();
  // The run keeps the window answering, so a timer sees its work files appear.
  QStringList spilled;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!spilled.isEmpty() || !f.w().Run()->Running()) return;
    spilled = WorkFilesIn(f.dir.path());
    if (!spilled.isEmpty()) ::raise(signal);
  });
  watch.start(1);
  QTest::mouseClick(f.w().btStart, Qt::LeftButton);
  QTRY_COMPARE(closed.count(), 1);
  QVERIFY2(!spilled.isEmpty(), "the run should have spilled to its work files");
  QVERIFY(!f.w().Run()->Running());
  QCOMPARE(f.LogLines().size(), 0);
  f.window.reset();
  QCOMPARE(WorkFilesIn(f.dir.path()), QStringList());
}

// Only the X server's DestroyNotify for the watched window counts.
void WindowTest::nativeWindowDestroyed_data() {
  QTest::addColumn<QByteArray>("eventType");
  QTest::addColumn<int>("code");
  QTest::addColumn<uint>("window");
  QTest::addColumn<int>("destroyed");
  const uint watched = 0x1a00005;
  QTest::newRow("destroyed") << QByteArray("xcb_generic_event_t") << 17 << watched << 1;
  QTest::newRow("sent by a client")
      << QByteArray("xcb_generic_event_t") << (0x80 | 17) << watched << 1;
  QTest::newRow("another window") << QByteArray("xcb_generic_event_t") << 17 << watched + 1 << 0;
  QTest::newRow("unmapped only") << QByteArray("xcb_generic_event_t") << 18 << watched << 0;
  QTest::newRow("another platform") << QByteArray("windows_generic_MSG") << 17 << watched << 0;
}

void WindowTest::nativeWindowDestroyed() {
  QFETCH(QByteArray, eventType);
  QFETCH(int, code);
  QFETCH(uint, window);
  QFETCH(int, destroyed);
  NativeWindowWatch watch(0x1a00005);
  QSignalSpy spy(&watch, &NativeWindowWatch::Destroyed);
  // DestroyNotify on the wire: code, pad, sequence, event window, window.
  struct {
    uint8_t code, pad;
    uint16_t sequence;
    uint32_t event, window;
    uint8_t rest[20];
  } event{uint8_t(code), 0, 1, window, window, {}};
  qintptr result = 0;
  QVERIFY(!watch.nativeEventFilter(eventType, &event, &result));
  QCOMPARE(spy.count(), destroyed);
}

// The program itself, sent a signal while its window is up, closes the
// window and exits with 128 + the signal's number.
void WindowTest::programEndsOnSignal_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << SIGTERM;
  QTest::newRow("SIGHUP") << SIGHUP;
}

void WindowTest::programEndsOnSignal() {
  QFETCH(int, signal);
  QTemporaryDir cwd;
  QProcess program;
  program.setWorkingDirectory(cwd.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  program.start(MORVANE_PROGRAM, {});
  QVERIFY(program.waitForStarted());
  // The work directory's lock appears once the window has made its engine.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cwd.filePath("workfiles.lock")), 20000);
  QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
  QVERIFY(program.waitForFinished(20000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 128 + signal);
}

// The program on an X server that goes away: the window system ends it through
// exit(), and neither its work files nor the work directory's lock are left.
void WindowTest::lostDisplayLeavesNoWorkFiles() {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) QSKIP("needs the virtual X server Xvfb");
  QProcess server;
  server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
  QVERIFY(server.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 20000);
  const QString display = ":" + QString::fromLatin1(server.readLine()).trimmed();

  QTemporaryDir cwd;
  QFile pattern(cwd.filePath("pattern.rle"));
  QVERIFY(pattern.open(QIODevice::WriteOnly));
  pattern.write("x = 4, y = 3\nobo$2bo$o2bo!\n");  // thousands of parents: work files
  pattern.close();
  QProcess program;
  program.setWorkingDirectory(cwd.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display);
  program.setProcessEnvironment(env);
  program.start(MORVANE_PROGRAM, {"pattern.rle"});
  QVERIFY(program.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cwd.filePath("workfiles.lock")) &&
                               !QDir(cwd.path()).entryList({"workfile?.tmp"}).isEmpty(),
                           20000);
  server.kill();
  QVERIFY(server.waitForFinished(20000));
  QVERIFY(program.waitForFinished(20000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 1);
  QCOMPARE(QDir(cwd.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"pattern.rle"}));
}

// The decisions of the check tests and the box they span.
constexpr const char* CheckedClicks = "L21,21 L22,21 R22,20 L21,20 R20,20";
constexpr int CheckedLeft = 20, CheckedTop = 20, CheckedWidth = 3, CheckedHeight = 2;

// The answer comes back through the event loop: the click returns at once
// with "checking" shown. The parent found steps to every decided cell, and
// the board shows its live cells in the generation-0 colour inside a dark
// outline, which stands out on cells of every colour, the generation-0 one
// too.
void WindowTest::checkAnswersWhileTheWindowRuns() {
  Fixture f;
  f.Clicks(CheckedClicks);
  QTest::mouseClick(f.w().btCheck, Qt::LeftButton);
  QCOMPARE(f.w().lbCheckAnswer->text(), QString("checking"));
  QTRY_COMPARE(f.w().lbCheckAnswer->text(), QString("has a predecessor"));
  const std::vector<uint8_t>& witness = f.w().CheckWitness();
  const int width = CheckedWidth + 2;
  QCOMPARE(witness.size(), size_t(width * (CheckedHeight + 2)));
  const auto alive = [&](int col, int row) {
    return witness[size_t((row - CheckedTop + 1) * width + col - CheckedLeft + 1)] != 0;
  };
  const QImage board = f.w().Pole->grab().toImage();
  for (int row = CheckedTop - 1; row <= CheckedTop + CheckedHeight; ++row)
    for (int col = CheckedLeft - 1; col <= CheckedLeft + CheckedWidth; ++col) {
      const uint8_t state = f.w().Engine()->Table().BoardAt(col, row);
      const QColor centre = board.pixelColor(CellCentre(col, row));
      const QColor corner = board.pixelColor(CellCentre(col, row) - QPoint(5, 5));
      const QColor outline = board.pixelColor(CellCentre(col, row) - QPoint(4, 4));
      if (alive(col, row)) {
        QCOMPARE(centre, QColor(192, 192, 192));
        QCOMPARE(outline, QColor(0x40, 0x40, 0x40));
      } else {
        QCOMPARE(centre, corner);
        QCOMPARE(outline, corner);
      }
      QCOMPARE(corner, StateColour(state));
      if (state != StateOn && state != StateOff) continue;
      int live = 0;
      for (int r = row - 1; r <= row + 1; ++r)
        for (int c = col - 1; c <= col + 1; ++c) live += (r != row || c != col) && alive(c, r);
      QCOMPARE(live == 3 || (live == 2 && alive(col, row)), state == StateOn);
    }
}

// Without decided cells any pattern will do; the answer goes with the first
// decision.
void WindowTest::checkOfNoDecidedCells() {
  Fixture f;
  QTest::mouseClick(f.w().btCheck, Qt::LeftButton);
  QCOMPARE(f.w().lbCheckAnswer->text(), QString("has a predecessor"));
  QVERIFY(f.w().CheckWitness().empty());
  f.Click(21, 21);
  QCOMPARE(f.w().lbCheckAnswer->text(), QString(" "));
}

// A decision, an undo, Clear or closing the window drop the check, answered
// or still running: its answer and its parent are gone for good.
void WindowTest::checkDroppedWhenTheCellsChange_data() {
  QTest::addColumn<bool>("answered");
  QTest::addColumn<QString>("change");
  for (bool answered : {true, false}) {
    const char* when = answered ? "answered" : "running";
    QTest::addRow("decision, %s", when) << answered << "L25,25";
    QTest::addRow("undo, %s", when) << answered << "R20,20";
    QTest::addRow("Clear, %s", when) << answered << "Clear";
    QTest::addRow("close, %s", when) << answered << "close";
  }
}

void WindowTest::checkDroppedWhenTheCellsChange() {
  QFETCH(bool, answered);
  QFETCH(QString, change);
  Fixture f;
  f.Clicks(CheckedClicks);
  QTest::mouseClick(f.w().btCheck, Qt::LeftButton);
  if (answered) QTRY_COMPARE(f.w().lbCheckAnswer->text(), QString("has a predecessor"));
  if (change == "Clear")
    QTest::mouseClick(f.w().btClear, Qt::LeftButton);
  else if (change == "close")
    QVERIFY(f.w().close());
  else
    f.Clicks(change);
  QCOMPARE(f.w().lbCheckAnswer->text(), QString(" "));
  QVERIFY(f.w().CheckWitness().empty());
  // Dropping the check ended its search: an answer it sent on its way is
  // among the posted events, and is not shown.
  QCoreApplication::sendPostedEvents();
  QCOMPARE(f.w().lbCheckAnswer->text(), QString(" "));
  QVERIFY(f.w().CheckWitness().empty());
}

// A check that fails says why in one message; the answer stays blank.
void WindowTest::checkFailureShowsAMessage_data() {
  QTest::addColumn<bool>("outOfMemory");  // else the search throws its own error
  QTest::addColumn<QString>("message");
  QTest::newRow("search error") << false << "the search failed";
  QTest::newRow("out of memory") << true << "Not enough memory to check the decided cells";
}

void WindowTest::checkFailureShowsAMessage() {
  QFETCH(bool, outOfMemory);
  QFETCH(QString, message);
  WindowOptions options;
  options.askBoard = [outOfMemory](const BoardQuestion&,
                                   const std::function<bool()>&) -> PredecessorSearch {
    if (outOfMemory) throw std::bad_alloc();
    throw std::runtime_error("the search failed");
  };
  Fixture f(options);
  f.Clicks(CheckedClicks);
  QTest::mouseClick(f.w().btCheck, Qt::LeftButton);
  QTRY_COMPARE(f.messages.size(), 1);
  QCOMPARE(f.messages[0], message);
  QCOMPARE(f.w().lbCheckAnswer->text(), QString(" "));
  QVERIFY(f.w().CheckWitness().empty());
  QCOMPARE(f.w().Label9->text(), QString::number(f.w().Engine()->ParentCount()));
}

// Check is answered while a decision is still counting its parents: the
// question holds the cell being decided, so the answer stays once the count
// is in.
void WindowTest::checkAnswersDuringALongDecision() {
  Fixture f;
  for (int i = 0; i < 3; ++i) f.Click(SpiralOrder[i].col, SpiralOrder[i].row, Qt::RightButton);
  bool busyAtAnswer = false;
  QTimer::singleShot(0, f.window.get(), [&] {
    QVERIFY(f.w().Engine()->Busy());
    QTest::mouseClick(f.w().btCheck, Qt::LeftButton);
    // The decision waits in its progress report while the answer comes in.
    QTRY_COMPARE(f.w().lbCheckAnswer->text(), QString("has a predecessor"));
    busyAtAnswer = f.w().Engine()->Busy();
  });
  f.Click(SpiralOrder[3].col, SpiralOrder[3].row, Qt::RightButton);
  QVERIFY(busyAtAnswer);
  QCOMPARE(f.w().Label9->text(), QString("22917"));
  QCOMPARE(f.w().lbCheckAnswer->text(), QString("has a predecessor"));
  QVERIFY(!f.w().CheckWitness().empty());
}

// A work file that fails inside a long decision rolls the decision back; its
// message stands beside the count from before it, not a progress value of the
// decision that failed, for a click as for a paste. Three OFF cells along the
// spiral leave 14066 parents, and the fourth reports progress.
void WindowTest::failedDecisionShowsTheCountBeforeIt_data() {
  QTest::addColumn<bool>("paste");    // else a click
  QTest::addColumn<bool>("reserve");  // the disk reserve reached; else the disk full
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("limit");  // where the message says the limit is
  const QString click =
      "The decided cells have more parents than the search can hold: 14066 so far, and those "
      "of the next cell do not fit on the disk. Work file ";
  const QString paste =
      "Clipboard: the pattern has more parents than the search can hold: 14066 after 0 of 1 "
      "cells, and those of the next cell do not fit on the disk. The paste stopped there; the "
      "cells pasted so far stay decided. Work file ";
  const QString full = QString::fromLocal8Bit(strerror(ENOSPC));
  const QString reserve = "(the reserve is [Limits] DiskReserve in the settings file";
  QTest::newRow("click, disk full") << false << false << click << full;
  QTest::newRow("paste, disk full") << true << false << paste << full;
  QTest::newRow("click, disk reserve") << false << true << click << reserve;
  QTest::newRow("paste, disk reserve") << true << true << paste << reserve;
}

// Work files on a disk with room only just above the reserve of 1 GiB while
// `fail` is false, and below it once it is set, so that every transfer asks.
class TightDiskIO : public FailingFileIO {
 public:
  bool reserve = false;
  int Write(int handle, const void* data, size_t bytes) override {
    return reserve ? SystemFileIO::Write(handle, data, bytes)
                   : FailingFileIO::Write(handle, data, bytes);
  }
  std::optional<DiskSpace> FreeSpace(const std::string& dir) override {
    const uint64_t reserved = uint64_t(1) << 30;
    if (!reserve) return SystemFileIO::FreeSpace(dir);
    return DiskSpace{fail ? reserved - 1 : reserved + (64 << 10), uint64_t(1) << 40};
  }
};

void WindowTest::failedDecisionShowsTheCountBeforeIt() {
  QFETCH(bool, paste);
  QFETCH(bool, reserve);
  QFETCH(QString, message);
  QFETCH(QString, limit);
  TightDiskIO io;
  io.reserve = reserve;
  WindowOptions options;
  options.io = &io;
  Fixture f(options);
  for (int i = 0; i < 3; ++i) f.Click(SpiralOrder[i].col, SpiralOrder[i].row, Qt::RightButton);
  QCOMPARE(f.w().Label9->text(), QString("14066"));
  QString progress;
  QTimer failInsideTheDecision;
  failInsideTheDecision.setInterval(0);
  QObject::connect(&failInsideTheDecision, &QTimer::timeout, [&] {
    if (!f.w().Engine()->Busy()) return;
    progress = f.w().Label9->text();
    io.fail = true;
    failInsideTheDecision.stop();
  });
  failInsideTheDecision.start();
  if (paste) {
    f.w().Pole->SetCurrentCell({SpiralOrder[3].col, SpiralOrder[3].row});
    QGuiApplication::clipboard()->setText("x = 1, y = 1, rule = B3/S23\nb!\n");
    f.w().acPaste->trigger();
  } else {
    f.Click(SpiralOrder[3].col, SpiralOrder[3].row, Qt::RightButton);
  }
  QVERIFY(io.fail);
  QVERIFY2(progress.toLongLong() > 0 && progress != "14066", qPrintable(progress));
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].startsWith(message), qPrintable(f.messages[0]));
  QVERIFY2(f.messages[0].contains(limit), qPrintable(f.messages[0]));
  QCOMPARE(f.countsAtMessages[0], QString("14066"));
  QCOMPARE(f.Counters(), QStringList({"0", "3", "3", "15", "14066", "2273"}));
  QVERIFY(!f.w().Pasting());
}

// A real orphan pasted from the clipboard, or opened from a file and decided
// row by row as its box is higher than wide: every cell of its box is decided,
// no parent is left, and Check says "orphan". Copied, it gives the same
// cells with that count.
void WindowTest::pasteARealOrphan_data() {
  QTest::addColumn<bool>("open");  // else pasted
  QTest::addColumn<bool>("transposed");
  QTest::newRow("7 x 17 pasted") << false << false;
  QTest::newRow("17 x 7 opened") << true << true;
}

void WindowTest::pasteARealOrphan() {
  QFETCH(bool, open);
  QFETCH(bool, transposed);
  const test::OrphanBox orphan = test::Orphan7x17();
  const QString rle = OrphanRle(orphan, transposed);
  QTemporaryDir files;
  const QString path = files.filePath("wide.rle");
  WindowOptions options;
  options.choosePatternToOpen = [&](QWidget*) { return path; };
  Fixture f(options);
  f.w().Pole->SetCurrentCell({3, 5});
  if (open) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rle.toUtf8());
    file.close();
    f.w().acOpen->trigger();
  } else {
    QGuiApplication::clipboard()->setText(rle);
    f.w().acPaste->trigger();
  }
  QVERIFY(!f.w().Pasting());
  QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join('\n')));
  const int cells = orphan.width * orphan.height;
  const int on = int(std::count(orphan.values.begin(), orphan.values.end(), 1));
  QCOMPARE(f.Counters().mid(0, 3),
           QStringList({QString::number(on), QString::number(cells - on), QString::number(cells)}));
  QCOMPARE(f.w().Label9->text(), QString("0"));
  QCOMPARE(f.w().lbCheckAnswer->text(), QString(" "));
  // Save offers the file's name, or for the pasted orphan its box.
  QCOMPARE(DialogOffer(f.w().ChoosePatternToSave, f.window.get()).second,
           QString(open ? "wide.rle" : "orphan-7x17.rle"));

  QTest::mouseClick(f.w().btCheck, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(f.w().lbCheckAnswer->text(), QString("orphan"), 60000);
  QVERIFY(f.w().CheckWitness().empty());

  f.w().acCopy->trigger();
  const QString copied = QGuiApplication::clipboard()->text();
  QVERIFY2(copied.startsWith("#C parents: 0\n"), qPrintable(copied));
  const Pattern back = ParsePattern(copied.toStdString(), "copy");
  const Pattern pasted = ParsePattern(rle.toStdString(), "paste");
  QCOMPARE(back.width, pasted.width);
  QCOMPARE(back.height, pasted.height);
  QVERIFY(back.live == pasted.live);
  QVERIFY(f.messages.isEmpty());
}

// While a paste works, the count shows its progress and the row below the
// board how far it is; Clear stops it and clears the board, Start stops it and
// plays a run, and closing the window stops it and closes. Another paste
// waits: one message says so and the paste goes on to its end.
void WindowTest::pasteShowsProgressAndStops_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("Clear") << "Clear";
  QTest::newRow("Start") << "Start";
  QTest::newRow("close") << "close";
  QTest::newRow("Paste") << "Paste";
}

void WindowTest::pasteShowsProgressAndStops() {
  QFETCH(QString, command);
  Fixture f;
  f.w().seCells->setValue(3);
  f.w().show();
  QSignalSpy closed(f.window.get(), &TForm1::Closed);
  QString progress, counter;
  bool boardEnabled = true;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!f.w().Pasting() || !f.w().Engine()->Busy() || f.w().Label3->text().toInt() < 40) return;
    watch.stop();
    progress = f.w().Label9->text();
    counter = f.w().lbCheckAnswer->text();
    boardEnabled = f.w().Pole->isEnabled();
    if (command == "Clear") QTest::mouseClick(f.w().btClear, Qt::LeftButton);
    if (command == "Start") QTest::mouseClick(f.w().btStart, Qt::LeftButton);
    if (command == "close") QVERIFY(!f.w().close());
    if (command == "Paste") f.w().acPaste->trigger();
  });
  watch.start(1);
  QGuiApplication::clipboard()->setText(OrphanRle(test::Orphan7x17()));
  f.w().acPaste->trigger();
  QVERIFY(!f.w().Pasting());
  QVERIFY2(progress.toLongLong() > 0, qPrintable(progress));
  QVERIFY2(QRegularExpression("^pasting: (4\\d|[5-9]\\d|1[01]\\d) of 119 cells$")
               .match(counter)
               .hasMatch(),
           qPrintable(counter));
  QVERIFY(!boardEnabled);
  if (command == "Start") {
    QTRY_COMPARE(f.LogLines().size(), 1);
    QCOMPARE(f.w().Label3->text(), QString("3"));
  } else if (command == "Paste") {
    QCOMPARE(f.messages,
             QStringList({command + " waits for the work in progress (a run, a decision or a "
                                    "paste); Clear stops it."}));
    QCOMPARE(f.w().Label3->text(), QString("119"));
    QCOMPARE(f.w().Label9->text(), QString("0"));
    f.messages.clear();
  } else {
    QCOMPARE(f.Counters(), QStringList({"0", "0", "0", "0", " ", " "}));
  }
  if (command == "close") QTRY_COMPARE(closed.count(), 1);
  QCOMPARE(f.w().lbCheckAnswer->text(), QString(" "));
  QVERIFY(f.w().Pole->isEnabled());
  QVERIFY(!f.w().Engine()->Busy());
  QVERIFY(f.messages.isEmpty());
}

// What cannot be pasted, from the clipboard or a file, gets one message that
// names where it came from and why, and the board stays as it was.
void WindowTest::pasteRefusals_data() {
  QTest::addColumn<QString>("source");  // "clipboard", "file", "directory" or "missing"
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("mentions");
  QTest::newRow("not a pattern") << "clipboard"
                                 << "hello world"
                                 << QStringList{"Clipboard: ", "unknown pattern format"};
  QTest::newRow("another rule") << "clipboard"
                                << "x = 1, y = 1, rule = B36/S23\no!\n"
                                << QStringList{"Clipboard: ", "B36/S23"};
  QTest::newRow("no text") << "clipboard"
                           << " \n"
                           << QStringList{"The clipboard holds no text to paste"};
  QTest::newRow("wider than the board") << "clipboard"
                                        << "x = 43, y = 1\n43o!\n"
                                        << QStringList{"Clipboard: ", "43 x 1", "42 x 42"};
  // 17 x 17 cells with the ring, and 3 of the cells already in use beyond it.
  QTest::newRow("too many cells") << "file"
                                  << "x = 15, y = 15\n15o!\n"
                                  << QStringList{"{file}", "292", "256"};
  QTest::newRow("a file that is no pattern") << "file"
                                             << "#MCell\n"
                                             << QStringList{"{file}", "MCell"};
  QTest::newRow("a directory") << "directory"
                               << "" << QStringList{"{file}", "a directory, not a regular file"};
  QTest::newRow("a missing file") << "missing"
                                  << "" << QStringList{"{file}", "No such file"};
}

void WindowTest::pasteRefusals() {
  QFETCH(QString, source);
  QFETCH(QString, text);
  QFETCH(QStringList, mentions);
  QTemporaryDir files;
  const QString path = files.filePath(source == "directory" ? "dir.rle" : "pattern.rle");
  WindowOptions options;
  options.choosePatternToOpen = [&](QWidget*) { return path; };
  Fixture f(options);
  f.Clicks("L21,21 R22,21");
  const QStringList counters = f.Counters();
  const std::vector<uint8_t> board = BoardStates(f.w());
  if (source == "clipboard") {
    QGuiApplication::clipboard()->setText(text);
    f.w().acPaste->trigger();
  } else {
    if (source == "directory") QVERIFY(QDir().mkdir(path));
    if (source == "file") {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(text.toUtf8());
    }
    f.w().acOpen->trigger();
  }
  QCOMPARE(f.messages.size(), 1);
  for (QString m : mentions)
    QVERIFY2(f.messages[0].contains(m.replace("{file}", path)), qPrintable(f.messages[0]));
  QCOMPARE(f.Counters(), counters);
  QVERIFY(BoardStates(f.w()) == board);
}

// A paste whose parents outgrow the settings file's MaxParents stops there,
// as an automatic run does, and keeps the cells decided so far.
void WindowTest::pasteStopsOverMaxParents() {
  QTemporaryDir base;
  QFile file(base.filePath("morvane.ini"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("[Limits]\nMaxParents=100000\n");
  file.close();
  WindowOptions options;
  options.settingsFile = file.fileName().toStdString();
  Fixture f(options);
  QGuiApplication::clipboard()->setText(OrphanRle(test::Orphan7x17()));
  f.w().acPaste->trigger();
  QCOMPARE(f.messages.size(), 1);
  const QRegularExpressionMatch m =
      QRegularExpression(
          "^Clipboard: the pattern has more parents than the search can hold: (\\d+) after "
          "(\\d+) of 119 cells, more than MaxParents \\(100000\\)\\. The paste stopped "
          "there; the cells pasted so far stay decided\\. MaxParents is set in \\[Limits\\] "
          "of the settings file (.*)\\.$")
          .match(f.messages[0]);
  QVERIFY2(m.hasMatch(), qPrintable(f.messages[0]));
  QCOMPARE(f.w().Label9->text(), m.captured(1));
  QCOMPARE(f.w().Label3->text(), m.captured(2));
  QVERIFY(m.captured(1).toLongLong() > 100000);
  QCOMPARE(m.captured(3), file.fileName());
  QVERIFY(!f.w().Pasting());
}

// After a paste each cell undoes on its own, the latest as the first pasted:
// the count is always that of the cells still decided.
void WindowTest::pasteThenUndoCellByCell() {
  Fixture f;
  f.w().Pole->SetCurrentCell({10, 12});
  QGuiApplication::clipboard()->setText("x = 3, y = 3\nbo$2bo$3o!\n");
  f.w().acPaste->trigger();
  QCOMPARE(f.w().Label3->text(), QString("9"));
  const auto exactCount = [&] {
    return QString::number(int64_t(CountParents(f.w().Engine()->Decisions())));
  };
  QCOMPARE(f.w().Label9->text(), exactCount());
  // The last pasted cell (12, 14) is ON, the first (10, 12) OFF, the middle
  // (11, 13) OFF.
  for (const char* undo : {"L12,14", "R10,12", "R11,13"}) {
    const QString before = f.w().Label3->text();
    f.Clicks(undo);
    QCOMPARE(f.w().Label3->text().toInt(), before.toInt() - 1);
    QCOMPARE(f.w().Label9->text(), exactCount());
  }
  QCOMPARE(f.w().Engine()->Table().BoardAt(10, 12), uint8_t(StateGen0));
  QVERIFY(f.messages.isEmpty());
}

// Copy puts the decided cells' box on the clipboard as RLE after a line with
// the parent count, and one that counts the undecided cells inside the box;
// Save pattern writes the same to the file chosen, replacing it whole.
void WindowTest::copyAndSaveTheDecidedCells() {
  QTemporaryDir files;
  QString savePath;
  WindowOptions options;
  options.choosePatternToSave = [&](QWidget*) { return savePath; };
  Fixture f(options);
  f.w().acCopy->trigger();
  f.w().acSave->trigger();
  QCOMPARE(f.messages,
           QStringList({"Copy: no cell is decided.", "Save pattern: no cell is decided."}));
  f.messages.clear();

  f.Clicks("L21,21 L22,21 R22,20 L20,21");
  f.w().acCopy->trigger();
  const QString copied = QGuiApplication::clipboard()->text();
  QCOMPARE(copied, "#C parents: " + f.w().Label9->text() +
                       "\n#C 2 of the box's 6 cells are undecided and written as dead\n"
                       "x = 3, y = 2, rule = B3/S23\n$3o!\n");

  savePath = files.filePath("saved.rle");
  QFile old(savePath);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("an older, longer file than the pattern written over it\n\n\n");
  old.close();
  f.w().acSave->trigger();
  QFile saved(savePath);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(saved.readAll()), copied);
  QCOMPARE(QDir(files.path()).entryList(QDir::Files), QStringList({"saved.rle"}));

  savePath.clear();  // the dialog cancelled
  f.w().acSave->trigger();
  savePath = files.filePath("missing/saved.rle");
  f.w().acSave->trigger();
  QCOMPARE(f.messages.size(), 1);
  QVERIFY2(f.messages[0].startsWith("Cannot save the pattern to " + savePath + ": "),
           qPrintable(f.messages[0]));
}

// A key pressed with Ctrl as the keyboard sends it, with its control
// character as the text.
void ControlKey(QWidget* widget, Qt::Key key) {
  QTest::sendKeyEvent(QTest::Click, widget, key, QString(QChar(key - Qt::Key_A + 1)),
                      Qt::ControlModifier);
}

// Ctrl+V and Ctrl+C act on the board while it has the keyboard; an edit
// field keeps its own paste.
void WindowTest::shortcutsFollowTheFocus() {
  Fixture f;
  QVERIFY(f.Activate());
  f.w().Pole->setFocus();
  QGuiApplication::clipboard()->setText("x = 2, y = 1\n2o!\n");
  ControlKey(f.w().Pole, Qt::Key_V);
  QCOMPARE(f.w().Label1->text(), QString("2"));
  ControlKey(f.w().Pole, Qt::Key_C);
  QVERIFY2(QGuiApplication::clipboard()->text().endsWith("x = 2, y = 1, rule = B3/S23\n2o!\n"),
           qPrintable(QGuiApplication::clipboard()->text()));

  f.w().edAddMember->setFocus();
  f.w().edAddMember->selectAll();
  QGuiApplication::clipboard()->setText("17");
  ControlKey(f.w().edAddMember, Qt::Key_V);
  QCOMPARE(f.w().edAddMember->text(), QString("17"));
  QCOMPARE(f.w().Label3->text(), QString("2"));
  QVERIFY(f.messages.isEmpty());
}

// Every control of the client area says what it does, a caption what its
// control does; OFF Odds says plainly that it is the chance of choosing ON.
void WindowTest::everyControlHasATooltip() {
  Fixture f;
  QSet<QString> tips;
  for (QWidget* child : f.w().ClientArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVERIFY2(!child->toolTip().isEmpty(),
             qPrintable(QString("%1 \"%2\"")
                            .arg(child->metaObject()->className(),
                                 qobject_cast<QLabel*>(child) ? qobject_cast<QLabel*>(child)->text()
                                                              : QString())));
    if (!qobject_cast<QLabel*>(child)) {
      QVERIFY2(!tips.contains(child->toolTip()), qPrintable(child->toolTip()));
      tips << child->toolTip();
    }
  }
  QVERIFY(f.w().seOdds->toolTip().startsWith("The chance in percent of choosing ON"));
  QCOMPARE(f.w().Label13->toolTip(), f.w().seOdds->toolTip());
  QCOMPARE(f.w().Label9->toolTip(), f.w().Label10->toolTip());
}

// AutoCorrect flips the clicked cell 200 ms after the click, not at once (a
// coarse timer may fire up to 5 % early or late).
void WindowTest::autoCorrectWaits200Ms() {
  Fixture f;
  f.w().cbAutoCorr->setChecked(true);
  f.w().seOdds->setValue(50);  // recommends OFF after an ON click
  QElapsedTimer clock;
  qint64 flippedAfter = -1;
  QObject::connect(f.w().Timer1, &QTimer::timeout, [&] { flippedAfter = clock.elapsed(); });
  clock.start();
  f.Click(21, 21);
  QCOMPARE(f.w().Label1->text(), QString("1"));
  const int remaining = f.w().Timer1->remainingTime();
  QVERIFY2(remaining > 100 && remaining <= 210, qPrintable(QString::number(remaining)));
  QTRY_VERIFY(flippedAfter >= 0);
  QVERIFY2(flippedAfter >= 190, qPrintable(QString::number(flippedAfter)));
  QCOMPARE(f.w().Label2->text(), QString("1"));
}

// Open and Save start in the folder where a pattern was last opened or
// saved, also in a window opened later; Save offers the opened pattern's
// name, or its box for cells decided otherwise.
void WindowTest::dialogsStartInTheLastFolder() {
  QTemporaryDir files;
  QVERIFY(QDir(files.path()).mkdir("patterns"));
  const QString glider = files.filePath("patterns/glider.cells");
  QFile file(glider);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("!Name: glider\n.O\n..O\nOOO\n");
  file.close();
  {
    WindowOptions options;
    options.choosePatternToOpen = [&](QWidget*) { return glider; };
    Fixture f(options);
    f.Clicks("L30,30 R31,30");
    QCOMPARE(DialogOffer(f.w().ChoosePatternToSave, f.window.get()).second,
             QString("pattern-1x2.rle"));
    f.w().Pole->SetCurrentCell({5, 5});
    f.w().acOpen->trigger();
    QCOMPARE(f.w().Label3->text(), QString("11"));
    QCOMPARE(DialogOffer(f.w().ChoosePatternToSave, f.window.get()),
             std::pair(files.filePath("patterns"), QString("glider.rle")));
    QTest::mouseClick(f.w().btClear, Qt::LeftButton);
    f.Click(21, 21);
    QCOMPARE(DialogOffer(f.w().ChoosePatternToSave, f.window.get()).second,
             QString("pattern-1x1.rle"));
    QVERIFY(f.messages.isEmpty());
  }
  QVERIFY(QDir(files.path()).mkdir("saved"));
  const QString saved = files.filePath("saved/mine.rle");
  {
    WindowOptions options;
    options.choosePatternToSave = [&](QWidget*) { return saved; };
    Fixture f(options);
    f.Click(21, 21);
    f.w().acSave->trigger();
    QVERIFY(QFile::exists(saved));
  }
  Fixture later;
  QCOMPARE(DialogOffer(later.w().ChoosePatternToOpen, later.window.get()).first,
           files.filePath("saved"));
}

// Check pressed during a paste waits for it, and says so in the row: it
// answers for the pasted cells once the paste has ended, unless Clear ended
// it.
void WindowTest::checkDuringAPaste_data() {
  QTest::addColumn<bool>("cleared");
  QTest::addColumn<QString>("answer");
  QTest::newRow("paste to the end") << false << "has a predecessor";
  QTest::newRow("paste cleared") << true << " ";
}

void WindowTest::checkDuringAPaste() {
  QFETCH(bool, cleared);
  QFETCH(QString, answer);
  Fixture f;
  QString row;
  QTimer::singleShot(0, f.window.get(), [&] {
    QTest::mouseClick(f.w().btCheck, Qt::LeftButton);
    row = f.w().lbCheckAnswer->text();
    if (cleared) QTest::mouseClick(f.w().btClear, Qt::LeftButton);
  });
  QGuiApplication::clipboard()->setText("x = 3, y = 3\nbo$2bo$3o!\n");
  f.w().acPaste->trigger();
  QVERIFY2(QRegularExpression("^pasting: [1-8] of 9 cells; Check follows$").match(row).hasMatch(),
           qPrintable(row));
  QTRY_COMPARE(f.w().lbCheckAnswer->text(), answer);
  QCOMPARE(f.w().CheckWitness().empty(), cleared);
  QCOMPARE(f.w().Label3->text(), QString(cleared ? "0" : "9"));
  QVERIFY(f.messages.isEmpty());
}

// A pasted box whose ring and the cells already in use come to 256
// generation-0 cells is pasted (here until MaxParents stops it); one more
// is refused before any cell changes. The cell decided at (40, 40) holds 9.
void WindowTest::pasteAtTheGeneration0Limit_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("pasted");
  QTest::newRow("256 cells: 9 + 13 x 19") << 11 << 17 << true;
  QTest::newRow("257 cells: 9 + 8 x 31") << 6 << 29 << false;
}

void WindowTest::pasteAtTheGeneration0Limit() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(bool, pasted);
  QTemporaryDir base;
  QFile settings(base.filePath("morvane.ini"));
  QVERIFY(settings.open(QIODevice::WriteOnly));
  settings.write("[Limits]\nMaxParents=1000\n");
  settings.close();
  WindowOptions options;
  options.settingsFile = settings.fileName().toStdString();
  Fixture f(options);
  f.Click(40, 40);
  f.w().Pole->SetCurrentCell({1, 1});
  QGuiApplication::clipboard()->setText(QString("x = %1, y = %2\n!\n").arg(width).arg(height));
  f.w().acPaste->trigger();
  QCOMPARE(f.messages.size(), 1);
  const QString refusal = QString(
                              "Clipboard: the pattern's %1 x %2 box needs 257 generation-0 "
                              "cells with its ring and the cells already on the board, more "
                              "than the 256 the search holds")
                              .arg(width)
                              .arg(height);
  if (pasted) {
    QVERIFY2(f.messages[0].contains("more than MaxParents (1000)"), qPrintable(f.messages[0]));
    QVERIFY(f.w().Label3->text().toInt() > 1);
  } else {
    QCOMPARE(f.messages[0], refusal);
    QCOMPARE(f.w().Label3->text(), QString("1"));
  }
}

// Saves the window after a few decisions. MORVANE_SCREENSHOT names the PNG
// file to write; without it the picture goes to a temporary directory.
void WindowTest::screenshot() {
  Fixture f;
  f.w().cbAutoCorr->setChecked(true);
  f.w().cbRandCorr->setChecked(true);
  f.Clicks("L21,21 L22,21 R22,20 L21,20 R20,20");
  f.w().show();
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
  const QPixmap picture = f.w().grab();
  const QByteArray target = qgetenv("MORVANE_SCREENSHOT");
  const QString path = target.isEmpty() ? f.Path("morvane-window.png") : QString(target);
  QVERIFY(picture.save(path, "PNG"));
  qInfo("screenshot: %s", qPrintable(path));
  // The file holds the whole window as it was painted: its size, the board's
  // decided cells in their colours and the menu bar above them.
  const QImage saved(path);
  QCOMPARE(saved.size(), f.w().size());
  for (const auto& [col, row] : {std::pair(21, 21), std::pair(22, 20), std::pair(10, 10)}) {
    const QPoint at = f.w().Pole->mapTo(f.window.get(), CellCentre(col, row));
    QCOMPARE(saved.pixelColor(at), StateColour(f.w().Engine()->Table().BoardAt(col, row)));
  }
  QVERIFY(f.w().MenuBar->geometry().bottom() < f.w().Pole->mapTo(f.window.get(), QPoint(0, 0)).y());
}

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
