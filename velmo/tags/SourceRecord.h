#pragma once
// What an MP3 written into a destination records of its making, so a later run knows whose file
// it is without decoding anything: the source (relative to the folder of the root it was added
// from), the source's size and modification time when it was read, and a digest of the settings
// that shaped the audio. It travels as the ID3v2 frame TXXX "VELMO_SOURCE", the tag's first
// frame, so one small read at the start of the file finds it.

#include <QString>
#include <optional>

namespace velmo {

struct SourceRecord {
  QString source;          // relative to its root's folder, or absolute for a source added alone
  qint64 size = 0;         // bytes
  qint64 modifiedNs = 0;   // nanoseconds since the epoch
  QString settingsDigest;  // SettingsDigest of the job
  // A digest of the source's bytes, so that a renamed or moved source is known again; empty in the
  // records of before, which are then never matched so.
  QString contentDigest;

  bool operator==(const SourceRecord&) const = default;
};

inline constexpr char kSourceRecordDescription[] = "VELMO_SOURCE";

// The frame's text: ASCII only (the path's bytes percent-encoded), so the frame stays Latin-1 in
// ID3v2.3 and a name that is no UTF-8 is recorded by its bytes.
QString SourceRecordText(const SourceRecord& record);
std::optional<SourceRecord> ParseSourceRecordText(const QString& text);

// The record of the MP3 at path: one read of its first bytes. Nothing for a file that cannot be
// read, has no ID3v2 tag or whose tag does not begin with the record (an MP3 Velmo did not make).
std::optional<SourceRecord> ReadSourceRecord(const QString& path);

}  // namespace velmo
