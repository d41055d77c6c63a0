// What a file dialog offers the user, for the window tests of both programs:
// the dialog is answered by cancelling it as soon as it is shown.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QString>
#include <QTimer>
#include <utility>

namespace testing_dialogs {

// Runs `choose`, which opens a modal file dialog and returns the file chosen:
// the folder the dialog showed and the name of the file it offered; both empty
// when no dialog came up or a file was chosen all the same.
template <typename Choose>
std::pair<QString, QString> DialogOffer(Choose choose) {
  std::pair<QString, QString> offer;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    offer.first = dialog->directory().absolutePath();
    const QStringList selected = dialog->selectedFiles();
    if (!selected.isEmpty()) offer.second = QFileInfo(selected.first()).fileName();
    dialog->reject();
  });
  if (!choose().isEmpty()) offer = {};
  return offer;
}

}  // namespace testing_dialogs
