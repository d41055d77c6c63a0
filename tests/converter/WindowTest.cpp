// Tests of the converter's window on the offscreen platform: the file dialogs
// and message boxes are replaced through the window's chooser and message
// hooks, so no modal dialog ever opens.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>

#include "DialogOffer.h"
#include "LifeFiles.h"
#include "LogFixtures.h"
#include "LogFont.h"
#include "MainU.h"

using quibbet::TForm1;
using quibbet::testing::Cell;
using quibbet::testing::RunLine;

namespace {

// Subtracting 15 and 14, the box origin of a full run, makes the colouring start at the box's
// corner: cell (0, 0) is ON, (1, 0) is OFF, and 98 of the 196 cells are ON.
std::string CheckerboardLine() {
  RunLine run;
  for (const Cell& c : quibbet::testing::SpiralCells(196))
    if ((c.first - 15 + c.second - 14) % 2 == 0) run.on.insert(c);
  return quibbet::testing::LogLineText(run);
}

// Two decided cells, both ON, in a 2 x 1 box; the labels "2x1", 2 and 2 therefore tell this line
// from the others in the log.
std::string TwoCellLine() {
  RunLine run;
  run.cells = 2;
  run.parents = 70;
  run.on = {{21, 21}, {22, 21}};
  return quibbet::testing::LogLineText(run);
}

std::string FiveCellLine() {
  RunLine run;
  run.cells = 5;
  run.parents = 40;
  run.on = {{21, 21}};
  return quibbet::testing::LogLineText(run);
}

const QColor Green(0x00, 0x80, 0x00);
const QColor White(0xFF, 0xFF, 0xFF);
const QColor Outline(0x80, 0x80, 0x80);

// The centre pixel of a preview cell, which shows the cell's colour inside
// its outline.
QColor CellColour(const QImage& picture, int col, int row) {
  return picture.pixelColor(col * 8 + 4, row * 8 + 4);
}

// The distinct advances of the characters of `text` in `font`.
QSet<qreal> AdvancesOf(const QFont& font, const QString& text) {
  // A result of size 1 means that all characters of the text are equally wide in the font.
  // Advances are taken as floating point, so differences below a pixel count too.
  const QFontMetricsF metrics(font);
  QSet<qreal> advances;
  for (const QChar c : text) advances.insert(metrics.horizontalAdvance(c));
  return advances;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
  QString logPath_, openPath_, savePath_;
  QStringList messages_;
  // Whether the window was on the screen at each message.
  QList<bool> shownAtMessages_;
  int saveChoices_ = 0;
  // The form's own choosers, which run the file dialogs.
  std::function<QString()> dialogOpen_, dialogSave_;

  TForm1* NewForm() {
    auto* form = new TForm1();
    form->showMessage = [this, form](const QString& text) {
      messages_ << text;
      shownAtMessages_ << form->isVisible();
    };
    return form;
  }

  // Runs a chooser whose file dialog is answered by cancelling it: the folder
  // it showed and the file it offered; the chooser returns nothing.
  std::pair<QString, QString> DialogOffer(const std::function<QString()>& choose) {
    return testing_dialogs::DialogOffer(choose);
  }

  QString Path(const QString& name) const { return dir_->filePath(name); }

  // Joins the three labels so that one comparison covers them; "||" means that all are empty.
  QString Labels() const {
    return form_->lbBoundsRect->text() + "|" + form_->lbCellsCount->text() + "|" +
           form_->lbONCount->text();
  }

  // A file that cannot be opened gives the same empty result as an empty file, so callers compare
  // with content they expect.
  QByteArray ReadFile(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Puts the caret on a line (from 0) by a left click on it.
  void ClickLine(int line) {
    // The caret rectangle is in viewport coordinates, so the click goes to the viewport and not to
    // the memo itself. The line has to be in view.
    QTextCursor cursor(form_->Memo1->document()->findBlockByNumber(line));
    const QPoint at = form_->Memo1->cursorRect(cursor).center() + QPoint(2, 0);
    QTest::mouseClick(form_->Memo1->viewport(), Qt::LeftButton, {}, at);
  }

  int CaretLine() const { return form_->Memo1->textCursor().blockNumber(); }

  void Open() {
    // The click runs the handler before it returns, so callers can check the memo and the labels
    // straight away.
    openPath_ = logPath_;
    form_->btOpenLog->click();
  }

  // Saves a picture of the window; in a temporary directory unless
  // QUIBBET_SCREENSHOT_DIR names another one.
  void Screenshot(const QString& name) {
    const QString target = qEnvironmentVariableIsSet("QUIBBET_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QUIBBET_SCREENSHOT_DIR")
                               : dir_->path();
    // QVERIFY returns from this helper only; the failure is recorded, but the calling test goes
    // on.
    QVERIFY(form_->grab().save(target + "/" + name + ".png"));
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    logPath_ = Path("run.log");
    QFile log(logPath_);
    QVERIFY(log.open(QIODevice::WriteOnly));
    for (const std::string& line :
         {CheckerboardLine(), quibbet::testing::NineCellLine(), TwoCellLine(),
          std::string("05.01.2024 22:15:03 AR 30 60 9 12 0F"), std::string()})
      log.write(QByteArray::fromStdString(line + "\r\n"));
    log.close();

    // The folder the dialogs remember is kept in the test's own directory.
    qputenv("XDG_STATE_HOME", Path("state").toLocal8Bit());
    messages_.clear();
    shownAtMessages_.clear();
    saveChoices_ = 0;
    form_.reset(NewForm());
    dialogOpen_ = form_->chooseOpenPath;
    dialogSave_ = form_->chooseSavePath;
    form_->chooseOpenPath = [this] { return openPath_; };
    form_->chooseSavePath = [this] {
      ++saveChoices_;
      return savePath_;
    };
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    // The window goes before the directory, so the files it works with are still there while it is
    // destroyed.
    form_.reset();
    dir_.reset();
  }

  void controlsAreLaidOutAsDesigned() {
    TForm1& f = *form_;
    QCOMPARE(f.windowTitle(), QString("Quibbet Garden of Tovrel Converter"));
    // The designed client area lies below the menu bar.
    const int menu = f.MenuBar->height();
    QVERIFY(menu > 0);
    QCOMPARE(f.MenuBar->geometry(), QRect(0, 0, 815, menu));
    QCOMPARE(f.size(), QSize(815, 366 + menu));
    QCOMPARE(f.font().pointSize(), 8);
    QCOMPARE(f.Memo1->geometry(), QRect(0, menu, 656, 366));
    QCOMPARE(f.panBottom->geometry(), QRect(656, menu, 159, 366));
    QCOMPARE(f.Image1->geometry(), QRect(24, 24, 114, 114));
    QCOMPARE(f.lbBoundsRect->pos(), QPoint(24, 140));
    QCOMPARE(f.lbCellsCount->pos(), QPoint(24, 152));
    QCOMPARE(f.lbONCount->pos(), QPoint(24, 165));
    QCOMPARE(f.btOpenLog->geometry(), QRect(40, 208, 75, 25));
    QCOMPARE(f.btSaveRLE->geometry(), QRect(40, 264, 75, 25));
    QCOMPARE(f.btClose->geometry(), QRect(40, 312, 75, 25));
    QCOMPARE(f.btOpenLog->text(), QString("Open Log"));
    QCOMPARE(f.btSaveRLE->text(), QString("Save LIF"));
    QCOMPARE(f.btClose->text(), QString("Close"));
    QCOMPARE(Labels(), QString("||"));

    QVERIFY(f.Memo1->isReadOnly());
    QCOMPARE(f.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(f.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(f.Memo1->font().pointSize(), 8);

    QCOMPARE(f.odOpenLog->windowTitle(), QString("Open log file"));
    QCOMPARE(f.odOpenLog->nameFilters(), QStringList({"Log files (*.log)", "All files (*.*)"}));
    QCOMPARE(f.odOpenLog->defaultSuffix(), QString("log"));
    QCOMPARE(f.sdSaveRLE->windowTitle(), QString("Save to LIF file"));
    QCOMPARE(f.sdSaveRLE->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(f.sdSaveRLE->nameFilters(),
             QStringList({"Game of Life file (*.lif)", "Run-length encoded (*.rle)"}));
    QCOMPARE(f.sdSaveRLE->selectedNameFilter(), QString("Game of Life file (*.lif)"));
    QCOMPARE(f.sdSaveRLE->defaultSuffix(), QString("lif"));
    QVERIFY(!f.sdSaveRLE->testOption(QFileDialog::DontConfirmOverwrite));
    emit f.sdSaveRLE->filterSelected("Run-length encoded (*.rle)");
    QCOMPARE(f.sdSaveRLE->defaultSuffix(), QString("rle"));
  }

  // Log lines are read in columns: every character a log line holds has one
  // advance in the memo's font, whatever fonts the machine has.
  void logLinesLineUpInTheMemo() {
    Open();
    QString text = form_->Memo1->toPlainText();
    // Adds characters the test log lacks, such as the slash, the minus sign and lower-case digits,
    // which other log lines can hold.
    text += QStringLiteral("1/5/2024 10:15:03 PM  R -5 60 196 9223372036854775807 abcdef");
    const QFont font = form_->Memo1->font();
    qInfo("log memo font: %s %d pt", qPrintable(QFontInfo(font).family()), font.pointSize());
    // The line break is taken out because it is not drawn in a column and its advance would spoil
    // the comparison.
    const QSet<qreal> advances = AdvancesOf(font, text.remove(QLatin1Char('\n')));
    QVERIFY2(advances.size() == 1, qPrintable(QFontInfo(font).family()));
    // A font reporting zero for every character would also have just one distinct advance.
    QVERIFY(*advances.begin() > 0);
  }

  // A family whose characters differ in advance is passed over, however it
  // is named; when no candidate has even advances the fallback is taken.
  void unevenFontsArePassedOver() {
    // The system's general font is normally proportional, which makes it a ready example of an
    // uneven one; where it is not, the test is skipped.
    const QFont uneven = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont even = form_->Memo1->font();
    if (AdvancesOf(uneven, quibbet::LogLineCharacters).size() == 1)
      QSKIP("the general font of this machine has even advances");
    QVERIFY(!quibbet::HasEvenAdvances(uneven));
    QVERIFY(quibbet::HasEvenAdvances(even));
    // The uneven font stands first in the list, so getting the second shows that the order of
    // candidates does not override the check.
    QCOMPARE(quibbet::FirstEvenFont({uneven, even}, uneven), even);
    QCOMPARE(quibbet::FirstEvenFont({uneven}, even), even);
  }

  void openingPreviewsTheFirstLine() {
    Open();
    QCOMPARE(form_->Memo1->document()->blockCount(), 5);
    QCOMPARE(CaretLine(), 0);
    QCOMPARE(Labels(), QString("14x14|Cells count: 196|ON count: 98"));
    const QImage& picture = form_->PreviewBitmap;
    QCOMPARE(picture.size(), QSize(114, 114));
    QCOMPARE(CellColour(picture, 0, 0), Green);
    QCOMPARE(CellColour(picture, 13, 13), Green);
    QCOMPARE(CellColour(picture, 1, 0), White);  // OFF
    QCOMPARE(picture.pixelColor(0, 0), Outline);
    QCOMPARE(picture.pixelColor(113, 113).alpha(), 0);
    QCOMPARE(form_->Image1->pixmap().toImage().convertToFormat(picture.format()), picture);
    QVERIFY(messages_.isEmpty());
    Screenshot("opened");
  }

  // A full 14 x 14 preview fills the picture's first 112 rows; the size
  // label's text keeps four free rows below it, so the two read apart, and
  // the three labels' texts keep at least a row apart.
  void labelsClearAFullPreview() {
    Open();
    QCOMPARE(Labels(), QString("14x14|Cells count: 196|ON count: 98"));
    // The last row a full preview draws: 24 + 112 - 1 = 135. With four free rows the first label's
    // text may start at row 140.
    int above = form_->Image1->y() + 14 * 8 - 1;
    int gap = 4;
    for (QLabel* label : {form_->lbBoundsRect, form_->lbCellsCount, form_->lbONCount}) {
      const QFontMetrics metrics(label->font());
      const QRect box = label->contentsRect();
      // Works out where the label draws its text, centred vertically in its contents; the tight
      // bounding rectangle is relative to the baseline and has to be moved there. Label frames may
      // overlap, so only the drawn text is measured.
      const int baseline =
          label->y() + box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
      const QRect ink = metrics.tightBoundingRect(label->text()).translated(0, baseline);
      QVERIFY2(ink.top() - above - 1 >= gap, qPrintable(QString("\"%1\" from row %2, row %3 above")
                                                            .arg(label->text())
                                                            .arg(ink.top())
                                                            .arg(above)));
      // The next label is measured from the bottom of this text and needs just one free row.
      above = ink.bottom();
      gap = 1;
    }
  }

  void releasingUpOrDownPreviewsTheCaretLine() {
    Open();
    QTest::keyClick(form_->Memo1, Qt::Key_Down);
    QCOMPARE(CaretLine(), 1);
    QCOMPARE(Labels(), QString("3x3|Cells count: 9|ON count: 3"));
    QCOMPARE(CellColour(form_->PreviewBitmap, 1, 1), Green);
    QCOMPARE(CellColour(form_->PreviewBitmap, 1, 0), White);
    QTest::keyClick(form_->Memo1, Qt::Key_Down);
    QCOMPARE(Labels(), QString("2x1|Cells count: 2|ON count: 2"));
    // With Shift the selection grows upwards; its start decides the line.
    QTest::keyClick(form_->Memo1, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(Labels(), QString("3x3|Cells count: 9|ON count: 3"));
    QTest::keyClick(form_->Memo1, Qt::Key_Up);
    QCOMPARE(CaretLine(), 0);
    QCOMPARE(Labels(), QString("14x14|Cells count: 196|ON count: 98"));
  }

  void heldKeyAndOtherKeysLeaveThePreview() {
    Open();
    // Holding Down: auto-repeated presses and releases move the caret, only
    // the final release updates the preview.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The last argument marks an event as auto-repeated. QTest::keyClick sends a plain press and
    // release, so the events are built by hand.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form_->Memo1, &press);
    QApplication::sendEvent(form_->Memo1, &repeatRelease);
    QApplication::sendEvent(form_->Memo1, &repeatPress);
    QCOMPARE(CaretLine(), 2);
    QCOMPARE(Labels(), QString("14x14|Cells count: 196|ON count: 98"));
    QApplication::sendEvent(form_->Memo1, &release);
    QCOMPARE(Labels(), QString("2x1|Cells count: 2|ON count: 2"));

    // With Ctrl some of these keys move the caret to other lines, but releasing them must not
    // decode anything.
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_End}) {
      QTest::keyClick(form_->Memo1, key, Qt::ControlModifier);
      QCOMPARE(Labels(), QString("2x1|Cells count: 2|ON count: 2"));
    }
    QVERIFY(messages_.isEmpty());
  }

  void clickPreviewsTheClickedLine() {
    Open();
    ClickLine(1);
    QCOMPARE(CaretLine(), 1);
    QCOMPARE(Labels(), QString("3x3|Cells count: 9|ON count: 3"));
    ClickLine(0);
    QCOMPARE(Labels(), QString("14x14|Cells count: 196|ON count: 98"));
  }

  void emptyLineOrEmptyMemoShowsNothing() {
    ClickLine(0);  // nothing opened yet
    QCOMPARE(Labels(), QString("||"));
    QVERIFY(messages_.isEmpty());

    Open();
    ClickLine(4);
    QCOMPARE(CaretLine(), 4);
    QCOMPARE(Labels(), QString("||"));
    // The comparison image takes the format of the preview, since images of different formats do
    // not compare equal.
    QImage transparent(114, 114, form_->PreviewBitmap.format());
    transparent.fill(Qt::transparent);
    QCOMPARE(form_->PreviewBitmap, transparent);
    QVERIFY(messages_.isEmpty());
  }

  // The box of five decided cells is 3 x 2: its sixth cell, bottom left, is
  // not drawn, while the decided OFF cells show white.
  void previewTellsOffFromUndecided() {
    QFile log(logPath_);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(QByteArray::fromStdString(FiveCellLine() + "\r\n"));
    log.close();
    Open();
    QCOMPARE(Labels(), QString("3x2|Cells count: 5|ON count: 1"));
    const QImage& picture = form_->PreviewBitmap;
    QCOMPARE(CellColour(picture, 1, 1), Green);
    for (const QPoint off : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(2, 1)}) {
      QCOMPARE(CellColour(picture, off.x(), off.y()), White);
      QCOMPARE(picture.pixelColor(off.x() * 8, off.y() * 8), Outline);
    }
    for (const QPoint undecided : {QPoint(4, 12), QPoint(0, 8), QPoint(7, 15)})
      QCOMPARE(picture.pixelColor(undecided).alpha(), 0);
    Screenshot("five-cells");
  }

  // A line that is not a run-log line leaves no other line's picture behind.
  void badLineIsReportedAndClearsThePicture() {
    Open();
    ClickLine(2);
    ClickLine(3);
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].startsWith("Line 4 of \"" + logPath_ +
                                     "\" is not a run-log line: "
                                     "the pattern field has 2 characters"),
             qPrintable(messages_[0]));
    QImage transparent(114, 114, form_->PreviewBitmap.format());
    transparent.fill(Qt::transparent);
    QCOMPARE(form_->PreviewBitmap, transparent);
    QCOMPARE(Labels(), QString("||"));

    // The picture is of another line, so saving it now would mislead.
    savePath_ = Path("out.lif");
    form_->btSaveRLE->click();
    QCOMPARE(saveChoices_, 0);
    QCOMPARE(messages_.size(), 2);
    QVERIFY2(messages_[1].contains("Line 4"), qPrintable(messages_[1]));
    QVERIFY(!QFile::exists(savePath_));
  }

  // An extension in the name decides the format even against the chosen filter, as the second row
  // shows; the filter decides only when the name has none.
  void saveWritesTheChosenFormat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("rle");
    QTest::newRow("lif") << "out.lif"
                         << "Game of Life file (*.lif)" << false;
    QTest::newRow("rle") << "out.rle"
                         << "Game of Life file (*.lif)" << true;
    QTest::newRow("rle filter, no extension") << "out"
                                              << "Run-length encoded (*.rle)" << true;
  }

