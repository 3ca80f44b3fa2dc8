#pragma once
// Paths as the file system holds them: any bytes but NUL, UTF-8 or not. A path travels through the
// program as a QString in which valid UTF-8 is its text and each byte that is not UTF-8 is the lone
// surrogate U+DC00 + byte (U+DC80..U+DCFF; no valid text holds a lone surrogate), so every name a
// scan, a list or the command line gives maps back to exactly its bytes. Qt's own file-name codec
// replaces such bytes, so files are opened, made, renamed and removed by PathBytes, never by
// QFile::encodeName or Qt's file classes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmo {

// The path of a name's bytes: valid UTF-8 decoded, every other byte kept as its escape.
QString PathFromBytes(QByteArrayView bytes);
// The bytes a path names: the exact inverse of PathFromBytes. Any other lone surrogate (a QString
// that did not come from bytes) becomes its three bytes as UTF-8 would write the code point.
QByteArray PathBytes(QStringView path);
// The paths of a list of lines (CR, LF or CR LF end a line); an empty line names no path. The lines
// are cut in the bytes: Qt's regular expressions match nothing in a text that holds an escape.
QStringList PathsOfLines(QByteArray bytes);

// A text that may hold paths as the user reads it, in the list, the log and on standard error:
// unchanged when it is all valid text without control characters, else each byte that is not
// UTF-8 and each control character (below 0x20, and 0x7F) written as \xNN (two upper-case hex
// digits): a line feed in a name is no line break, nor a space, where it is shown.
QString ShownText(QStringView text);
// A text of lines, each ended by LF or CR LF, shown as ShownText shows each line, the line breaks
// kept: a message of several lines, a help text, the lines of a dry run.
QString ShownLines(QStringView text);

}  // namespace velmo
