/*
 * Reads a media stream as timed samples, decoded or as stored. next pulls packets from the
 * demuxer; handlePacket passes them through or has decodeInto gather their frames in building_,
 * which emit moves into pending_ for next to serve. A new range takes effect with the next read,
 * which starts a pass from the beginning with fresh decoders and leaves out what lies outside the
 * range. Damage does not stop a pass: its first cause waits in damage_ until the samples have run
 * out, whereas failure_ ends the pass at once.
 */
#include "platform/wmf/MediaReader.h"

#include "platform/com/NsError.h"
#include "platform/wmf/SampleBuffer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
}

namespace wmf {
namespace {

constexpr AVRational kHundredNs{1, 10'000'000};

std::int64_t To100ns(std::int64_t timestamp, AVRational timeBase) {
  return av_rescale_q(timestamp, timeBase, kHundredNs);
}

// INT64_MAX stands for an open end and must stay so; scaled, it would become an ordinary sample
// number. Start and end both round down, so two ranges that meet neither share a sample nor lose
// one.
std::int64_t SampleAt(std::int64_t time100ns, int sampleRate) {
  if (time100ns == INT64_MAX) return INT64_MAX;
  return av_rescale_rnd(time100ns, sampleRate, 10'000'000, AV_ROUND_DOWN);
}

std::int64_t TimeOfSample(std::int64_t sample, int sampleRate) { return av_rescale(sample, 10'000'000, sampleRate); }

// A decoder that refused one packet's data goes on with the next one, as FFmpeg's own tools do.
bool SkippableDecodeFailure(HRESULT hr) { return hr == NS_E_AUDIO_CODEC_ERROR || hr == NS_E_VIDEO_CODEC_ERROR; }

}  // namespace

// *reader is set only when all steps have succeeded. Their order matters: describeStreams and
// readFrom need the open demuxer, and startPass needs the kinds and audio formats that
// describeStreams fills in.
HRESULT MediaReader::Open(IStream* stream, std::unique_ptr<MediaReader>* reader) {
  std::unique_ptr<MediaReader> created(new MediaReader(stream));
  created->packet_ = av_packet_alloc();
  if (!created->packet_) return E_OUTOFMEMORY;
  // Read before the demuxer, which starts from the beginning of the stream and then owns its
  // position.
  created->layout_ = ReadAsfLayout(stream);
  // 100 packets of 3200 bytes after 5050 bytes of headers put dataEnd at 325,050; a shorter stream
  // lacks packet data.
  STATSTG stat{};
  if (created->layout_ && created->layout_->dataEnd > 0 && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)))
    created->packetsMissing_ = stat.cbSize.QuadPart < created->layout_->dataEnd;
  HRESULT hr = created->demuxer_.open();
  if (FAILED(hr)) return hr;
  hr = created->describeStreams();
  if (FAILED(hr)) return hr;
  created->attributes_.readFrom(created->demuxer_.context());
  hr = created->startPass();
  if (FAILED(hr)) return hr;
  *reader = std::move(created);
  return S_OK;
}

MediaReader::MediaReader(IStream* stream) : demuxer_(stream) {}

MediaReader::~MediaReader() { av_packet_free(&packet_); }

HRESULT MediaReader::describeStreams() {
  const AVFormatContext* format = demuxer_.context();
  // Numbers start at 1 and must fit a WORD; 0 stays free, as next takes it to mean any stream.
  if (format->nb_streams > 0xFFFF) return NS_E_INVALID_INPUT_FORMAT;
  streams_.resize(format->nb_streams);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* avStream = format->streams[i];
    StreamState& stream = streams_[i];
    stream.number = static_cast<WORD>(i + 1);
    stream.kind = avStream->codecpar->codec_type;
    if (stream.kind == AVMEDIA_TYPE_AUDIO) {
      if (!DescribeAudio(avStream, &stream.audio)) return NS_E_INVALID_INPUT_FORMAT;
      stream.type = WMMEDIATYPE_Audio;
      stream.mediaType = AudioMediaType(stream.audio);
    } else if (stream.kind == AVMEDIA_TYPE_VIDEO) {
      HRESULT failure = S_OK;
      // Serves only to describe the picture and goes away with the block; startPass opens the
      // decoder that does the work. Without a codec DescribeVideo gets null, and startPass keeps
      // the reason for handlePacket to return.
      const std::unique_ptr<Decoder> decoder = Decoder::Open(avStream, &failure);
      if (!DescribeVideo(avStream, decoder ? decoder->context() : nullptr, &stream.video))
        return NS_E_INVALID_INPUT_FORMAT;
      stream.type = WMMEDIATYPE_Video;
      stream.mediaType = VideoMediaType(avStream, stream.video);
    } else {
      stream.type = GUID_NULL;
      stream.mediaType = OtherMediaType();
    }
  }
  return S_OK;
}

