// The font of the log memo. Log lines are read in columns, so the memo needs a
// font in which every character of a log line has the same advance. Font
// names say little about that (some fixed-width families are not marked as
// such), so the font is chosen by measuring.
#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace quibbet {

// The characters a log line is made of: digits, letters (hexadecimal digits,
// modes, day-half markers), the separators of dates and times, and the blank.
extern const QString LogLineCharacters;

// True when every character of LogLineCharacters has the same advance in
// `font`.
bool HasEvenAdvances(const QFont& font);

// The first of `candidates` with even advances, or `fallback` when none has.
QFont FirstEvenFont(const QList<QFont>& candidates, const QFont& fallback);

// A font of `pointSize` points with even advances, from what this machine has:
// the system's fixed font, then the designed family, then every other family
// that writes Latin text (those marked fixed-pitch first).
QFont ChooseLogFont(int pointSize);

}  // namespace quibbet
