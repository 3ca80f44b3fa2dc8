// Names every device takes: hostile names made safe, checked on a FAT file system when the machine
// can mount one, and by FAT's rules in any case.
#include "velmo/run/DestinationPath.h"
#include "velmo/run/SafeNames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// A small vfat image mounted on a folder of its own, when mkfs.vfat, a loop device and the kernel's
// vfat are all there (root in CI); otherwise why not.
class VfatMount {
 public:
  VfatMount() {
    if (QStandardPaths::findExecutable("mkfs.vfat").isEmpty()) {
      why_ = "mkfs.vfat is not installed";
      return;
    }
    const QString image = images_.filePath("fat.img");
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(8 << 20)) return;
    file.close();
    if (Run("mkfs.vfat", {image}) != 0) {
      why_ = "mkfs.vfat failed";
      return;
    }
    mounted_ = Run("mount", {"-o", "loop,utf8", image, dir_.path()}) == 0;
    if (!mounted_) why_ = "the vfat image cannot be mounted here: " + output_;
  }
  ~VfatMount() {
    if (mounted_) Run("umount", {dir_.path()});
  }
  bool mounted() const { return mounted_; }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QString why() const { return why_; }

 private:
  int Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1)) return -1;
    output_ = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  QTemporaryDir images_, dir_;
  bool mounted_ = false;
  QString why_, output_;
};

// What FAT32, exFAT and NTFS take, as they document it.
void ExpectDevicesTake(const QString& name, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(name.isEmpty());
  for (const QChar c : name) {
    EXPECT_FALSE(c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c)) << name.toStdString();
  }
  EXPECT_FALSE(name.endsWith(u'.') || name.endsWith(u' ')) << name.toStdString();
  const QString base = name.left(name.indexOf(u'.')).toUpper();
  for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9"})
    EXPECT_NE(base, QLatin1String(reserved));
  EXPECT_LE(name.toUtf8().size(), 255);
  EXPECT_LE(name.size(), 255);
  EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "cut between characters";
}

struct Hostile {
  const char* what;
  QString name;
  QString expected;  // empty: only the rules are checked
};

QList<Hostile> HostileNames() {
  return {
      {"every refused character", "a<b>c:d\"e\\f|g?h*i", "a_b_c_d_e_f_g_h_i"},
      {"control characters", QString("a") + QChar(1) + "b" + QChar(0x1f) + "c" + QChar(0x7f), "a_b_c_"},
      {"trailing dots", "Trailing dot..", "Trailing dot"},
      {"trailing spaces and dots", "Song . . ", "Song"},
      {"only dots", "...", "_"},
      {"reserved", "CON", "CON_"},
      {"reserved, any case", "nul", "nul_"},
      {"reserved with an extension", "aux.txt", "aux_.txt"},
      {"reserved with two extensions", "Com1.tar.gz", "Com1_.tar.gz"},
      {"reserved LPT9", "LPT9", "LPT9_"},
      {"not reserved", "CONSOLE", "CONSOLE"},
      {"not reserved: COM0", "COM0", "COM0"},
      {"Icelandic with refused characters", QString::fromUtf8("Hljóð: Ævintýri?"),
       QString::fromUtf8("Hljóð_ Ævintýri_")},
      {"mixed scripts", QString::fromUtf8("東京 – Москва – 😀 – ñ"), QString::fromUtf8("東京 – Москва – 😀 – ñ")},
      {"300 bytes of ASCII", QString(300, u'a'), QString(255, u'a')},
      {"300 UTF-16 units of one byte each", QString(300, u'x'), QString(255, u'x')},
      {"300 UTF-16 units of three bytes each", QString(300, QChar(0x6771)), QString(85, QChar(0x6771))},
      {"four-byte characters", QString::fromUtf8("😀").repeated(100), QString::fromUtf8("😀").repeated(63)},
      {"a cut that leaves a trailing dot", QString(254, u'a') + ". b", QString(254, u'a')},
      // A byte that is no UTF-8 (its escape U+DC00 + byte) is a character no device takes; a
      // character whose second UTF-16 unit lies among the escapes (U+10080) is a character.
      {"a byte that is no UTF-8", QStringLiteral("caf") + QChar(char16_t(0xDCE9)) + QStringLiteral(".wav"), "caf_.wav"},
      {"a character beside the escapes", QStringLiteral("x") + QChar(char16_t(0xD800)) + QChar(char16_t(0xDC80)),
       QStringLiteral("x") + QChar(char16_t(0xD800)) + QChar(char16_t(0xDC80))},
  };
}

