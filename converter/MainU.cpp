/*
 * Builds the converter's window and carries a log line from text to picture to saved file. LoadLog
 * fills Memo1 and puts the caret at its start; after that, a left-button release or the release of
 * Up or Down leads to DecodeCaretLine. That parses the caret's line into Decoded, which
 * DrawPreview paints and btSaveRLEClick later writes out. lineProblem_ ties the two ends together:
 * a failed parse sets it and empties the preview, and saving is refused until a later parse clears
 * it. Files and messages go through replaceable function members, so the handlers run without
 * dialogs when these are swapped.
 */
#include "MainU.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTimer>
#include <utility>

#include "CommandLine.h"
#include "LogFont.h"
#include "RecentFolder.h"
#include "TextFiles.h"

namespace quibbet {

namespace {

constexpr int FontPoints = 8;
// A box of 14 cells at 8 pixels takes 112 pixels, which leaves two spare. Cells beyond the image
// would be clipped by the painter.
constexpr int PreviewSize = 114;
constexpr int CellPixels = 8;
// ON cells green, OFF cells white; both with a grey outline, so OFF cells
// stand out from the panel. Undecided cells of the box are not drawn.
const QColor CellColour(0x00, 0x80, 0x00);
const QColor OffColour(0xFF, 0xFF, 0xFF);
const QColor OutlineColour(0x80, 0x80, 0x80);

// Both filters are also compared as whole strings with the dialog's current choice, so the dialog
// must be given these same constants.
const QString LifFilter = QStringLiteral("Game of Life file (*.lif)");
const QString RleFilter = QStringLiteral("Run-length encoded (*.rle)");

// The designed family when installed, otherwise the system's sans-serif font.
QFont WindowFont() {
  const QString family = QStringLiteral("MS Sans Serif");
  QFont font(family);
  if (!QFontDatabase::families().contains(family)) {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
  }
  // Set after the branch, because the system font replaces the whole QFont, size included.
  font.setPointSize(FontPoints);
  return font;
}

}  // namespace

// The image format has an alpha channel, which the transparent ground of undecided cells needs.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent), PreviewBitmap(PreviewSize, PreviewSize, QImage::Format_ARGB32) {
  setWindowTitle(QStringLiteral("Quibbet Garden of Tovrel Converter"));
  setFont(WindowFont());

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  // Read-only, yet the caret moves with the arrow keys so lines can be picked.
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setFont(ChooseLogFont(FontPoints));
  Memo1->setToolTip(QStringLiteral(
      "The run log: click a line, or move to it with Up and Down, to preview its pattern"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette memoPalette = Memo1->palette();
  // The inactive colours are copied from the active ones, so a selection in the log stays as
  // visible when the focus moves to a button or a dialog.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    memoPalette.setColor(QPalette::Inactive, role, memoPalette.color(QPalette::Active, role));
  Memo1->setPalette(memoPalette);
  // Two filters are needed: key events reach the editor itself, while mouse events go to its
  // viewport.
  Memo1->installEventFilter(this);
  Memo1->viewport()->installEventFilter(this);

  panBottom = new QFrame(this);
  panBottom->setObjectName(QStringLiteral("panBottom"));
  panBottom->setFixedWidth(159);
  panBottom->setFrameShape(QFrame::StyledPanel);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The stretch of 1 gives the log all extra width; the panel stays at its fixed 159 pixels.
  layout->addWidget(Memo1, 1);
  layout->addWidget(panBottom);

  Image1 = new QLabel(panBottom);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(24, 24, PreviewSize, PreviewSize);
  Image1->setAttribute(Qt::WA_TranslucentBackground);
  Image1->setToolTip(QStringLiteral(
      "The pattern of the line at the caret: ON cells green, OFF cells white; the box's "
      "undecided cells are left out"));

  auto label = [this](const char* name, int y, const char* tip) {
    auto* l = new QLabel(panBottom);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(24, y, 159 - 24, 13);
    l->setToolTip(QString::fromLatin1(tip));
    return l;
  };
  // Four rows below the picture's 114 pixels, so the size label's text keeps
  // clear of a full 14 x 14 preview.
  lbBoundsRect = label("lbBoundsRect", 140, "Width x height of the box that holds the run's cells");
  lbCellsCount = label("lbCellsCount", 152, "The cells the run decided");
  lbONCount = label("lbONCount", 165, "The cells the run decided ON");

  auto button = [this](const char* name, const QString& text, int y, const char* tip) {
    auto* b = new QPushButton(text, panBottom);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(40, y, 75, 25);
    b->setToolTip(QString::fromLatin1(tip));
    return b;
  };
  btOpenLog = button("btOpenLog", QStringLiteral("Open Log"), 208,
                     "Open a run log of the search tool (Ctrl+O)");
  btSaveRLE = button("btSaveRLE", QStringLiteral("Save LIF"), 264,
                     "Save the previewed pattern as a Life file, .lif or .rle, with the run's "
                     "details as comments (Ctrl+S)");
  btClose = button("btClose", QStringLiteral("Close"), 312, "Close the converter (Ctrl+Q)");
  connect(btOpenLog, &QPushButton::clicked, this, &TForm1::btOpenLogClick);
  connect(btSaveRLE, &QPushButton::clicked, this, &TForm1::btSaveRLEClick);
  connect(btClose, &QPushButton::clicked, this, &TForm1::btCloseClick);

  odOpenLog = new QFileDialog(this, QStringLiteral("Open log file"));
  odOpenLog->setObjectName(QStringLiteral("odOpenLog"));
  odOpenLog->setAcceptMode(QFileDialog::AcceptOpen);
  odOpenLog->setFileMode(QFileDialog::ExistingFile);
  odOpenLog->setDefaultSuffix(QStringLiteral("log"));
  odOpenLog->setNameFilters(
      {QStringLiteral("Log files (*.log)"), QStringLiteral("All files (*.*)")});

  sdSaveRLE = new QFileDialog(this, QStringLiteral("Save to LIF file"));
  sdSaveRLE->setObjectName(QStringLiteral("sdSaveRLE"));
  sdSaveRLE->setAcceptMode(QFileDialog::AcceptSave);
  sdSaveRLE->setFileMode(QFileDialog::AnyFile);
  sdSaveRLE->setDefaultSuffix(QStringLiteral("lif"));
  sdSaveRLE->setNameFilters({LifFilter, RleFilter});
  sdSaveRLE->selectNameFilter(LifFilter);
  // A name typed without extension gets the one of the chosen file type.
  connect(sdSaveRLE, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    // The dialog object is reused, so the suffix lasts until the filter changes again. It also
    // ends the name that chooseSavePath suggests: after a switch to RLE, the next suggestion ends
    // in .rle.
    sdSaveRLE->setDefaultSuffix(filter == RleFilter ? QStringLiteral("rle")
                                                    : QStringLiteral("lif"));
  });

  chooseOpenPath = [this]() {
    // Read again at each call, since any load or save in between may have changed the remembered
    // folder.
    odOpenLog->setDirectory(RecentFolder());
    return odOpenLog->exec() == QDialog::Accepted && !odOpenLog->selectedFiles().isEmpty()
               ? odOpenLog->selectedFiles().first()
               : QString();
  };
  chooseSavePath = [this]() {
    sdSaveRLE->setDirectory(RecentFolder());
    if (Decoded.HasDecodedLine())
      sdSaveRLE->selectFile(QString::fromStdString(SuggestedFileStem(Decoded)) + QLatin1Char('.') +
                            sdSaveRLE->defaultSuffix());
    return sdSaveRLE->exec() == QDialog::Accepted && !sdSaveRLE->selectedFiles().isEmpty()
               ? sdSaveRLE->selectedFiles().first()
               : QString();
  };
  showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

  // A QImage made from a size alone has undefined pixels, so it is filled before it is first
  // shown.
  PreviewBitmap.fill(Qt::transparent);
  Image1->setPixmap(QPixmap::fromImage(PreviewBitmap));

  // Must come before the next lines, which use the MenuBar created here.
  CreateMenu();
  layout->setMenuBar(MenuBar);
  // The designed client area below the menu bar.
  resize(815, 366 + MenuBar->sizeHint().height());
}

TForm1::~TForm1() = default;

void TForm1::CreateMenu() {
  MenuBar = new QMenuBar(this);
  QMenu* file = MenuBar->addMenu(QStringLiteral("&File"));
  acOpenLog = file->addAction(QStringLiteral("&Open Log..."), this, &TForm1::btOpenLogClick);
  acOpenLog->setShortcut(QKeySequence::Open);
  acSaveLif = file->addAction(QStringLiteral("&Save LIF..."), this, &TForm1::btSaveRLEClick);
  acSaveLif->setShortcut(QKeySequence::Save);
  file->addSeparator();
  acQuit = file->addAction(QStringLiteral("&Quit"), this, &TForm1::btCloseClick);
  // Not QKeySequence::Quit, which some desktops leave without a key.
  acQuit->setShortcut(Qt::CTRL | Qt::Key_Q);
}

// Before the first show only the path is kept, and a second call replaces it; once shown_ is set
// the log loads at once.
void TForm1::LoadLogWhenShown(const QString& path) {
  if (shown_) {
    LoadLog(path);
    return;
  }
  startUpLog_ = path;
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window gets further show events when it is hidden and shown again; the start-up log belongs
  // to the first one only.
  if (shown_) return;
  shown_ = true;
  // After the window system has placed the window.
  QTimer::singleShot(0, this, [this] {
    // The stored path is emptied before LoadLog starts, as that may open a modal message and run
    // other events meanwhile.
    if (!startUpLog_.isEmpty()) LoadLog(std::exchange(startUpLog_, QString()));
  });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The press has already put the caret (or the start of a dragged
    // selection) in place.
    Memo1Click();
  }
  if (watched == Memo1 && event->type() == QEvent::KeyRelease)
    Memo1KeyUp(static_cast<QKeyEvent*>(event));
  // The base class returns false, so the filter only observes and the editor still handles its own
  // events.
  return QWidget::eventFilter(watched, event);
}

void TForm1::btOpenLogClick() {
  const QString path = chooseOpenPath();
  if (!path.isEmpty()) LoadLog(path);
}

bool TForm1::LoadLog(const QString& path) {
  std::string bytes, reason;
  // A failed read returns before any member changes, so the log shown earlier, its preview and its
  // saving state all stay.
  if (!ReadShownLog(QFile::encodeName(path).toStdString(), bytes, reason)) {
    showMessage(QStringLiteral("Cannot open the log file \"%1\": %2.")
                    .arg(QDir::toNativeSeparators(path), QString::fromStdString(reason)));
    return false;
  }
  // Logs are plain 8-bit text; UTF-8 is taken when the bytes are valid UTF-8,
  // otherwise every byte is one character, so nothing is lost either way.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QByteArray data = QByteArray::fromStdString(bytes);
  QString text = utf8(data);
  // Asked only after the assignment to text, because the decoder converts lazily and knows of
  // errors once that has run.
  logIsUtf8_ = !utf8.hasError();
  // As Latin-1 a lone byte 0xE9 becomes U+00E9, and DecodeCaretLine turns it back into 0xE9 for
  // the parser.
  if (!logIsUtf8_) text = QString::fromLatin1(data);
  QStringList lines;
  for (const std::string& line : SplitLines(text.toStdString()))
    lines << QString::fromStdString(line);

  // Set before the first line is decoded, since a decoding message names this path.
  logPath_ = path;
  RememberFolderOf(path);
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  Memo1->moveCursor(QTextCursor::Start);
  // Moving the caret from code sends no mouse or key event, so the first line is decoded by hand.
  // A bad first line shows its own message, yet the load still counts as successful.
  Memo1Click();
  return true;
}

void TForm1::Memo1Click() {
  DecodeCaretLine();
}

void TForm1::Memo1KeyUp(QKeyEvent* event) {
  // Only the final release counts, so a held key updates the preview once.
  if (event->isAutoRepeat()) return;
  if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) DecodeCaretLine();
}

