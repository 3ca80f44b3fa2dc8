/*
 * Puts the program's questions and messages to the user as Qt dialogs. The dialog calls block
 * until the user answers, and a cancelled file or folder choice comes back empty. Message texts go
 * through ShownLines first, while captions are passed as they are.
 */
#include "velmo/diagnostics/gui/QtPrompts.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace velmo {

QStringList QtPrompts::openFiles(const OpenFilesRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), request.title, request.initialFolder);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(request.filters);
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.setSizeGripEnabled(true);
  // The early return matters: selectedFiles can name a path even when the user accepted nothing.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString QtPrompts::browseFolder(const QString& title, const QString& initialFolder) {
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, initialFolder);
}

void QtPrompts::showMessage(const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Information, caption, ShownLines(text), QMessageBox::Ok, QApplication::activeWindow());
  // A message that names a file or an address lets it be copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

bool QtPrompts::askYesNo(const QString& text, const QString& caption) {
  // Closing the box with Escape counts as No, so only Yes gives true. Without a parent the box is
  // not tied to a window.
  return QMessageBox::critical(nullptr, caption, ShownLines(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

bool QtPrompts::askQuestion(const QString& text, const QString& caption) {
  return QMessageBox::question(nullptr, caption, ShownLines(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

bool QtPrompts::openAddress(const QString& address) {
  // fromUserInput also takes an address without a scheme, such as a bare host name, and completes
  // it. The result of openUrl does not tell whether the page loaded.
  const QUrl url = QUrl::fromUserInput(address);
  return QDesktopServices::openUrl(url);
}

}  // namespace velmo