TEST(SafeNames, HostileNamesBecomeNamesEveryDeviceTakes) {
  VfatMount fat;
  if (!fat.mounted())
    std::printf("[   NOTE   ] checked by the rules only, %s\n", qPrintable(fat.why()));
  for (const Hostile& h : HostileNames()) {
    const QString safe = DeviceSafeName(h.name);
    ExpectDevicesTake(safe, h.what);
    if (!h.expected.isEmpty()) EXPECT_EQ(safe, h.expected) << h.what;
    if (!fat.mounted()) continue;
    QFile file(fat.path(safe));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << h.what << ": " << file.errorString().toStdString();
    file.close();
    EXPECT_TRUE(QDir(fat.path(QString())).entryList(QDir::Files).contains(safe, Qt::CaseInsensitive)) << h.what;
    QFile::remove(fat.path(safe));
  }
}

// Through the naming: every name the tree and the pattern make is safe, the file name with its
// ".mp3" within the limit, and the source's own folder above the destination is left as it is.
TEST(SafeNames, EveryNameBelowTheDestinationIsMadeSafe) {
  NamingChoices choices;
  choices.destinationFolder = "/out: here";
  choices.safeNames = true;
  choices.keepTree = true;
  for (const Hostile& h : HostileNames()) {
    SCOPED_TRACE(h.what);
    const QString source = "/m/" + QString(h.name).replace(u'/', u'_') + "/" + QString(h.name).replace(u'/', u'_') + ".wav";
    for (const char* pattern : {"", "<artist>/<title>", "<folder>/<filename>"}) {
      choices.namePattern = QString::fromUtf8(pattern);
      SourceTags tags;
      tags.artist = h.name;
      tags.title = h.name;
      const QString path = ResultPath(source, "/m", choices, tags);
      ASSERT_TRUE(path.startsWith("/out: here/")) << path.toStdString();
      const QStringList names = path.mid(QString("/out: here/").size()).split(u'/');
      for (const QString& name : names) ExpectDevicesTake(name, pattern);
      EXPECT_TRUE(names.last().endsWith(".mp3"));
    }
  }
  // Off, the names are as before.
  choices.safeNames = false;
  choices.namePattern = "<title>";
  SourceTags tags;
  tags.title = "What?";
  EXPECT_EQ(ResultPath("/m/a.wav", "/m", choices, tags), "/out: here/What?.mp3");
  // Beside the source, only the MP3's own name is made.
  choices.safeNames = true;
  choices.destinationFolder.clear();
  choices.namePattern.clear();
  EXPECT_EQ(ResultPath("/m/CON: x?/aux.wav", "", choices), "/m/CON: x?/aux_.mp3");
}

TEST(SafeNames, AsciiSpellsLettersOutAndReplacesTheRest) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Café Ünïcödé", "Cafe Unicode"},
      {"Straße", "Strasse"},
      {"Æther Øresund Œuvre", "AEther Oresund OEuvre"},
      {"Hljóð Þór", "Hljod THor"},
      {"Łódź", "Lodz"},
      {"ﬁn ①", "fin 1"},
      {"東京", "__"},
      {"a😀b", "a_b"},
      {"plain ASCII: kept", "plain ASCII: kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;

  // Through the naming, spelt out before the cut and made safe after it.
  NamingChoices choices;
  choices.destinationFolder = "/out";
  choices.asciiNames = true;
  choices.safeNames = true;
  choices.namePattern = "<artist>/<title>";
  SourceTags tags;
  tags.artist = QString::fromUtf8("Sigur Rós: Ágætis byrjun?");
  tags.title = QString::fromUtf8("ß").repeated(200);
  const QString path = ResultPath("/m/a.wav", "", choices, tags);
  EXPECT_EQ(path, "/out/Sigur Ros_ Agaetis byrjun_/" + QString("s").repeated(251) + ".mp3");
}

}  // namespace
}  // namespace velmo
