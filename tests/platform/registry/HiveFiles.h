#pragma once
// Helpers of the registry tests: hand-made hive files and velmo-reg runs.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmo::test {

inline const QString kSettingsKey = QStringLiteral("Software\\Corvina\\MP3 Encoder");
inline const QString kSettingsKeyFull = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder");

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Runs velmo-reg from the build's binary folder; returns its exit code.
int VelmoReg(const QStringList& arguments, QByteArray* output = nullptr);

}  // namespace velmo::test
