// The objects a VST 3 host hands to a plug-in: parameter changes (queues of points, usable as
// the input of a block or as the collector of what the plug-in sends back), an event list, the
// channel storage of an audio bus and the host application context. Their owner outlives the
// plug-in's use of them, so reference counting is a no-op. Capacities are fixed when they are
// constructed: filling them while a block runs never allocates, and a full queue, list or
// collector refuses further entries as a host would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace bass::host {

// How a queue files the points it is given.
enum class PointOrder {
  kAsAdded,   // in the order they came, duplicates and disorder included: records a plug-in faithfully
  kByOffset,  // ordered by offset; a point at the offset of an existing one replaces its value
};

// How an event list takes events.
enum class EventOrder {
  kAsAdded,   // any order
  kByOffset,  // an event earlier than the last one is refused with kInvalidArgument
};

// A view of consecutive objects (the queues in use), for range-for and indexing.
template <class T>
class Range {
 public:
  Range(T* first, size_t count) : first_(first), count_(count) {}
  T* begin() const { return first_; }
  T* end() const { return first_ + count_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T& operator[](size_t i) const { return first_[i]; }
  T& at(size_t i) const {
    if (i >= count_) throw std::out_of_range("host::Range::at");
    return first_[i];
  }
  T& back() const { return first_[count_ - 1]; }

 private:
  T* first_;
  size_t count_;
};

// The points of one parameter within a block.
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
 public:
  struct Point {
    Steinberg::int32 offset;
    Steinberg::Vst::ParamValue value;
  };

  explicit ParamValueQueue(Steinberg::Vst::ParamID id = 0, size_t capacity = 64,
                           PointOrder order = PointOrder::kAsAdded);

  void reset(Steinberg::Vst::ParamID id);  // new ID, no points
  void clear() { count_ = 0; }             // same ID, no points
  Steinberg::Vst::ParamID id() const { return id_; }
  Range<const Point> points() const { return {storage_.data(), count_}; }
  // getPoint answers kResultFalse from this index on (-1: never), as a host whose data went bad.
  void failReadsFrom(Steinberg::int32 index) { failFrom_ = index; }

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(count_); }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 private:
  // The ordered insertion, kept out of line so that appending stays a short call.
  [[gnu::noinline]] Steinberg::tresult addPointByOffset(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                                       Steinberg::int32& index);

  std::vector<Point> storage_;  // the capacity, allocated once; the first count_ are the points
  size_t capacity_;             // storage_.size(), kept at hand for appending
  size_t count_ = 0;
  Steinberg::Vst::ParamID id_;
  PointOrder order_;
  Steinberg::int32 failFrom_ = -1;
};

// The parameter changes of one block: what the host sends, or what the plug-in sends back.
class ParameterChanges : public Steinberg::Vst::IParameterChanges {
 public:
  explicit ParameterChanges(size_t maxQueues = 128, size_t pointsPerQueue = 64,
                            PointOrder order = PointOrder::kAsAdded);
  // The ID table points into the queues, so a collector is not copied.
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  // Host side: adds a point to the queue of id (the queue is added on first use).
  bool addPoint(Steinberg::Vst::ParamID id, Steinberg::int32 offset, Steinberg::Vst::ParamValue value);
  // Removes all queues; their storage is kept for the next block.
  void clear() {
    used_ = 0;
    nextGeneration();
  }
  // A full collector refuses every queue, as a host that has no room left.
  void setFull(bool full) {
    full_ = full;
    nextGeneration();
  }
  // The queues in use, in the order they were added.
  Range<ParamValueQueue> queues() { return {queues_.data(), used_}; }
  Range<const ParamValueQueue> queues() const { return {queues_.data(), used_}; }
  // The queue of id, or nullptr.
  const ParamValueQueue* find(Steinberg::Vst::ParamID id) const;
  // The value of the last point for id; false when there is none.
  bool lastValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue& value) const;

  Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(used_); }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  // The queue already holding id, or a new one; nullptr when all queues are taken.
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 private:
  // IDs below this find their queue in queueOfId_; others are searched for.
  static constexpr Steinberg::Vst::ParamID kIndexedIds = 256;
  // The queue an ID was given, good while generation matches the collector's. clear() and
  // setFull() move the generation on; an ID whose entry is older is looked up the long way.
  struct IndexEntry {
    uint64_t generation = 0;
    ParamValueQueue* queue = nullptr;
    Steinberg::int32 index = 0;  // the queue's place in the list
  };

  // The long way: an existing queue of id, else a new one (nullptr when full).
  Steinberg::Vst::IParamValueQueue* findOrAddQueue(Steinberg::Vst::ParamID id, Steinberg::int32& index);
  void nextGeneration() { ++generation_; }

  std::vector<ParamValueQueue> queues_;
  size_t used_ = 0;
  uint64_t generation_ = 1;  // never wraps
  bool full_ = false;
  std::array<IndexEntry, kIndexedIds> queueOfId_{};  // inside the object: no pointer to load first
};

// The events of one block.
class EventList : public Steinberg::Vst::IEventList {
 public:
  explicit EventList(size_t capacity = 512, EventOrder order = EventOrder::kAsAdded);

  bool add(const Steinberg::Vst::Event& event);
  bool noteOn(Steinberg::int32 offset, Steinberg::int16 pitch, float velocity = 0.8f, Steinberg::int32 noteId = -1,
              Steinberg::int32 busIndex = 0, Steinberg::int16 channel = 0);
  bool noteOff(Steinberg::int32 offset, Steinberg::int16 pitch, Steinberg::int32 noteId = -1,
               Steinberg::int32 busIndex = 0, float velocity = 0.0f, Steinberg::int16 channel = 0);
  void clear() { events_.clear(); }
  const std::vector<Steinberg::Vst::Event>& events() const { return events_; }

  Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events_.size()); }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
  // kResultFalse when the list is full, kInvalidArgument when the order forbids the event.
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 private:
  size_t capacity_;
  EventOrder order_;
  std::vector<Steinberg::Vst::Event> events_;
};

// Channel storage of one audio bus in 32-bit or 64-bit samples, and its AudioBusBuffers.
class AudioBuffers {
 public:
  AudioBuffers(Steinberg::int32 numChannels, Steinberg::int32 maxSamples,
               Steinberg::int32 symbolicSampleSize = Steinberg::Vst::kSample32);

  Steinberg::Vst::AudioBusBuffers& bus() { return bus_; }
  Steinberg::int32 numChannels() const { return static_cast<Steinberg::int32>(pointers_.size()); }
  Steinberg::int32 maxSamples() const { return maxSamples_; }
  // Sample i of channel c as a double, whatever the sample size.
  double sample(Steinberg::int32 c, Steinberg::int32 i) const;
  void setSample(Steinberg::int32 c, Steinberg::int32 i, double value);
  // Fills every channel with value; silence flags are left alone.
  void fill(double value);

 private:
  Steinberg::int32 maxSamples_;
  bool is64_;
  std::vector<float> samples32_;
  std::vector<double> samples64_;
  std::vector<void*> pointers_;
  Steinberg::Vst::AudioBusBuffers bus_{};
};

// The host context handed to initialize: a name and no creatable classes.
class HostApplication : public Steinberg::Vst::IHostApplication {
 public:
  explicit HostApplication(std::string name) : name_(std::move(name)) {}

  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 private:
  std::string name_;
};

// A zero-terminated UTF-16 string of the SDK (String128 and friends) as UTF-8.
std::string narrow(const Steinberg::Vst::TChar* text);

}  // namespace bass::host
