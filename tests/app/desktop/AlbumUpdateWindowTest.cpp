// The window's album update runs beside its event loop: while another process holds the album's
// folder, the window goes on answering and its status band says the album values are being
// written; once the folder is free, they are, and the run ends as it always did.
#include "tests/app/mainwindow/WindowFixture.h"
#include "tests/support/FolderLockHolder.h"
#include "tests/tags/TagFixtures.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace velmo::test {
namespace {

using AlbumUpdateInWindow = WindowTest;

QString AlbumGain(const QString& source) {
  const auto texts = UserTexts(source.left(source.lastIndexOf(u'.')) + ".mp3");
  const auto found = texts.find(QStringLiteral("REPLAYGAIN_ALBUM_GAIN"));
  return found == texts.end() ? QString() : found->second;
}

TEST_F(AlbumUpdateInWindow, TheWindowAnswersWhileTheAlbumWaitsForItsFolderAndTheRunEndsOnceItIsWritten) {
  const QString a = MakeWav("a.wav", 44100, 2, 1.0);
  const QString b = MakeWav("b.wav", 44100, 2, 1.5);
  const auto window = MakeWindow();
  if (!window->ReplayGainAction->isChecked()) window->ReplayGainAction->trigger();
  window->AddJobRow(a);
  window->AddJobRow(b);
  FolderLockHolder folder(QFileInfo(a).path());  // the MP3s go beside their sources
  ASSERT_TRUE(folder.locked());
  QLabel& band = *WindowProbe(*window).RunSummaryLabel;

  window->EncodeAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return folder.SomeoneWaits() || folder.released(); }, 120000));
  ASSERT_FALSE(folder.released()) << "the window's own thread waited for the folder";
  // The jobs have ended: the run goes on only for its album, and says so.
  ASSERT_TRUE(QTest::qWaitFor([&] { return band.text() == "Writing the album values…" ||
                                            !window->RunGoingOn() || folder.released(); }, 120000));
  EXPECT_TRUE(window->RunGoingOn()) << "the run ended before its album values were written";
  EXPECT_EQ(band.text(), "Writing the album values…");
  EXPECT_TRUE(band.isVisible());
  bool answered = false;
  QTimer::singleShot(0, window.get(), [&] { answered = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered || folder.released(); }, 120000));
  EXPECT_FALSE(folder.released());
  EXPECT_TRUE(AlbumGain(a).isEmpty()) << "nothing is written while the folder is locked";
  EXPECT_TRUE(window->RunGoingOn());

  folder.Release();
  ASSERT_TRUE(WaitForRunEnd(*window));
  EXPECT_TRUE(AlbumGain(a).endsWith(" dB"));
  EXPECT_EQ(AlbumGain(b), AlbumGain(a));
  EXPECT_EQ(band.text(), "2 encoded, 0 failed, 0 stopped");
}

}  // namespace
}  // namespace velmo::test
