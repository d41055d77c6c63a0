// The few controls the search window needs beyond Qt's stock widgets: the
// board grid, a paint box that shows one colour, a spin edit that reads text
// which is not a number as its minimum, and an edit field whose typed
// characters pass through a filter.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <functional>

class QPainter;

namespace tovrel {

// A grid of square cells separated by 1-pixel lines inside a sunken 2-pixel
// border. The owner paints each cell through `onDrawCell` and learns of mouse
// presses through `onMouseDown`; the grid keeps a current cell that the arrow
// keys move and that is drawn with a dotted outline. Space or Enter on the
// current cell is a left press on it, Backspace or Delete a right press. The
// border's inner line shows in the highlight colour while the grid has the
// keyboard focus.
class BoardGrid : public QFrame {
 public:
  BoardGrid(int cells, int cellSize, QWidget* parent);

  int Cells() const { return cells_; }
  // The cell under a pixel position; positions on the border or outside the
  // grid give the nearest cell, so every press falls on a cell.
  QPoint CellAt(QPoint pos) const;
  // A cell's rectangle in widget coordinates, without its grid lines.
  QRect CellRect(int col, int row) const;
  QPoint CurrentCell() const { return current_; }
  void SetCurrentCell(QPoint cell);

  std::function<void(QPainter&, int col, int row, const QRect& rect)> onDrawCell;
  std::function<void(Qt::MouseButton button, QPoint pos)> onMouseDown;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int Pitch() const { return cellSize_ + 1; }
  void PressCurrentCell(Qt::MouseButton button);

  int cells_;
  int cellSize_;
  QPoint current_{0, 0};
};

// A plain area painted by its owner (`onPaint`), with the colour it shows.
class ColourBox : public QWidget {
 public:
  explicit ColourBox(QWidget* parent) : QWidget(parent) {}

  QColor Colour() const { return colour_; }
  void SetColour(const QColor& colour) {
    colour_ = colour;
    update();
  }
  std::function<void(QPainter&)> onPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

// A spin edit whose value is its text read as an integer; text that is not a
// number reads as the minimum. `onExit` runs when the focus moves to another
// control, before the spin edit brings its own text into range.
class SpinEdit : public QSpinBox {
 public:
  explicit SpinEdit(QWidget* parent);

  int Value() const;
  void SetMaxLength(int characters) { lineEdit()->setMaxLength(characters); }
  QLineEdit* Edit() const { return lineEdit(); }
  std::function<void()> onExit;

 protected:
  void fixup(QString& input) const override;
  void focusOutEvent(QFocusEvent* event) override;
};

// An edit field that passes every typed character through `onKeyPress`, which
// swallows it by setting it to QChar(0). Editing keys without a character
// (arrows, Delete) and shortcuts made of control characters (copy, paste,
// select all) are not filtered. `onExit` runs when the focus moves to another
// control of the window.
class FilterEdit : public QLineEdit {
 public:
  explicit FilterEdit(QWidget* parent) : QLineEdit(parent) {}

  std::function<void(QChar& key)> onKeyPress;
  std::function<void()> onExit;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace tovrel
