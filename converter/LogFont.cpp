/*
 * Chooses the log memo's font by measuring glyph advances, trusting neither family names nor
 * flags. ChooseLogFont tries the system font first and builds and measures the longer candidate
 * list only when that fails. The system font is also the last resort, so a caller gets a usable
 * font even when no family passes.
 */
#include "LogFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

namespace quibbet {

const QString LogLineCharacters =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.:/- ");

namespace {

// The family the window was designed with.
const QString DesignedFamily = QStringLiteral("Courier New");

QFont Sized(QFont font, int pointSize) {
  font.setPointSize(pointSize);
  return font;
}

// Families that write Latin text, those the font database marks fixed-pitch
// first; the mark alone is not trusted, every family is measured.
QStringList OtherFamilies() {
  QStringList fixed, rest;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
    // Private families belong to the system's own interface and are not meant to be requested by
    // name.
    if (QFontDatabase::isPrivateFamily(family)) continue;
    (QFontDatabase::isFixedPitch(family) ? fixed : rest) << family;
  }
  return fixed + rest;
}

}  // namespace

bool HasEvenAdvances(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal advance = metrics.horizontalAdvance(LogLineCharacters.front());
  // Without this check, a font measuring zero for every character would pass as even.
  if (advance <= 0) return false;
  for (const QChar c : LogLineCharacters)
    if (metrics.horizontalAdvance(c) != advance) return false;
  return true;
}

QFont FirstEvenFont(const QList<QFont>& candidates, const QFont& fallback) {
  for (const QFont& font : candidates)
    if (HasEvenAdvances(font)) return font;
  return fallback;
}

QFont ChooseLogFont(int pointSize) {
  QFont system = Sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pointSize);
  // Set before the test because this font is returned on success and as the fallback.
  system.setStyleHint(QFont::TypeWriter);
  if (HasEvenAdvances(system)) return system;
  QList<QFont> candidates;
  for (const QString& family : QStringList{DesignedFamily} + OtherFamilies())
    candidates << Sized(QFont(family), pointSize);
  return FirstEvenFont(candidates, system);
}

}  // namespace quibbet
