#pragma once
// A test over a private folder that is also the installation folder of a private settings key, so
// the log lands beside the test's files, with prompts that record what they are asked.

#include "tests/support/TestSupport.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override;

  QString Path(const QString& name) const { return dir_.filePath(name); }
  // A 16-bit WAV tone in the folder; its path.
  QString Wav(const QString& name, int rate, int channels, double seconds);
  // The text of the folder's velmo.log; empty when nothing was logged.
  QString Log() const;

  QTemporaryDir dir_;
  ScopedRegistry registry_;
  RecordingPrompts prompts_;
};

}  // namespace velmo::test
