#pragma once
// The registry of source readers: the one place that knows which formats a run reads, by which
// reader, and by which names. A source goes to a reader by its content; its name is only a hint,
// for a file whose content tells nothing. Scans, the open dialog and drops take the names from
// here, so that nothing else in the program tests a file's extension.
//
// A reader is one class behind PcmSource (SoundFileSource for libsndfile) and its entry here: a
// kind, its place in ChooseSourceReader, its case in OpenPcmSource and its names in
// SourceExtensions, all in this file. The WMA path is the exception that stays as it is: velmo/wma reads a WMA file
// by name through the media runtime, so the registry only says that a source is one (kind Wma)
// and the run sends it there.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/PcmSource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace velmo {

enum class SourceReaderKind {
  SoundFile,  // libsndfile: SoundFileSource
  Wma,        // the WMA reader of velmo/wma, when it is available
  Ffmpeg,     // FFmpeg: FfmpegSource, for what libsndfile does not read
};

// How a source's samples were kept, for a run that copies or leaves out lossy sources.
enum class SourceCoding {
  Lossless,  // PCM or a lossless codec: encoding it loses nothing the source has
  Lossy,     // a codec that dropped information (AAC, Vorbis, Opus, WMA...): encoding it is one more generation
  Mp3File,   // a lossy MP3 file, which an MP3 output can be a byte-for-byte copy of
};

// The coding of an open source, by its reader's own description of the codec.
SourceCoding CodingOfSource(const PcmSource& source);
// WMA sources, read by velmo/wma, are lossy.
inline constexpr SourceCoding kWmaCoding = SourceCoding::Lossy;

// The coding of a source file, opened by the reader chosen for it; Lossless for one that no
// reader opens (its job fails on its own).
SourceCoding CodingOfSourceFile(const QString& path, bool wmaAvailable);

// The reader for a source. Content first: an ASF file goes to the WMA reader when it is
// available; what libsndfile opens goes to libsndfile; what FFmpeg finds audio in goes to FFmpeg
// (never an ASF file, whose path is the WMA reader's, nor a file that begins as one of libsndfile's
// own formats: a damaged FLAC fails with libsndfile's reason). Only a file whose first bytes cannot
// be read, or that no reader opens, goes by its name, so that a damaged ".wma" file fails with the
// WMA reader's reason. Everything else is libsndfile's, which says why it cannot read a file. Opens
// nothing that is no regular file; loads FFmpeg only for a file libsndfile does not open.
SourceReaderKind ChooseSourceReader(const QString& path, bool wmaAvailable);

// The reader ChooseSourceReader picks, with the source the choice itself opened (FFmpeg's reader
// opens a file to tell whether it reads it): that source is then read, not opened again.
struct SourceChoice {
  SourceReaderKind kind = SourceReaderKind::SoundFile;
  std::unique_ptr<PcmSource> opened;  // null unless choosing opened it
};
SourceChoice ChooseSource(const QString& path, bool wmaAvailable);

// Whether a source may go to the WMA reader once that is available: its content is ASF, or its
// name is one the WMA reader takes. Opens no decoder, so a start that meets no WMA source need not
// bind the reader at all.
bool MayNeedWmaReader(const QString& path);

// Whether a file is no audio at all, to be left out with that word rather than fail: a regular
// file that no reader opens and whose name is none of SourceExtensions (a cover picture, a text).
// A file of an audio name that cannot be read is a damaged source, not this.
bool IsNotAudio(const QString& path, bool wmaAvailable);

// Opens a source with the reader of its kind; fails with the reader's reason, without the path.
// A Wma source is read by velmo/wma: callers send it there and never ask for it here.
Result<std::unique_ptr<PcmSource>> OpenPcmSource(const QString& path, SourceReaderKind kind);
// The source the choice opened, else the source opened with the reader of its kind.
Result<std::unique_ptr<PcmSource>> OpenPcmSource(const QString& path, SourceChoice&& choice);

// What the source at path shows of being whole (PcmSource::completeness), asked of a reader
// opened on it anew once a job has read it to its end, by the reader its content goes to: fails
// when it no longer is the file the job opened, unchanged, or when it is not whole after all. Not
// for WMA sources, which are read by name and never deleted.
Result<Completeness> CompletenessOfSource(const QString& path, const SourceIdentity& opened);

// Whether the file is a CUE sheet, whose audio tracks a run encodes from the image beside it
// (CueSheetSource): its name ends in ".cue", in any letter case. A sheet is text, whose content
// tells nothing until it is parsed; a sheet that does not parse fails as a sheet.
bool IsCueSheet(const QString& path);

// The CUE sheet a source carries in itself, as a sheet's bytes: a FLAC file's CUESHEET comment or
// cuesheet block (FlacCueSheet). Nothing for a source without one.
std::optional<QByteArray> EmbeddedCueSheet(const QString& path);

// The file name extensions of the sources a run reads: lower case, without the dot, each once,
// in libsndfile's order the extension of each major format it reads, followed by the other names
// the same formats commonly go by ("aif", "aifc", "snd", "mat4", "mat5", "ogg"); then the names of
// what FFmpeg reads beyond those ("m4a", "ape", "wv", "mka", "opus", "dsf" and the rest); then
// "wma" when the WMA reader is available. Never "mp3": MP3 files are what a run writes.
QStringList SourceExtensions(bool wmaAvailable);

// The patterns of a folder scan and of the open dialog's first filter: "*." and each of
// SourceExtensions, that of CUE sheets ("*.cue") before the WMA reader's.
QStringList ScanPatterns(bool wmaAvailable);

// Whether an entry name matches a pattern of ScanPatterns. MatchWildcard compares exactly, so the
// name's extension is lower-cased first: "B.WAV" is a WAV file like "b.wav", while the rest of the
// name keeps its letters.
bool MatchesScanPattern(const QString& pattern, const QString& name);

// Whether a name is an MP3 file's: ".mp3" in any letter case. Scans leave such files out unless
// their MP3s go to a folder of their own (a windowless run's --output-dir), since beside its
// source an earlier MP3 of this program would be taken for a source.
bool IsMp3Name(const QString& name);
// The pattern a scan that takes MP3 sources adds to ScanPatterns.
QString Mp3ScanPattern();

// Whether a scan with these readers takes the name: it matches one of ScanPatterns(wmaAvailable).
bool ScanTakes(const QString& name, bool wmaAvailable);

// The open dialog's filters, "Description (masks)" as the dialog reads them: first every source a
// run reads, under the given description, then the program's fixed list of 15 (the formats one by
// one, "Windows Media Audio (*.wma)" whether or not WMA can be read, "All files"), with the CUE
// sheets' own filter under cueSheetsDescription before "All files".
QStringList OpenDialogFilters(const QString& allSourcesDescription, bool wmaAvailable,
                              const QString& cueSheetsDescription = QStringLiteral("CUE sheets"));

// The extension the open dialog adds to a name typed without one.
QString OpenDialogDefaultSuffix();

}  // namespace velmo
