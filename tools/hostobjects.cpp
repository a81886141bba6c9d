#include "hostobjects.h"

#include <algorithm>

#include "pluginterfaces/base/ustring.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace bass::render {

namespace {

template <typename Interface>
tresult answerQuery(Interface* self, const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace

tresult PLUGIN_API HostApplication::getName(String128 name) {
  UString(name, 128).fromAscii("vornbass-render");
  return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID /*cid*/, TUID /*iid*/, void** obj) {
  if (obj != nullptr) *obj = nullptr;
  return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IHostApplication>(this, iid, obj);
}

ParamValueQueue::ParamValueQueue(int maxPoints) : maxPoints_(static_cast<size_t>(maxPoints)) {
  points_.reserve(maxPoints_);
}

void ParamValueQueue::reset(ParamID id) {
  id_ = id;
  points_.clear();
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kResultFalse;
  sampleOffset = points_[static_cast<size_t>(index)].offset;
  value = points_[static_cast<size_t>(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  auto at = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
                             [](const Point& point, int32 offset) { return point.offset < offset; });
  if (at != points_.end() && at->offset == sampleOffset) {
    at->value = value;
  } else {
    if (points_.size() >= maxPoints_) return kResultFalse;
    at = points_.insert(at, Point{sampleOffset, value});
  }
  index = static_cast<int32>(at - points_.begin());
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IParamValueQueue>(this, iid, obj);
}

ParameterChanges::ParameterChanges(int maxQueues, int maxPointsPerQueue)
    : queues_(static_cast<size_t>(maxQueues), ParamValueQueue(maxPointsPerQueue)) {}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= used_) return nullptr;
  return &queues_[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (int32 i = 0; i < used_; ++i) {
    if (queues_[static_cast<size_t>(i)].getParameterId() == id) {
      index = i;
      return &queues_[static_cast<size_t>(i)];
    }
  }
  if (used_ >= static_cast<int32>(queues_.size())) return nullptr;
  index = used_++;
  ParamValueQueue& queue = queues_[static_cast<size_t>(index)];
  queue.reset(id);
  return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IParameterChanges>(this, iid, obj);
}

EventList::EventList(int maxEvents) : maxEvents_(static_cast<size_t>(maxEvents)) { events_.reserve(maxEvents_); }

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= getEventCount()) return kResultFalse;
  e = events_[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
  if (events_.size() >= maxEvents_) return kResultFalse;
  if (!events_.empty() && e.sampleOffset < events_.back().sampleOffset) return kInvalidArgument;
  events_.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj) {
  return answerQuery<IEventList>(this, iid, obj);
}

}  // namespace bass::render
