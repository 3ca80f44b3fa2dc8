#include "velmo/diagnostics/gui/QtPrompts.h"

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
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString QtPrompts::browseFolder(const QString& title, const QString& initialFolder) {
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, initialFolder);
}

void QtPrompts::showMessage(const QString& text, const QString& caption) {
  QMessageBox::information(QApplication::activeWindow(), caption, text, QMessageBox::Ok);
}

bool QtPrompts::askYesNo(const QString& text, const QString& caption) {
  return QMessageBox::critical(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void QtPrompts::openAddress(const QString& address) {
  const QUrl url = QUrl::fromUserInput(address);
  QDesktopServices::openUrl(url);
}

}  // namespace velmo
