#pragma once
// Lays Layer III frames out anew: each frame keeps its header, side information and main data,
// and its main data goes as early as the data before it and the reservoir limit allow, with
// main_data_begin set to match. Frames come out whole once every byte of their slot is known.

#include "velmo/engine/Mp3Frames.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace velmo {

class ReservoirPacker {
 public:
  using FrameSink = std::function<void(const uint8_t* frame, size_t size)>;
  // sink receives each finished frame; an empty sink makes a packer that only tries layouts.
  explicit ReservoirPacker(FrameSink sink) : sink_(std::move(sink)) {}

  // Places a frame (frame: its bytes from the header on; only header and side info are read) with
  // the given main data. False, with nothing changed, when the data cannot end within its own
  // slot: the reservoir before it holds too little.
  bool place(const Mp3Header& header, const uint8_t* frame, const uint8_t* mainData, int mainDataBytes);
  // main_data_begin the last placed frame got.
  int lastMainDataBegin() const { return lastMainDataBegin_; }
  // Writes out every frame still waiting, the unused end of the reservoir as zeros.
  void finish();
  // A copy that tries layouts without writing.
  ReservoirPacker trial() const;

 private:
  struct Waiting {
    std::vector<uint8_t> frame;  // header and side information, main_data_begin set
    int64_t slotStart;           // in the main-data coordinates below
    int slotBytes;
  };
  void emitUpTo(int64_t end);

  FrameSink sink_;
  std::deque<Waiting> waiting_;
  std::vector<uint8_t> data_;  // main data from dataBase_ on
  int64_t dataBase_ = 0;
  int64_t dataEnd_ = 0;        // end of the last frame's main data
  int64_t nextSlot_ = 0;       // where the next frame's slot starts
  int lastMainDataBegin_ = 0;
  std::vector<uint8_t> out_;
};

}  // namespace velmo