MediaReader::StreamState* MediaReader::findStream(WORD number) {
  for (StreamState& stream : streams_)
    if (stream.number == number) return &stream;
  return nullptr;
}

// Puts reading back to the start with the current range and selections. The demuxer is opened
// again only when packets may have been taken from it, which next and setRangeByFrame record by
// clearing demuxerUntouched_.
HRESULT MediaReader::startPass() {
  if (!demuxerUntouched_) {
    const HRESULT hr = demuxer_.open();
    if (FAILED(hr)) return hr;
    // streams_ is matched to the demuxer's streams by index, so the reopened file must show the
    // same number of them.
    if (demuxer_.context()->nb_streams != streams_.size()) return NS_E_INVALID_DATA;
    demuxerUntouched_ = true;
  }
  pending_.clear();
  // A start of INT64_MAX means that the range holds nothing, so the pass is over before it begins.
  finished_ = rangeStart_ == INT64_MAX;
  failure_ = S_OK;
  damage_ = S_OK;
  const AVFormatContext* format = demuxer_.context();
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    StreamState& stream = streams_[i];
    stream.decoder.reset();
    stream.converter.reset();
    // A decoder that cannot be opened does not fail the pass: the reason waits here until a packet
    // needs decoding, so other streams and compressed reads still work.
    stream.decoderFailure = S_OK;
    if (stream.kind == AVMEDIA_TYPE_AUDIO || stream.kind == AVMEDIA_TYPE_VIDEO)
      stream.decoder = Decoder::Open(format->streams[i], &stream.decoderFailure);
    if (stream.kind == AVMEDIA_TYPE_AUDIO)
      stream.converter = std::make_unique<AudioConverter>(stream.audio.sampleRate, stream.audio.layout);
    // -1 marks a position not yet known, which the first packet sets. In the same way a lead of
    // INT64_MIN keeps noteGap from judging the first lead it sees.
    stream.position = -1;
    stream.lead = INT64_MIN;
    stream.frameSamples = 0;
    stream.done = false;
    stream.discontinuity = true;
  }
  applyDiscard();
  return S_OK;
}

// Tells the demuxer which streams it may drop. handlePacket checks the selection again for the
// packets that still arrive.
void MediaReader::applyDiscard() {
  AVFormatContext* format = demuxer_.context();
  if (!format) return;
  for (std::size_t i = 0; i < streams_.size() && i < format->nb_streams; ++i)
    format->streams[i]->discard = streams_[i].selection == WMT_OFF ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
}

// Lets next finish once the selected streams have all passed the range's end, without reading the
// rest of the file.
bool MediaReader::anyStreamActive() const {
  return std::any_of(streams_.begin(), streams_.end(),
                     [](const StreamState& s) { return s.selection != WMT_OFF && !s.done; });
}

// Counts from the next packet on; samples already in pending_ still go out.
HRESULT MediaReader::setSelection(WORD number, WMT_STREAM_SELECTION selection) {
  StreamState* stream = findStream(number);
  if (!stream || (selection != WMT_OFF && selection != WMT_CLEANPOINT_ONLY && selection != WMT_ON))
    return E_INVALIDARG;
  stream->selection = selection;
  applyDiscard();
  return S_OK;
}

HRESULT MediaReader::setCompressed(WORD number, bool compressed) {
  StreamState* stream = findStream(number);
  if (!stream) return E_INVALIDARG;
  stream->compressed = compressed;
  return S_OK;
}

