/*
 * Draws the board and turns mouse, key and focus events into callbacks set by the owner; an unset
 * callback is skipped. Mouse and keyboard presses on the board both end in onMouseDown with a
 * pixel position, which CellAt maps to a cell. The two edit fields report leaving through onExit,
 * unless the focus went to another window or a popup.
 */
#include "window/WindowControls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace tovrel {
namespace {

// Focus that leaves because another window became active or a popup (such as
// the context menu) opened has not moved to another control.
bool LeftTheControl(const QFocusEvent* event) {
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

}  // namespace

BoardGrid::BoardGrid(int cells, int cellSize, QWidget* parent)
    : QFrame(parent), cells_(cells), cellSize_(cellSize) {
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
}

QPoint BoardGrid::CellAt(QPoint pos) const {
  const QPoint p = pos - contentsRect().topLeft();
  // The grid line after a cell counts as part of it: with 12-pixel cells the pitch is 13, so pixel
  // 12 gives cell 0 and pixel 13 cell 1.
  auto cell = [&](int pixel) { return std::clamp(pixel < 0 ? 0 : pixel / Pitch(), 0, cells_ - 1); };
  return {cell(p.x()), cell(p.y())};
}

QRect BoardGrid::CellRect(int col, int row) const {
  const QPoint origin = contentsRect().topLeft();
  return QRect(origin.x() + col * Pitch(), origin.y() + row * Pitch(), cellSize_, cellSize_);
}

void BoardGrid::SetCurrentCell(QPoint cell) {
  cell = {std::clamp(cell.x(), 0, cells_ - 1), std::clamp(cell.y(), 0, cells_ - 1)};
  if (cell == current_) return;
  // Both cells need repainting: the old one to lose its dotted outline, the new one to gain it.
  update(CellRect(current_.x(), current_.y()));
  current_ = cell;
  update(CellRect(current_.x(), current_.y()));
}

void BoardGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect();
  if (hasFocus()) {
    // The focus frame: the border's inner line, which touches no cell.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    // Drawn before the clip is set, which would cut it off. A 1-pixel pen paints one pixel beyond
    // the rectangle's right and bottom, so only the left and top are moved outwards.
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
  }
  painter.setClipRect(area);
  // The background shows through the 1-pixel gaps between the cells: the grid lines.
  painter.fillRect(area, palette().color(QPalette::Base));
  const QRect dirty = event->rect() & area;
  if (dirty.isEmpty()) return;
  // Only cells touching the dirty area are drawn; the limits matter when space is left over beyond
  // the last cell.
  const int firstCol = std::max(0, (dirty.left() - area.left()) / Pitch());
  const int lastCol = std::min(cells_ - 1, (dirty.right() - area.left()) / Pitch());
  const int firstRow = std::max(0, (dirty.top() - area.top()) / Pitch());
  const int lastRow = std::min(cells_ - 1, (dirty.bottom() - area.top()) / Pitch());
  for (int col = firstCol; col <= lastCol; ++col)
    for (int row = firstRow; row <= lastRow; ++row)
      if (onDrawCell) onDrawCell(painter, col, row, CellRect(col, row));
  // Comes after the cells, whose painting would cover the outline.
  const QRect current = CellRect(current_.x(), current_.y());
  if (current.intersects(dirty)) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(current.adjusted(0, 0, -1, -1));
  }
}

void BoardGrid::mousePressEvent(QMouseEvent* event) {
  if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
  if (onMouseDown) onMouseDown(event->button(), event->position().toPoint());
}

void BoardGrid::keyPressEvent(QKeyEvent* event) {
  QPoint cell = current_;
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A held key would decide and undo the cell over and over: only the
      // first press counts.
      if (!event->isAutoRepeat()) PressCurrentCell(Qt::LeftButton);
      return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      if (!event->isAutoRepeat()) PressCurrentCell(Qt::RightButton);
      return;
    case Qt::Key_Left:
      cell.rx() -= 1;
      break;
    case Qt::Key_Right:
      cell.rx() += 1;
      break;
    case Qt::Key_Up:
      cell.ry() -= 1;
      break;
    case Qt::Key_Down:
      cell.ry() += 1;
      break;
    default:
      QFrame::keyPressEvent(event);
      return;
  }
  // Clamping there makes an arrow key at the edge do nothing.
  SetCurrentCell(cell);
}

void BoardGrid::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  update();
}

void BoardGrid::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  update();
}

// The cell's centre lies clear of its borders, so CellAt gives the current cell back.
void BoardGrid::PressCurrentCell(Qt::MouseButton button) {
  if (onMouseDown) onMouseDown(button, CellRect(current_.x(), current_.y()).center());
}

void ColourBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (onPaint) onPaint(painter);
}

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Leaving the field with text that is not a number shows the minimum, the
  // value that text reads as.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

// Reads the text as it stands, without clamping: with a maximum of 10, "25" returns 25 here, while
// fixup turns it into 10. Text too large for an int counts as no number.
int SpinEdit::Value() const {
  bool ok = false;
  const int value = lineEdit()->text().trimmed().toInt(&ok);
  return ok ? value : minimum();
}

void SpinEdit::fixup(QString& input) const {
  bool ok = false;
  const int value = input.trimmed().toInt(&ok);
  input = QString::number(ok ? std::clamp(value, minimum(), maximum()) : minimum());
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  // Runs before the base class corrects the text, so Value() in the callback still sees what was
  // typed.
  if (onExit && LeftTheControl(event)) onExit();
  QSpinBox::focusOutEvent(event);
}

void FilterEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const char16_t c = text.size() == 1 ? text[0].unicode() : 0;
  // Backspace is filtered too, but Ctrl+C (0x03) and Delete (0x7F) are not; empty or longer text
  // gives 0 and also skips the filter.
  const bool typed = c == u'\b' || (c >= 0x20 && c != 0x7F);
  if (typed && onKeyPress) {
    // The callback changes a copy: null drops the key, and otherwise the original event goes on
    // unchanged.
    QChar key = text[0];
    onKeyPress(key);
    if (key.isNull()) {
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void FilterEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (onExit && LeftTheControl(event)) onExit();
}

}  // namespace tovrel
