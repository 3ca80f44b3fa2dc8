/*
 * Main data is laid on one running line of byte positions, where each frame owns a slot of
 * payloadBytes() and its data may begin in earlier slots. place() fixes where a frame's data
 * starts, patches its side information and queues it; emitUpTo() then passes on the queued frames
 * whose slots no later data can reach. finish() has to follow the last place(), or the frames
 * still queued never come out.
 */
#include "velmo/engine/ReservoirPacker.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmo {

bool ReservoirPacker::place(const Mp3Header& header, const uint8_t* frame, const uint8_t* mainData,
                            int mainDataBytes) {
  const int64_t slotStart = nextSlot_;
  const int slotBytes = header.payloadBytes();
  // With dataEnd_ 700, a slot at 1000 and a limit of 511, the data starts at 700 and
  // main_data_begin is 300. With dataEnd_ 300 it starts at 489, and the bytes skipped stay zero.
  const int64_t at = std::max(dataEnd_, slotStart - header.maxMainDataBegin());
  if (slotBytes < 0 || at + mainDataBytes > slotStart + slotBytes) return false;

  const size_t from = size_t(at - dataBase_);
  if (data_.size() < from + size_t(mainDataBytes)) data_.resize(from + size_t(mainDataBytes), 0);
  if (mainDataBytes > 0) std::memcpy(data_.data() + from, mainData, size_t(mainDataBytes));
  Waiting waiting{std::vector<uint8_t>(frame, frame + header.sideInfoOffset + header.sideInfoBytes), slotStart,
                  slotBytes};
  lastMainDataBegin_ = int(slotStart - at);
  SetMainDataBegin(header, waiting.frame.data(), lastMainDataBegin_);
  waiting_.push_back(std::move(waiting));
  dataEnd_ = at + mainDataBytes;
  nextSlot_ = slotStart + slotBytes;
  // Later frames' data starts at dataEnd_ or after: what lies before it is final.
  emitUpTo(dataEnd_);
  return true;
}

void ReservoirPacker::finish() { emitUpTo(std::numeric_limits<int64_t>::max()); }

ReservoirPacker ReservoirPacker::trial() const {
  ReservoirPacker copy(FrameSink{});
  copy.waiting_ = waiting_;
  copy.data_ = data_;
  copy.dataBase_ = dataBase_;
  copy.dataEnd_ = dataEnd_;
  copy.nextSlot_ = nextSlot_;
  copy.lastMainDataBegin_ = lastMainDataBegin_;
  return copy;
}

void ReservoirPacker::emitUpTo(int64_t end) {
  while (!waiting_.empty() && waiting_.front().slotStart + waiting_.front().slotBytes <= end) {
    const Waiting& w = waiting_.front();
    // Without a sink, frames are still taken off the queue, so a trial's state moves on as the
    // real packer's would.
    if (sink_) {
      out_.assign(w.frame.begin(), w.frame.end());
      out_.resize(w.frame.size() + size_t(w.slotBytes), 0);
      const int64_t from = w.slotStart - dataBase_;
      const int64_t have = std::min<int64_t>(w.slotBytes, int64_t(data_.size()) - from);
      if (have > 0) std::memcpy(out_.data() + w.frame.size(), data_.data() + from, size_t(have));
      sink_(out_.data(), out_.size());
    }
    waiting_.pop_front();
  }
  // Data before the first waiting slot (or before the data's end) is out for good.
  const int64_t keepFrom = waiting_.empty() ? std::min(dataEnd_, nextSlot_) : waiting_.front().slotStart;
  const int64_t drop = std::min<int64_t>(keepFrom - dataBase_, int64_t(data_.size()));
  // Erasing shifts all bytes that remain, so it waits until more than 4096 can go.
  if (drop > 4096) {
    data_.erase(data_.begin(), data_.begin() + drop);
    dataBase_ += drop;
  }
}

}  // namespace velmo