// The range is half open, in 100-ns units: a start of 10,000,000 with a duration of 5,000,000 ends
// just before 15,000,000. A duration of 0, or one whose end would overflow, leaves the end open.
// An earlier failure is cleared by the pass this asks for.
HRESULT MediaReader::setRange(QWORD start, LONGLONG duration) {
  if (duration < 0) return E_INVALIDARG;
  rangeStart_ = start > QWORD(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(start);
  if (duration == 0 || rangeStart_ > INT64_MAX - duration)
    rangeEnd_ = INT64_MAX;
  else
    rangeEnd_ = rangeStart_ + duration;
  passPending_ = true;
  return S_OK;
}

HRESULT MediaReader::setRangeByFrame(WORD number, QWORD firstFrame, LONGLONG frameCount) {
  StreamState* video = findStream(number);
  if (!video || video->kind != AVMEDIA_TYPE_VIDEO || frameCount < 0) return E_INVALIDARG;
  // The frames' times, from a pass that only demuxes that stream.
  passPending_ = true;
  // passPending_ is already set, so if the scan fails from here on, the next read still starts a
  // new pass, with the old range.
  HRESULT hr = demuxer_.open();
  if (FAILED(hr)) return hr;
  // The scan uses up packets and changes the discard settings, so the coming pass has to open the
  // demuxer anew.
  demuxerUntouched_ = false;
  const int index = static_cast<int>(video - streams_.data());
  AVFormatContext* format = demuxer_.context();
  for (unsigned i = 0; i < format->nb_streams; ++i)
    format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  std::vector<std::int64_t> times;
  for (;;) {
    bool damaged = false;  // the frames' times are taken as they come
    hr = demuxer_.readPacket(packet_, &damaged);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) break;
    if (packet_->stream_index == index) {
      const std::int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
      if (ts != AV_NOPTS_VALUE) times.push_back(To100ns(ts, format->streams[index]->time_base));
    }
    av_packet_unref(packet_);
  }
  // Packets come in decoding order, which differs from display order where frames refer to later
  // ones.
  std::sort(times.begin(), times.end());
  const QWORD frames = times.size();
  // With times 0, 400,000, 800,000 and 1,200,000, first frame 1 and a count of 2 give the range
  // from 400,000 up to 1,200,000, the time of the first frame left out. A first frame past the
  // last gives an empty range.
  rangeStart_ = firstFrame < frames ? times[firstFrame] : INT64_MAX;
  // Comparing with the difference avoids a sum that could overflow, and the test before it keeps
  // the difference from wrapping.
  if (frameCount == 0 || firstFrame >= frames || QWORD(frameCount) >= frames - firstFrame)
    rangeEnd_ = INT64_MAX;
  else
    rangeEnd_ = times[firstFrame + QWORD(frameCount)];
  return S_OK;
}

// Makes a failure stick: next returns the same code until a new pass begins, and samples still
// queued are given up.
HRESULT MediaReader::fail(HRESULT hr) {
  failure_ = hr;
  pending_.clear();
  return hr;
}

// Gives one sample per call. With onlyStream set, samples of other streams are dropped, not kept
// for a later call.
HRESULT MediaReader::next(WORD onlyStream, Sample* sample) {
  if (passPending_) {
    passPending_ = false;
    const HRESULT hr = startPass();
    if (FAILED(hr)) return fail(hr);
  }
  if (FAILED(failure_)) return failure_;
  for (;;) {
    while (!pending_.empty()) {
      Sample next = std::move(pending_.front());
      pending_.pop_front();
      if (onlyStream != 0 && next.stream != onlyStream) continue;
      *sample = std::move(next);
      return S_OK;
    }
    // Damage shows only here, once the queue is empty, in place of the normal end code.
    if (finished_) return FAILED(damage_) ? damage_ : NS_E_NO_MORE_SAMPLES;
    if (!anyStreamActive()) {
      finished_ = true;
      continue;
    }
    bool damaged = false;
    HRESULT hr = demuxer_.readPacket(packet_, &damaged);
    demuxerUntouched_ = false;
    if (damaged && SUCCEEDED(damage_)) damage_ = NS_E_INVALID_DATA;
    if (FAILED(hr)) return fail(hr);
    if (hr == S_FALSE) {
      finished_ = true;
      // finished_ is already set, yet the samples queued here still go out, as the loop empties
      // pending_ before it looks at finished_. noteShortContent has to follow, because draining
      // may move the streams' positions on.
      hr = drain();
      if (FAILED(hr)) return fail(hr);
      // A file cut between two packets ends without any error; its header counts the packets.
      if (packetsMissing_ && SUCCEEDED(damage_)) damage_ = NS_E_INVALID_DATA;
      noteShortContent();
      continue;
    }
    hr = handlePacket(packet_);
    av_packet_unref(packet_);
    if (FAILED(hr)) return fail(hr);
  }
}

