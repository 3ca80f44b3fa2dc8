/*
 * Loads libvindra.so at run time and forwards calls to its exports. Binding fills one process-wide
 * record with the library handle, the looked-up addresses and either availability or the reason
 * for its absence. The forwarding functions read that record and throw the reason when the binding
 * is incomplete. A separate process-wide mutex, held through WmaSequenceLock, keeps call sequences
 * apart; the forwarding functions do not take it, so their callers must.
 */
#include "velmo/wma/vindra.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/diagnostics/Exceptions.h"
#include "velmo/wma/WmaRuntime.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>

#include <dlfcn.h>

namespace velmo {
namespace {

// The entries in the order they are looked up.
enum Entry {
  kInit,
  kDeInit,
  kClose,
  kOpen,
  kReadSamples,
  kSetParams,
  kGetOutputParams,
  kGetHeaderAttr,
  kEntryCount
};
// Indexed by Entry, so both orders must match: kOpen is 3 and picks vindra_Open. A swapped pair
// would still bind, and Bound would cast an address to the wrong function type.
constexpr std::array<const char*, kEntryCount> kEntryNames = {
    "vindra_Init",        "vindra_DeInit",    "vindra_Close",           "vindra_Open",
    "vindra_ReadSamples", "vindra_SetParams", "vindra_GetOutputParams", "vindra_GetHeaderAttr"};

// The one owner of a dlopen handle: closed when it is replaced or goes.
struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// Set at start-up before other threads exist; changed later only by UnbindVindra, under the lock.
struct Binding {
  LibraryHandle library;
  std::array<void*, kEntryCount> entries{};
  bool available = false;
  QString unavailableReason =
      QStringLiteral("WMA support is not available: libvindra.so is not bound");
};

Binding& State() {
  static Binding binding;
  return binding;
}

std::timed_mutex& SequenceMutex() {
  static std::timed_mutex mutex;
  return mutex;
}

// Move-assigning a fresh record closes the old library, clears the addresses and restores the
// default reason; no address taken earlier may be called afterwards.
void Release(Binding& binding) { binding = Binding{}; }

bool Bind(bool runtimeAvailable, const QByteArray& library) {
  Binding& binding = State();
  Release(binding);
  if (!runtimeAvailable) {
    binding.unavailableReason = QStringLiteral(
        "WMA support is not available: no media runtime libwmvcore.so of version 9 or later");
    return false;
  }
  // RTLD_NOW resolves undefined functions at load time, so an unmet one fails here with a dlerror
  // text instead of at a later call.
  binding.library.reset(dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL));
  if (!binding.library) {
    binding.unavailableReason =
        QStringLiteral("WMA support is not available: %1").arg(QString::fromLocal8Bit(dlerror()));
    return false;
  }
  QStringList missing;
  // Goes on after a miss so that the reason names each absent entry, for example "lacks
  // vindra_Close, vindra_Open".
  for (int i = 0; i < kEntryCount; ++i) {
    binding.entries[i] = dlsym(binding.library.get(), kEntryNames[i]);
    if (!binding.entries[i]) missing << QString::fromLatin1(kEntryNames[i]);
  }
  binding.available = missing.isEmpty();
  binding.unavailableReason =
      binding.available ? QString()
                        : QStringLiteral("WMA support is not available: libvindra.so lacks %1")
                              .arg(missing.join(QStringLiteral(", ")));
  return binding.available;
}

// The bound entry with the export's own type; raises instead of handing out an entry of an
// incomplete binding.
template <typename Function>
Function Bound(Entry entry) {
  const Binding& binding = State();
  if (!binding.available) throw Exception(binding.unavailableReason);
  return reinterpret_cast<Function>(binding.entries[entry]);
}

}  // namespace

bool WmaAvailable() { return State().available; }

bool BindVindra() {
  static std::once_flag once;
  // Bind returns false on failure, which still uses up the flag: a failed load is not retried, nor
  // is the library loaded again after UnbindVindra.
  std::call_once(once, [] { Bind(WmaRuntimeAvailable(), LibraryToLoad("libvindra.so")); });
  return WmaAvailable();
}

// Bypasses the once flag, so each call binds anew; it takes no lock, so no sequence may be
// running.
bool BindVindraFrom(const QString& folder) {
  return Bind(WmaRuntimeFileAvailable(folder + QStringLiteral("/libwmvcore.so")),
              PathBytes(folder + QStringLiteral("/libvindra.so")));
}

void UnbindVindra() {
  const WmaSequenceLock lock;
  Release(State());
}

QString WmaUnavailableReason() { return State().unavailableReason; }

// The function type and the Entry value must name the same export, since the cast in Bound hides a
// mismatch from the compiler.
HRESULT WmaInit() { return Bound<vindra_Init_t>(kInit)(); }
int32_t WmaDeInit() { return Bound<vindra_DeInit_t>(kDeInit)(); }
HRESULT WmaClose() { return Bound<vindra_Close_t>(kClose)(); }
HRESULT WmaOpen(const char* fileName) { return Bound<vindra_Open_t>(kOpen)(fileName); }
HRESULT WmaReadSamples(SampleCallback callback) {
  return Bound<vindra_ReadSamples_t>(kReadSamples)(callback);
}
HRESULT WmaSetParams(uint32_t rangeStart, uint32_t rangeEnd, int32_t readCompressed,
                     int32_t selectAudio, int32_t selectVideo, int32_t rangeByFrame) {
  return Bound<vindra_SetParams_t>(kSetParams)(rangeStart, rangeEnd, readCompressed, selectAudio,
                                               selectVideo, rangeByFrame);
}
HRESULT WmaGetOutputParams(uint8_t* format, uint32_t* formatSize) {
  return Bound<vindra_GetOutputParams_t>(kGetOutputParams)(format, formatSize);
}
HRESULT WmaGetHeaderAttr(const char16_t* name, uint8_t* value, uint16_t* valueSize) {
  return Bound<vindra_GetHeaderAttr_t>(kGetHeaderAttr)(name, value, valueSize);
}

WmaSequenceLock::WmaSequenceLock() {
  std::timed_mutex& mutex = SequenceMutex();
  const QCoreApplication* app = QCoreApplication::instance();
  // Only the application's own thread has to keep serving events, in 5 ms steps with user input
  // left queued; others simply block.
  if (!app || QThread::currentThread() != app->thread()) {
    mutex.lock();
    return;
  }
  // The converting thread may be waiting for the main thread while it holds the lock.
  while (!mutex.try_lock_for(std::chrono::milliseconds(5)))
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The mutex is not recursive and must be unlocked by the thread that locked it, so keep the lock a
// local object and never nest two.
WmaSequenceLock::~WmaSequenceLock() { SequenceMutex().unlock(); }

}  // namespace velmo
