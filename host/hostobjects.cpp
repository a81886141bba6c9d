#include "host/hostobjects.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace bass::host {

namespace {
template <class Interface>
tresult answerQuery(Interface* self, const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

Event noteEvent(int32 offset, int32 busIndex, uint16 type) {
  Event event{};
  event.busIndex = busIndex;
  event.sampleOffset = offset;
  event.type = type;
  return event;
}
}  // namespace

// ParamValueQueue

ParamValueQueue::ParamValueQueue(ParamID id, size_t capacity, PointOrder order)
    : storage_(capacity), capacity_(capacity), id_(id), order_(order) {}

void ParamValueQueue::reset(ParamID id) {
  id_ = id;
  failFrom_ = -1;
  count_ = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kResultFalse;
  if (failFrom_ >= 0 && index >= failFrom_) return kResultFalse;
  sampleOffset = storage_[static_cast<size_t>(index)].offset;
  value = storage_[static_cast<size_t>(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  if (order_ == PointOrder::kByOffset) return addPointByOffset(sampleOffset, value, index);
  const size_t at = count_;
  if (at >= capacity_) return kResultFalse;
  // Member by member: a Point built whole on the stack would be copied with one wide load from
  // two narrower stores, which the processor cannot forward.
  Point& point = storage_[at];
  point.offset = sampleOffset;
  point.value = value;
  count_ = at + 1;
  index = static_cast<int32>(at);
  return kResultOk;
}

tresult ParamValueQueue::addPointByOffset(int32 sampleOffset, ParamValue value, int32& index) {
  Point* const first = storage_.data();
  Point* const last = first + count_;
  Point* at = std::lower_bound(first, last, sampleOffset,
                               [](const Point& point, int32 offset) { return point.offset < offset; });
  if (at != last && at->offset == sampleOffset) {
    at->value = value;
    index = static_cast<int32>(at - first);
    return kResultOk;
  }
  if (count_ >= capacity_) return kResultFalse;
  std::copy_backward(at, last, last + 1);
  at->offset = sampleOffset;
  at->value = value;
  ++count_;
  index = static_cast<int32>(at - first);
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IParamValueQueue>(this, iid, obj);
}

// ParameterChanges

ParameterChanges::ParameterChanges(size_t maxQueues, size_t pointsPerQueue, PointOrder order) {
  queues_.reserve(maxQueues);
  for (size_t i = 0; i < maxQueues; ++i) queues_.emplace_back(0, pointsPerQueue, order);
}

bool ParameterChanges::addPoint(ParamID id, int32 offset, ParamValue value) {
  int32 index = 0;
  IParamValueQueue* queue = addParameterData(id, index);
  return queue != nullptr && queue->addPoint(offset, value, index) == kResultOk;
}

const ParamValueQueue* ParameterChanges::find(ParamID id) const {
  for (const ParamValueQueue& queue : queues()) {
    if (queue.id() == id) return &queue;
  }
  return nullptr;
}

bool ParameterChanges::lastValue(ParamID id, ParamValue& value) const {
  const ParamValueQueue* queue = find(id);
  if (queue == nullptr || queue->points().empty()) return false;
  value = queue->points().back().value;
  return true;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || static_cast<size_t>(index) >= used_) return nullptr;
  return &queues_[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  // The usual IDs are looked up in the table: one load and compare when the queue exists.
  if (id < kIndexedIds) {
    const IndexEntry& entry = queueOfId_[id];
    if (entry.generation == generation_) {
      index = entry.index;
      return entry.queue;
    }
  }
  return findOrAddQueue(id, index);
}

IParamValueQueue* ParameterChanges::findOrAddQueue(ParamID id, int32& index) {
  if (full_) return nullptr;
  ParamValueQueue* queue = const_cast<ParamValueQueue*>(find(id));
  if (queue == nullptr) {
    if (used_ >= queues_.size()) return nullptr;
    queue = &queues_[used_++];
    queue->reset(id);
  }
  index = static_cast<int32>(queue - queues_.data());
  if (id < kIndexedIds) queueOfId_[id] = IndexEntry{generation_, queue, index};
  return queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IParameterChanges>(this, iid, obj);
}

// EventList

EventList::EventList(size_t capacity, EventOrder order) : capacity_(capacity), order_(order) {
  events_.reserve(capacity);
}

bool EventList::add(const Event& event) {
  Event copy = event;
  return addEvent(copy) == kResultOk;
}

bool EventList::noteOn(int32 offset, int16 pitch, float velocity, int32 noteId, int32 busIndex, int16 channel) {
  Event event = noteEvent(offset, busIndex, Event::kNoteOnEvent);
  event.noteOn.channel = channel;
  event.noteOn.pitch = pitch;
  event.noteOn.velocity = velocity;
  event.noteOn.noteId = noteId;
  return add(event);
}

bool EventList::noteOff(int32 offset, int16 pitch, int32 noteId, int32 busIndex, float velocity, int16 channel) {
  Event event = noteEvent(offset, busIndex, Event::kNoteOffEvent);
  event.noteOff.channel = channel;
  event.noteOff.pitch = pitch;
  event.noteOff.velocity = velocity;
  event.noteOff.noteId = noteId;
  return add(event);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= getEventCount()) return kResultFalse;
  e = events_[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
  if (events_.size() >= capacity_) return kResultFalse;
  if (order_ == EventOrder::kByOffset && !events_.empty() && e.sampleOffset < events_.back().sampleOffset)
    return kInvalidArgument;
  events_.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IEventList>(this, iid, obj);
}

// AudioBuffers

AudioBuffers::AudioBuffers(int32 numChannels, int32 maxSamples, int32 symbolicSampleSize)
    : maxSamples_(maxSamples), is64_(symbolicSampleSize == kSample64) {
  const size_t count = static_cast<size_t>(numChannels) * static_cast<size_t>(maxSamples);
  if (is64_) {
    samples64_.assign(count, 0.0);
  } else {
    samples32_.assign(count, 0.0f);
  }
  for (int32 c = 0; c < numChannels; ++c) {
    const size_t start = static_cast<size_t>(c) * static_cast<size_t>(maxSamples);
    pointers_.push_back(is64_ ? static_cast<void*>(samples64_.data() + start)
                              : static_cast<void*>(samples32_.data() + start));
  }
  bus_.numChannels = numChannels;
  bus_.silenceFlags = 0;
  if (is64_) {
    bus_.channelBuffers64 = reinterpret_cast<Sample64**>(pointers_.data());
  } else {
    bus_.channelBuffers32 = reinterpret_cast<Sample32**>(pointers_.data());
  }
}

double AudioBuffers::sample(int32 c, int32 i) const {
  const size_t at = static_cast<size_t>(c) * static_cast<size_t>(maxSamples_) + static_cast<size_t>(i);
  return is64_ ? samples64_[at] : static_cast<double>(samples32_[at]);
}

void AudioBuffers::setSample(int32 c, int32 i, double value) {
  const size_t at = static_cast<size_t>(c) * static_cast<size_t>(maxSamples_) + static_cast<size_t>(i);
  if (is64_) {
    samples64_[at] = value;
  } else {
    samples32_[at] = static_cast<float>(value);
  }
}

void AudioBuffers::fill(double value) {
  std::fill(samples64_.begin(), samples64_.end(), value);
  std::fill(samples32_.begin(), samples32_.end(), static_cast<float>(value));
}

// HostApplication

tresult PLUGIN_API HostApplication::getName(String128 name) {
  size_t i = 0;
  for (; i < name_.size() && i < 127; ++i) name[i] = static_cast<TChar>(static_cast<unsigned char>(name_[i]));
  name[i] = 0;
  return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID /*cid*/, TUID /*iid*/, void** obj) {
  if (obj != nullptr) *obj = nullptr;
  return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IHostApplication>(this, iid, obj);
}

std::string narrow(const TChar* text) {
  std::string out;
  for (size_t i = 0; text[i] != 0; ++i) {
    uint32_t code = static_cast<uint16_t>(text[i]);
    const uint32_t next = static_cast<uint16_t>(text[i + 1]);
    if (code >= 0xD800 && code < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

}  // namespace bass::host