// Turns one packet into at most one sample. Packets of finished or unselected streams are passed
// over without an error.
HRESULT MediaReader::handlePacket(AVPacket* packet) {
  if (packet->stream_index < 0 || std::size_t(packet->stream_index) >= streams_.size()) return S_OK;
  StreamState& stream = streams_[packet->stream_index];
  if (stream.selection == WMT_OFF || stream.done) return S_OK;
  const bool cleanPoint = packet->flags & AV_PKT_FLAG_KEY;
  if (stream.selection == WMT_CLEANPOINT_ONLY && !cleanPoint) return S_OK;
  if (!stream.compressed && (stream.kind == AVMEDIA_TYPE_AUDIO || stream.kind == AVMEDIA_TYPE_VIDEO)) {
    if (!stream.decoder) return stream.decoderFailure;
    // A packet may hold several frames; building_ joins them into one sample that starts at the
    // first one's time. -1 in buildingTime_ means that nothing has been gathered yet.
    building_.clear();
    buildingTime_ = -1;
    buildingEnd_ = 0;
    const HRESULT hr = decodeInto(stream, packet);
    if (FAILED(hr) && !SkippableDecodeFailure(hr)) return hr;
    // Frames decoded before the packet turned out bad are still delivered.
    if (!building_.empty()) emit(stream, cleanPoint);
    if (FAILED(hr) && SUCCEEDED(damage_)) damage_ = hr;  // a packet the decoder could not read
    return S_OK;
  }
  // Stored samples go out as they are, by their time.
  const AVRational timeBase = demuxer_.context()->streams[packet->stream_index]->time_base;
  const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  const std::int64_t time = ts == AV_NOPTS_VALUE ? 0 : To100ns(ts, timeBase);
  const std::int64_t duration = packet->duration > 0 ? To100ns(packet->duration, timeBase) : 0;
  if (ts != AV_NOPTS_VALUE) {
    if (time >= rangeEnd_) {
      stream.done = true;
      return S_OK;
    }
    // A stored sample that reaches over the start is kept whole; without a duration its time alone
    // decides.
    if (time < rangeStart_ && time + duration <= rangeStart_) return S_OK;
  }
  Sample out;
  out.buffer = ComPtr<INSSBuffer>::adopt(new SampleBuffer(packet));
  out.time = static_cast<QWORD>(std::max<std::int64_t>(time, 0));
  out.duration = static_cast<QWORD>(duration);
  out.flags = (cleanPoint ? WM_SF_CLEANPOINT : 0) | (stream.discontinuity ? WM_SF_DISCONTINUITY : 0);
  out.output = static_cast<DWORD>(&stream - streams_.data());
  out.stream = stream.number;
  stream.discontinuity = false;
  pending_.push_back(std::move(out));
  return S_OK;
}

