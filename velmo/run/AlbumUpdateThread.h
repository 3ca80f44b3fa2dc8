#pragma once
// The thread a run's album updates run on, one after another in the order they were handed over:
// an update may wait for another process's folder lock and decode other runs' tracks for seconds,
// which the main thread must not. Each update's failures go back to the main thread as values.
// Its calls are the main thread's; the thread starts with the first update.

#include "velmo/run/AlbumUpdate.h"

#include <QObject>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmo {

class AlbumUpdateThread {
 public:
  // done: called on receiver's thread once per update, in order, with its failures (UpdateAlbum).
  AlbumUpdateThread(QObject& receiver, std::function<void(QStringList failures)> done);
  // Drops what is left and waits for the update in progress to end (Drop).
  ~AlbumUpdateThread();
  AlbumUpdateThread(const AlbumUpdateThread&) = delete;
  AlbumUpdateThread& operator=(const AlbumUpdateThread&) = delete;

  void Add(AlbumUpdate update);
  // The updates not begun are dropped (their done is never called); the one in progress ends after
  // the file it is at, and its done is called. How many were dropped.
  int Drop();

 private:
  struct Queued {
    uint64_t number = 0;
    AlbumUpdate update;
  };
  void Work();

  QObject* receiver_;  // outlives the thread: its owner joins it first
  std::function<void(QStringList)> done_;
  std::mutex mutex_;
  std::condition_variable added_;
  std::deque<Queued> queue_;
  uint64_t addedCount_ = 0;   // updates handed over so far: the next one's number
  uint64_t dropBefore_ = 0;    // updates numbered below it stop at their next file
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace velmo