void TForm1::DecodeCaretLine() {
  const QTextBlock block = Memo1->document()->findBlock(Memo1->textCursor().selectionStart());
  const QString text = block.text();
  const QByteArray bytes = logIsUtf8_ ? text.toUtf8() : text.toLatin1();
  try {
    Decoded.ParseLogLine(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const LogLineError& e) {
    // The preview shows nothing rather than another line's pattern; saving is
    // refused until a good line is chosen.
    lineProblem_ = QStringLiteral("Line %1 of \"%2\" is not a run-log line: %3.")
                       .arg(block.blockNumber() + 1)
                       .arg(QDir::toNativeSeparators(logPath_), QString::fromStdString(e.what()));
    // Cleared before the message, because the default message box is modal and the old pattern
    // would stay visible behind it.
    ClearPreview();
    showMessage(lineProblem_);
    return;
  }
  // A good parse lifts the block on saving.
  lineProblem_.clear();
  DrawPreview();
}

void TForm1::DrawPreview() {
  ClearPreview();
  if (Decoded.CellsNeeded == 0) return;
  {
    // The inner block ends the painter before the image is converted to a pixmap below.
    QPainter painter(&PreviewBitmap);
    painter.setPen(OutlineColour);
    for (int row = 0; row < Decoded.BoxH; ++row)
      for (int col = 0; col < Decoded.BoxW; ++col) {
        // The grids are indexed column first, then row.
        if (!Decoded.DecidedGrid[col][row]) continue;
        const QRect cell(col * CellPixels, row * CellPixels, CellPixels, CellPixels);
        painter.fillRect(cell, Decoded.PreviewGrid[col][row] ? CellColour : OffColour);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size. For column 2
        // the cell covers x 16 to 23; the shrunk rectangle keeps the outline on those pixels,
        // where the full one would reach 24, in the next cell.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
      }
  }
  Image1->setPixmap(QPixmap::fromImage(PreviewBitmap));
  lbBoundsRect->setText(QString::fromStdString(BoundsText(Decoded.BoxW, Decoded.BoxH)));
  lbCellsCount->setText(QString::fromStdString(CellsCountText(Decoded.CellsNeeded)));
  lbONCount->setText(QString::fromStdString(OnCountText(Decoded.OnCells)));
}

void TForm1::ClearPreview() {
  PreviewBitmap.fill(Qt::transparent);
  Image1->setPixmap(QPixmap::fromImage(PreviewBitmap));
  lbBoundsRect->clear();
  lbCellsCount->clear();
  lbONCount->clear();
}

LifeFormat TForm1::FormatFor(const QString& path) const {
  // Lower case makes "A.RLE" count as rle. A recognised extension wins over the chosen filter; a
  // name such as "glider.txt" follows the filter.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("rle")) return LifeFormat::Rle;
  if (suffix == QLatin1String("lif")) return LifeFormat::Lif;
  return sdSaveRLE->selectedNameFilter() == RleFilter ? LifeFormat::Rle : LifeFormat::Lif;
}

void TForm1::btSaveRLEClick() {
  // Checked before Decoded is looked at, so nothing here depends on what a failed parse left in
  // it.
  if (!lineProblem_.isEmpty()) {
    showMessage(QStringLiteral("Nothing saved. %1").arg(lineProblem_));
    return;
  }
  if (!Decoded.HasDecodedLine()) {
    showMessage(
        QStringLiteral("Nothing to save: open a log and put the caret on a line of a run first."));
    return;
  }
  const QString path = chooseSavePath();
  if (path.isEmpty()) return;
  // A path that does not exist yet never matches, so new names pass. The comparison also catches a
  // link to the log or another spelling of its path.
  if (!logPath_.isEmpty() && IsSameFile(path.toStdString(), logPath_.toStdString())) {
    showMessage(QStringLiteral("Nothing saved: \"%1\" is the log shown in the window. Choose "
                               "another file name.")
                    .arg(QDir::toNativeSeparators(path)));
    return;
  }
  std::string reason;
  if (!WriteFileBytes(path.toStdString(), BuildLifeFile(Decoded, FormatFor(path)), reason)) {
    showMessage(QStringLiteral("Cannot save \"%1\": %2.")
                    .arg(QDir::toNativeSeparators(path), QString::fromStdString(reason)));
    return;
  }
  // Reached only after a successful write, so a cancelled, refused or failed save leaves the
  // remembered folder alone.
  RememberFolderOf(path);
}

void TForm1::btCloseClick() {
  close();
}

}  // namespace quibbet
