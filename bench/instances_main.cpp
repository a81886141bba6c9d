// What an instance costs besides its processing: the heap memory one set-up processor holds at
// several sample rates, and the throughput of many instances playing the heavy patch at once,
// one processor per thread, relative to one instance alone.
// Usage: vornbass_instances [seconds of audio per instance and round, default 4]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "session.h"

namespace {

// Bytes the program holds on the heap through operator new, counted by the replacements below.
std::atomic<long long> liveBytes{0};

// Each allocation carries its size in a header, so that the unsized delete can count it back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  liveBytes += static_cast<long long>(size);
  return static_cast<char*>(block) + kHeader;
}

void release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  liveBytes -= static_cast<long long>(*static_cast<std::size_t*>(block));
  std::free(block);
}

constexpr int kRounds = 5;

// Heap bytes that one processor, initialized, set up for the rate and active, holds.
long long instanceBytes(double rate) {
  using namespace Steinberg;
  using namespace Steinberg::Vst;
  const long long before = liveBytes;
  IPtr<bass::Processor> processor = owned(new bass::Processor());
  processor->initialize(nullptr);
  ProcessSetup setup{kRealtime, kSample32, 64, rate};
  processor->setupProcessing(setup);
  processor->setActive(true);
  const long long bytes = liveBytes - before;
  processor->setActive(false);
  processor->terminate();
  return bytes;
}

// Seconds of audio per second of wall time that `count` instances render together, each on its
// own thread, playing the heavy patch in 64-sample blocks.
double throughput(int count, double audioSeconds) {
  std::vector<std::unique_ptr<benchsession::Session>> sessions;
  for (int i = 0; i < count; ++i) sessions.push_back(benchsession::startWorkload(benchsession::Workload::HeavyNote));
  const int blocks = static_cast<int>(audioSeconds * benchsession::kRate / 64);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int b = 0; b < blocks; ++b) sessions[i]->process();
    });
  }
  while (ready.load() < count) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) thread.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return count * audioSeconds / elapsed.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  if (!(seconds > 0.0)) {
    std::fprintf(stderr, "usage: vornbass_instances [seconds of audio per instance and round]\n");
    return 2;
  }
  std::printf("heap memory of one active instance:");
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    std::printf(" %g kHz %.2f MiB;", rate / 1000.0, instanceBytes(rate) / (1024.0 * 1024.0));
  std::printf("\n");

  const int counts[] = {1, 2, 4, 8, 16};
  std::vector<double> results[5];
  for (int round = 0; round < kRounds; ++round) {
    for (int c = 0; c < 5; ++c) results[c].push_back(throughput(counts[c], seconds));
  }
  const double one = median(results[0]);
  std::printf("heavy patch, 64-sample blocks, one instance per thread (%u hardware threads), median of %d rounds\n",
              std::thread::hardware_concurrency(), kRounds);
  std::printf("%-10s %-22s %s\n", "instances", "audio s per second", "times one instance");
  for (int c = 0; c < 5; ++c) std::printf("%-10d %-22.1f %.2f\n", counts[c], median(results[c]), median(results[c]) / one);
  return 0;
}