// stream must be an element of streams_, as its index is worked out from its address. A null
// packet drains the decoder and, for audio, the converter after it.
HRESULT MediaReader::decodeInto(StreamState& stream, const AVPacket* packet) {
  const AVRational timeBase = demuxer_.context()->streams[&stream - streams_.data()]->time_base;
  // Samples are counted from the stream's first packet on; the decoder's own frame times start
  // later by its delay, and the samples would no longer line up with a whole read.
  if (stream.kind == AVMEDIA_TYPE_AUDIO && stream.position < 0) {
    const std::int64_t ts = packet && packet->pts != AV_NOPTS_VALUE ? packet->pts : 0;
    stream.position = ts > 0 ? av_rescale_q(ts, timeBase, AVRational{1, stream.audio.sampleRate}) : 0;
  } else if (stream.kind == AVMEDIA_TYPE_AUDIO && packet && packet->pts != AV_NOPTS_VALUE) {
    // Runs before decoding, while position covers only the samples of earlier packets.
    noteGap(stream, av_rescale_q(packet->pts, timeBase, AVRational{1, stream.audio.sampleRate}));
  }
  HRESULT hr = stream.decoder->decode(packet, [&](const AVFrame* frame) -> HRESULT {
    if (stream.kind == AVMEDIA_TYPE_VIDEO) return takeVideo(stream, frame, timeBase);
    stream.frameSamples = frame->nb_samples;
    std::int64_t count = 0;
    const HRESULT converted = stream.converter->convert(frame, &converted_, &count);
    if (FAILED(converted)) return converted;
    return takeAudio(stream, count);
  });
  if (FAILED(hr) || packet || stream.kind != AVMEDIA_TYPE_AUDIO) return hr;
  // At the end a rate conversion may still hold samples.
  std::int64_t count = 0;
  hr = stream.converter->drain(&converted_, &count);
  if (FAILED(hr)) return hr;
  return takeAudio(stream, count);
}

// The demuxer skips packets it cannot parse without a word; the next packet's time then runs ahead
// of the samples decoded so far. In a whole stream that lead changes by the decoder's delay of a
// frame at most, so a jump of more than a frame and a quarter is samples lost to damage.
void MediaReader::noteGap(StreamState& stream, std::int64_t packetSample) {
  const std::int64_t lead = packetSample - stream.position;
  // Until a frame has been decoded its length is unknown, and a tenth of a second stands in.
  const std::int64_t frame = stream.frameSamples > 0 ? stream.frameSamples : stream.audio.sampleRate / 10;
  // With frames of 2048 samples the limit is 2560: a lead that grows from 0 to 2048 passes, one
  // that grows to 4096 counts as damage.
  if (stream.selection == WMT_ON && stream.lead != INT64_MIN && lead - stream.lead > frame + frame / 4 &&
      SUCCEEDED(damage_))
    damage_ = NS_E_INVALID_DATA;
  stream.lead = lead;
}

// A whole read ends at the duration the header gives: its longest stream reaches it within a frame.
// The File Properties object's own figure is taken (FFmpeg drops its copy once the file is more
// than 5% shorter than its header says). Only audio content is judged, as a video may run longer
// than its sound.
void MediaReader::noteShortContent() {
  // A read limited to a range says nothing about the file's full length.
  if (rangeStart_ != 0 || rangeEnd_ != INT64_MAX || streams_.empty()) return;
  std::int64_t end = 0, allowance = 0;  // 100-ns units
  for (const StreamState& stream : streams_) {
    if (stream.kind != AVMEDIA_TYPE_AUDIO || stream.selection != WMT_ON || stream.compressed) return;
    const int rate = stream.audio.sampleRate;
    const std::int64_t streamEnd = TimeOfSample(std::max<std::int64_t>(stream.position, 0), rate);
    if (streamEnd < end) continue;
    end = streamEnd;
    // The stream that ends last sets the allowance, two of its frames: 4096 samples at 44,100 Hz,
    // or 928,798 units, for frames of 2048.
    allowance = TimeOfSample(2 * std::int64_t(stream.frameSamples > 0 ? stream.frameSamples : rate / 10), rate);
  }
  const std::int64_t duration =
      layout_ && layout_->duration > 0 ? layout_->duration : std::int64_t(attributes_.duration());
  if (duration > 0 && duration - end > allowance && SUCCEEDED(damage_)) damage_ = NS_E_INVALID_DATA;
}

