#pragma once
// The program's command line: velmo [options] [FILE|FOLDER]...
// Parsed before the application object exists, so that --help and --version work without a
// display and the window-system platform can still be chosen. Nothing of it is stored: its
// choices apply to the rows this start adds.

#include "velmo/engine/EncoderSettings.h"
#include "velmo/run/JobRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace velmo {

// A path named on the command line or in a --files-from list.
struct CommandLineSource {
  QString path;         // absolute and cleaned
  bool folder = false;  // a folder: scanned, and the root of its rows (their tree is kept below -o)
  // A path listed relative in a --files-from list: the working folder, the root of its rows instead
  // (their folders, a listed folder's own name included, are kept below -o); empty for any other.
  QString root;
  // The root of the rows this source adds: root when given, else the folder itself; empty for a
  // file named alone.
  QString rowsRoot() const { return !root.isEmpty() ? root : folder ? path : QString(); }
  bool operator==(const CommandLineSource&) const = default;
};

// Encoder choices of this start; a field not given leaves the row's own setting.
struct CommandLineEncoder {
  std::optional<uint32_t> cbrBitrate;  // -b, --bitrate KBPS: CBR at KBPS (one of BitrateTable)
  std::optional<int> vbrQuality;       // -V, --vbr N: VBR at quality N, 0 (best) .. 9
  // With --vbr: --min-bitrate and --max-bitrate in kbit/s (one of BitrateTable), 0 when not given:
  // LAME's own limit, as the dialog's empty entry.
  std::optional<uint32_t> minBitrate;
  std::optional<uint32_t> maxBitrate;
  std::optional<int32_t> mode;    // -m, --mode: the nMode value (BE_MP3_MODE_*)
  std::optional<int> quality;     // --preset NAME: position in the dialog's quality list (QualityTable)

  bool any() const { return cbrBitrate || vbrQuality || mode || quality; }
  bool operator==(const CommandLineEncoder&) const = default;
};

// Writes the given choices into a row's record, as the options dialog writes its own: "CBR" sets
// the bit rate and clears the VBR flags; "VBR" sets the flags, the quality and both limits; the
// mode and the preset apply to either.
void ApplyCommandLineEncoder(const CommandLineEncoder& encoder, EncoderSettings& settings);

// Run choices of this start.
struct CommandLineRun {
  QString outputDir;                   // -o, --output-dir DIR: absolute; empty when not given
  std::optional<QString> namePattern;  // --pattern PATTERN, its placeholders checked
  bool safeNames = false;              // --safe-names (else the stored choice)
  bool asciiNames = false;             // --ascii
  std::optional<bool> folderCovers;    // --cover-from-folder (true), --no-folder-cover (false)
  std::optional<int> coverMax;         // --cover-max PX (0: no limit)
  std::optional<QString> copyFiles;    // --copy-files GLOBS
  bool skipExisting = false;           // --skip-existing
  bool overwrite = false;              // --overwrite: an MP3 without Velmo's record is replaced
  bool deleteSource = false;           // --delete-source
  bool dryRun = false;                 // --dry-run: what the run would do is printed, nothing written
  bool mirror = false;                 // --mirror: MP3s of gone sources are removed after the run
  bool force = false;                  // --force: --mirror removes however many
  QString reportPath;                  // --report FILE: absolute; empty when not given
  bool quiet = false;                  // --quiet: no status line, no summary
  bool noSplit = false;                // --no-split
  bool noCue = false;                  // --no-cue
  bool replayGain = false;             // --replaygain
  std::optional<LossySources> lossy;   // --lossy encode|copy|skip
  bool operator==(const CommandLineRun&) const = default;
};

struct CommandLine {
  // Absolute paths in the order given, those of --files-from lists after the arguments: files are
  // added as the open dialog adds them, folders are scanned as the directory panel scans them.
  QStringList paths;
  QList<CommandLineSource> sources;  // the same paths, each with whether it is a folder
  bool encode = false;        // -e, --encode: start a run once the window shows
  bool exitWhenDone = false;  // -x, --exit: end the program when that run ends
  std::optional<int> jobs;    // -j, --jobs N: jobs at once for this start
  bool followLinks = false;   // --follow-links: scans enter folders reached through symbolic links
  CommandLineEncoder encoder;
  CommandLineRun run;
};

struct CommandLineResult {
  // Set when the program is to go on; otherwise it ends at once with exitCode after printing
  // output (help and version to standard output, a usage error to standard error).
  std::optional<CommandLine> commandLine;
  QString output;
  bool outputIsError = false;
  int exitCode = 0;
};

// The program's argv as arguments: a path argument keeps its exact bytes (velmo/diagnostics/PathBytes).
QStringList ArgumentsOf(int argc, char** argv);

// arguments: the program's argv, the program name first. A --files-from list is read here ("-"
// reads standard input); a list that cannot be read is a usage error.
CommandLineResult ParseCommandLine(const QStringList& arguments);

// The help or version text when the raw arguments (before any application object took Qt's own
// options out) parse and ask for one; it needs neither the window module nor a display. Empty
// otherwise, also when they do not parse yet: the window's parse then decides. Reads no list.
std::optional<CommandLineResult> HelpOrVersion(const QStringList& arguments);

// Whether the arguments parse and ask for a start that shows the window: neither help nor version
// nor a run that ends the program. Reads no --files-from list.
bool AsksForWindow(const QStringList& arguments);

// Whether the arguments parse and ask for a run that ends the program (--encode and --exit, without
// --help or --version). Reads no --files-from list.
bool AsksForRunAndExit(const QStringList& arguments);

// Whether the arguments parse and ask for a dry run (without --help or --version): it runs
// without the window, with or without a display. Reads no --files-from list.
bool AsksForDryRun(const QStringList& arguments);

// Prints the result's output where it belongs.
void PrintCommandLineOutput(const CommandLineResult& result);

// With no display (neither DISPLAY nor WAYLAND_DISPLAY) and no QT_QPA_PLATFORM, Qt's offscreen
// platform, so the program also runs on a server. Call before the application object is created.
void ChooseDisplayPlatform();

}  // namespace velmo
