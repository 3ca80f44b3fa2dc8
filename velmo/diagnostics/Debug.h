#pragma once
// The one failure report of the program: the text goes to velmo.log in the installation folder, then
// a Yes/No prompt asks whether to go on. "No" stops a running encode and ends the program.
// Callable from any thread; the prompt is shown by the main thread while the caller waits.

#include <QString>
#include <exception>
#include <functional>

namespace velmo {

// Appends text and CR LF to the log, then asks. Log errors are ignored; the prompt is shown unless
// the program is ending already (an earlier "No", see PromptingStopped).
void ReportException(const QString& text);

// Appends text and CR LF to the log without asking: for notes that need no answer.
void AppendLogLine(const QString& text);

// The exception info block: date and time, class name, message and raising address.
QString FormatExceptionInfo(const std::exception& e);

// The class name the report shows for an exception, and its message.
QString ExceptionClassName(const std::exception& e);
QString ExceptionMessage(const std::exception& e);
// "<class name>: <message>", as failures of a file are reported after its path.
QString ExceptionText(const std::exception& e);

// The installation folder's velmo.log, or velmo.log in the user's state folder when the user may
// not write there (see LogLocation.h), or velmo.log in the current directory when the settings key
// does not open.
QString LogFilePath();

// Runs on "No", in the reporting thread, before the program is asked to end: the main window installs
// one that asks its encoder thread to stop. An empty function removes it.
void SetStopRunHook(std::function<void()> hook);

}  // namespace velmo