// Moves position on by the full count, then copies only the part inside the range. At position
// 1000 with 500 samples and a range from sample 1200 to 1400, it skips 200, takes 200 and marks
// the stream done.
HRESULT MediaReader::takeAudio(StreamState& stream, std::int64_t count) {
  const int rate = stream.audio.sampleRate;
  const std::int64_t block = stream.converter->blockAlign();
  const std::int64_t first = SampleAt(rangeStart_, rate);
  const std::int64_t end = SampleAt(rangeEnd_, rate);
  const std::int64_t position = stream.position;
  stream.position += count;
  if (position >= end) {
    stream.done = true;
    return S_OK;
  }
  const std::int64_t from = std::max(position, first);
  const std::int64_t to = std::min(position + count, end);
  if (to > from) {
    // The first piece sets the start and later ones move only the end. Both come from absolute
    // sample numbers, so rounding errors do not add up.
    if (buildingTime_ < 0) buildingTime_ = TimeOfSample(from, rate);
    buildingEnd_ = TimeOfSample(to, rate);
    const auto begin = converted_.begin() + (from - position) * block;
    building_.insert(building_.end(), begin, begin + (to - from) * block);
  }
  if (position + count >= end) stream.done = true;
  return S_OK;
}

HRESULT MediaReader::takeVideo(StreamState& stream, const AVFrame* frame, AVRational timeBase) {
  const std::int64_t ts = frame->best_effort_timestamp;
  const std::int64_t time = ts == AV_NOPTS_VALUE ? -1 : To100ns(ts, timeBase);
  if (time >= 0) {
    if (time >= rangeEnd_) {
      stream.done = true;
      return S_OK;
    }
    // Earlier frames had to be decoded all the same, since later ones may be built on them.
    if (time < rangeStart_) return S_OK;
  }
  const VideoOutput& video = stream.video;
  // The output has one fixed format and size. A frame that differs is refused with a code that
  // handlePacket notes as damage before it goes on.
  if (frame->format != video.pixelFormat || frame->width != video.width || frame->height != video.height)
    return NS_E_VIDEO_CODEC_ERROR;
  const std::size_t offset = building_.size();
  building_.resize(offset + video.imageSize);
  if (av_image_copy_to_buffer(building_.data() + offset, video.imageSize, frame->data, frame->linesize,
                              video.pixelFormat, video.width, video.height, 1) < 0)
    return NS_E_VIDEO_CODEC_ERROR;
  const std::int64_t start = std::max<std::int64_t>(time, 0);
  if (buildingTime_ < 0) buildingTime_ = start;
  buildingEnd_ = start + video.frameTime;
  return S_OK;
}

void MediaReader::emit(StreamState& stream, bool cleanPoint) {
  Sample out;
  out.buffer = ComPtr<INSSBuffer>::adopt(new SampleBuffer(std::move(building_)));
  // A moved-from vector has no promised content; this makes it empty for certain.
  building_.clear();
  out.time = static_cast<QWORD>(std::max<std::int64_t>(buildingTime_, 0));
  // 2048 samples from time 0 at 44,100 Hz last 464,399 units.
  out.duration = static_cast<QWORD>(std::max<std::int64_t>(buildingEnd_ - buildingTime_, 0));
  out.flags = (cleanPoint ? WM_SF_CLEANPOINT : 0) | (stream.discontinuity ? WM_SF_DISCONTINUITY : 0);
  out.output = static_cast<DWORD>(&stream - streams_.data());
  out.stream = stream.number;
  stream.discontinuity = false;
  pending_.push_back(std::move(out));
}

// Fetches what the decoders still hold once the file has ended. Unlike in handlePacket, a codec
// error is returned here and ends the pass.
HRESULT MediaReader::drain() {
  for (StreamState& stream : streams_) {
    if (stream.selection == WMT_OFF || stream.done || stream.compressed || !stream.decoder) continue;
    building_.clear();
    buildingTime_ = -1;
    buildingEnd_ = 0;
    const HRESULT hr = decodeInto(stream, nullptr);
    if (FAILED(hr)) return hr;
    // No packet is at hand to tell a clean point, so audio is marked as one and video is not.
    if (!building_.empty()) emit(stream, stream.kind == AVMEDIA_TYPE_AUDIO);
  }
  return S_OK;
}

}  // namespace wmf