  void saveWritesTheChosenFormat() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(bool, rle);
    Open();
    QTest::keyClick(form_->Memo1, Qt::Key_Down);
    savePath_ = Path(name);
    QFile old(savePath_);  // an existing file is replaced
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Old content left in place would show up in the checks of the file's start or end below.
    old.write("old content that is longer than nothing\r\n");
    old.close();
    form_->sdSaveRLE->selectNameFilter(filter);
    form_->btSaveRLE->click();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    const QByteArray written = ReadFile(savePath_);
    // The RLE form starts directly with the comment line, while the LIF form has a version line
    // before it. This log line has a parent count of 12 and is called "Uncomplete"; the one in
    // eightBitTextIsSavedUnchanged has 0 and is not.
    QVERIFY(written.startsWith(QByteArray(rle ? "" : "#Life 1.05\r\n") +
                               "#C Uncomplete Garden of Tovrel. Found 05.01.2024 22:15:03.\r\n"));
    // The rows of the box are "*..", ".**" and "...". In RLE, "o$" is the first row, "b2o" is one
    // dead and two live cells, and the empty last row is dropped before "!", though y stays 3. LIF
    // writes all three rows.
    if (rle)
      QVERIFY(written.endsWith("\r\nx = 3, y = 3, rule = B3/S23\r\no$b2o!\r\n"));
    else
      QVERIFY(written.endsWith("\r\n#r B3/S23\r\n#P 0 0\r\n*..\r\n.**\r\n...\r\n"));
  }

  void saveWithNothingDecodedWritesNothing() {
    savePath_ = Path("out.lif");
    form_->btSaveRLE->click();
    QCOMPARE(saveChoices_, 0);
    QCOMPARE(messages_.size(), 1);
    QVERIFY(messages_[0].startsWith("Nothing to save"));

    Open();
    // The first line was decoded on opening, so this also shows that moving to an empty line
    // withdraws it from saving.
    ClickLine(4);  // an empty line decodes nothing either
    form_->btSaveRLE->click();
    QCOMPARE(saveChoices_, 0);
    QCOMPARE(messages_.size(), 2);
    QVERIFY(!QFile::exists(savePath_));
  }

  void unreadableLogIsReportedAndTheMemoKept() {
    Open();
    const QString text = form_->Memo1->toPlainText();
    openPath_ = Path("missing.log");
    form_->btOpenLog->click();
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].startsWith("Cannot open the log file \"" + openPath_ + "\": "),
             qPrintable(messages_[0]));
    // The fixed text and the path alone do not reach this length, so the message must also give a
    // reason between the colon and the full stop.
    QVERIFY(messages_[0].size() >
            QString("Cannot open the log file \"\": .").size() + openPath_.size());
    QCOMPARE(form_->Memo1->toPlainText(), text);
    QCOMPARE(Labels(), QString("14x14|Cells count: 196|ON count: 98"));
  }

  void unwritableFileIsReported() {
    Open();
    savePath_ = Path("no-such-dir/out.lif");
    form_->btSaveRLE->click();
    // Here the chooser was asked once: the failure comes from writing, not from a check made
    // earlier.
    QCOMPARE(saveChoices_, 1);
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].startsWith("Cannot save \"" + savePath_ + "\": "),
             qPrintable(messages_[0]));
  }

  void saveNeverOverwritesTheLog() {
    Open();
    const QByteArray before = ReadFile(logPath_);
    // The link has a different name but leads to the same file, so comparing path texts would not
    // be enough to protect the log.
    QVERIFY(QFile::link(logPath_, Path("link.log")));
    for (const QString& name : {QString("run.log"), QString("link.log")}) {
      messages_.clear();
      savePath_ = Path(name);
      form_->btSaveRLE->click();
      QCOMPARE(messages_.size(), 1);
      QVERIFY2(messages_[0].startsWith("Nothing saved: \"" + savePath_ +
                                       "\" is the log shown in the window."),
               qPrintable(messages_[0]));
    }
    QCOMPARE(ReadFile(logPath_), before);
    // Replacing the link by a new file would leave the log's bytes intact, so the link itself is
    // checked as well.
    QVERIFY(QFileInfo(Path("link.log")).isSymLink());
  }

  // A FIFO or a device is written in place, or the failure is shown; it is
  // never replaced by a regular file.
  void saveWritesNonRegularTargetsInPlace_data() {
    QTest::addColumn<QString>("kind");
    // The %1 is filled with the target's path in the test, since it is not known until the
    // temporary directory exists.
    QTest::addColumn<QString>("message");  // start of the message; empty for none
    QTest::newRow("fifo with a reader") << "reader"
                                        << "";
    QTest::newRow("fifo without a reader")
        << "fifo"
        << "Cannot save \"%1\": it is a FIFO that no program is reading.";
    QTest::newRow("full device") << "full"
                                 << "Cannot save \"%1\": " + QString(std::strerror(ENOSPC));
  }

  void saveWritesNonRegularTargetsInPlace() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    int reader = -1;
    if (kind == "full") {
      // Its own node when run as root, so that a fault cannot replace the
      // system's one; otherwise /dev's permissions protect /dev/full.
      savePath_ = Path("full");
      const bool own = ::mknod(savePath_.toLocal8Bit(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                       QFile(savePath_).open(QIODevice::WriteOnly);
      if (!own) savePath_ = "/dev/full";
    } else {
      savePath_ = Path("fifo");
      QCOMPARE(::mkfifo(savePath_.toLocal8Bit(), 0600), 0);
      if (kind == "reader") reader = ::open(savePath_.toLocal8Bit(), O_RDONLY | O_NONBLOCK);
    }
    struct stat before {};
    QCOMPARE(::stat(savePath_.toLocal8Bit(), &before), 0);
    Open();
    QTest::keyClick(form_->Memo1, Qt::Key_Down);
    form_->btSaveRLE->click();

    if (message.isEmpty()) {
      QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    } else {
      QCOMPARE(messages_.size(), 1);
      QVERIFY2(messages_[0].startsWith(message.arg(savePath_)), qPrintable(messages_[0]));
    }
    struct stat after {};
    QCOMPARE(::lstat(savePath_.toLocal8Bit(), &after), 0);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    QCOMPARE(after.st_ino, before.st_ino);
    if (reader >= 0) {
      QByteArray received(4096, '\0');
      const ssize_t n = ::read(reader, received.data(), received.size());
      ::close(reader);
      received.resize(n > 0 ? n : 0);
      QCOMPARE(received, QByteArray(quibbet::testing::NineCellLif));
    }
  }

  void cancelledDialogsChangeNothing() {
    Open();
    openPath_.clear();
    savePath_.clear();
    form_->btOpenLog->click();
    form_->btSaveRLE->click();
    // The save chooser was reached and returned an empty path, which must end the save without a
    // message.
    QCOMPARE(saveChoices_, 1);
    QVERIFY(messages_.isEmpty());
    QCOMPARE(form_->Memo1->document()->blockCount(), 5);
    // The directory still holds just the log, so no file was created under an empty or default
    // name.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList({"run.log"}));
  }

  void eightBitTextIsSavedUnchanged() {
    // A log written with a non-UTF-8 code page: its bytes reach the saved
    // file as they were.
    QFile log(logPath_);
    QVERIFY(log.open(QIODevice::WriteOnly));
    // The byte E4 followed by a full stop is not valid UTF-8, so decoding the log as UTF-8 would
    // lose it. The pattern's first digit 1 sets slot 0, the start cell, which fills the 1 x 1 box.
    log.write("5.\xE4.2024 22:15:03 AR 30 60 1 0 1" + QByteArray(48, '0') + "\r\n");
    log.close();
    Open();
    QCOMPARE(Labels(), QString("1x1|Cells count: 1|ON count: 1"));
    savePath_ = Path("out.lif");
    form_->btSaveRLE->click();
    QVERIFY(ReadFile(savePath_).startsWith(
        "#Life 1.05\r\n#C Garden of Tovrel. Found 5.\xE4.2024 22:15:03.\r\n"));
  }

  void closeClosesTheWindow() {
    // Checked before the click as well, so that a window that was never shown cannot pass.
    QVERIFY(form_->isVisible());
    form_->btClose->click();
    QVERIFY(!form_->isVisible());
  }

  // The File menu's shortcuts reach its commands from the memo, where the
  // keyboard is: Ctrl+O opens a log, Ctrl+S saves the line, Ctrl+Q quits.
  void menuShortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+O opens") << int(Qt::Key_O);
    QTest::newRow("Ctrl+S saves") << int(Qt::Key_S);
    QTest::newRow("Ctrl+Q quits") << int(Qt::Key_Q);
  }

  void menuShortcuts() {
    QFETCH(int, key);
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->Memo1->setFocus();
    if (key != Qt::Key_O) Open();
    openPath_ = logPath_;
    savePath_ = Path("out.lif");
    QTest::keyClick(form_->Memo1, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(form_->Memo1->document()->blockCount(), 5);
    QCOMPARE(QFile::exists(savePath_), key == Qt::Key_S);
    QCOMPARE(form_->isVisible(), key != Qt::Key_Q);
    QVERIFY(messages_.isEmpty());
    const QStringList entries = {"&Open Log...", "&Save LIF...", "&Quit"};
    QStringList texts;
    for (QAction* action : form_->MenuBar->actions().first()->menu()->actions())
      if (!action->isSeparator()) texts << action->text();
    QCOMPARE(texts, entries);
  }

  // Every control says in a few words what it does, each its own words.
  void everyControlHasATooltip() {
    QSet<QString> tips;
    QList<QWidget*> controls = form_->panBottom->findChildren<QWidget*>();
    controls << form_->Memo1;
    for (QWidget* control : controls) {
      const QString tip = control->toolTip();
      QVERIFY2(!tip.isEmpty(), qPrintable(control->objectName()));
      QVERIFY2(!tips.contains(tip), qPrintable(tip));
      tips << tip;
    }
    QCOMPARE(tips.size(), 8);
  }

  // Both dialogs start in the folder where a file was last opened or saved,
  // also in a window opened later, and the save dialog offers the line's box
  // and time as the name. A remembered folder that is gone gives the working
  // directory.
  void dialogsStartInTheLastFolder() {
    QCOMPARE(DialogOffer(dialogOpen_).first, QDir::currentPath());
    QVERIFY(QDir().mkdir(Path("logs")));
    QVERIFY(QFile::copy(logPath_, Path("logs/run.log")));
    openPath_ = Path("logs/run.log");
    form_->btOpenLog->click();
    QCOMPARE(DialogOffer(dialogSave_),
             std::pair(Path("logs"), QString("14x14-05.01.2024-22-15-03.lif")));

    QVERIFY(QDir().mkdir(Path("finds")));
    savePath_ = Path("finds/mine.lif");
    QTest::keyClick(form_->Memo1, Qt::Key_Down);
    form_->btSaveRLE->click();
    QVERIFY(QFile::exists(savePath_));
    const std::unique_ptr<TForm1> later(NewForm());
    QCOMPARE(DialogOffer(later->chooseOpenPath).first, Path("finds"));
    QVERIFY(QDir(Path("finds")).removeRecursively());
    QCOMPARE(DialogOffer(later->chooseOpenPath).first, QDir::currentPath());
    QVERIFY(messages_.isEmpty());
  }

  // What the window cannot hold as a log is refused with one message that
  // names the file and the reason, and the log shown stays.
  void refusedLogs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("binary") << "binary"
                            << "it is not a text file: byte 3 is 0x00, a control character that "
                               "no log holds";
    QTest::newRow("FIFO") << "fifo"
                          << "it is a FIFO, not a regular file";
    QTest::newRow("too many lines")
        << "lines"
        << "it has more than the 1000000 lines that the window holds; quibbet show and export "
           "read a log of any size";
    QTest::newRow("too large") << "large"
                               << "it has more than the 64 MiB that the window holds; quibbet "
                                  "show and export read a log of any size";
  }

  void refusedLogs() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Open();
    const QString text = form_->Memo1->toPlainText();
    openPath_ = Path("other.log");
    if (kind == "fifo") {
      QCOMPARE(::mkfifo(openPath_.toLocal8Bit(), 0600), 0);
    } else {
      QFile file(openPath_);
      QVERIFY(file.open(QIODevice::WriteOnly));
      if (kind == "binary") file.write(QByteArray("PK\0\3\x14\0", 6));
      if (kind == "lines") file.write(QByteArray(1'000'001, '\n'));
      if (kind == "large") QVERIFY(file.resize((qint64(64) << 20) + 1));  // a sparse file
    }
    form_->btOpenLog->click();
    QCOMPARE(messages_,
             QStringList({"Cannot open the log file \"" + openPath_ + "\": " + reason + "."}));
    QCOMPARE(form_->Memo1->toPlainText(), text);
  }

  // A log named on the command line is read once the window is on the
  // screen, so that a message about it comes up over the window.
  void startUpLogMessageIsOverTheWindow() {
    QFile binary(Path("binary.log"));
    QVERIFY(binary.open(QIODevice::WriteOnly));
    binary.write(
        QByteArray("\x7F"
                   "ELF\2\1",
                   6));
    binary.close();
    const std::unique_ptr<TForm1> form(NewForm());
    form->LoadLogWhenShown(binary.fileName());
    QVERIFY(messages_.isEmpty());
    form->show();
    QTRY_COMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains("byte 1 is 0x7F"), qPrintable(messages_[0]));
    QCOMPARE(shownAtMessages_, QList<bool>({true}));
  }
};

// Creates the QApplication the widgets need and runs the slots. The include below is needed
// because the class with Q_OBJECT is declared in a source file, so its moc code has to be compiled
// here.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
