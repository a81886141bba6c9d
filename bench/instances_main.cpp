// What an instance costs besides its processing: the heap memory one set-up processor holds at
// several sample rates, and the throughput of many instances playing the heavy patch at once,
// one processor per thread, relative to one instance alone. Besides the total, each count shows
// the spread over the rounds and the slowest and fastest instance's own rate (medians over the
// rounds): the total is bound by the slowest thread, so on a machine whose cores do not all run
// at one speed that spread says whether the instances slow each other or the cores differ.
// Usage: vornbass_instances [seconds of audio per instance and round, default 4] [--rounds=N, default 9]
//        [--counts=1,2,4,8,16] [--pin] [--warm-up=seconds, default 0.5]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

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

// Binds the calling thread to one CPU (modulo the CPUs there are).
void pinToCpu(int index) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(index % static_cast<int>(std::thread::hardware_concurrency()), &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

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
// own thread, playing the heavy patch in 64-sample blocks. Each thread first renders
// `warmUpSeconds` of its instance's audio untimed, so that every instance starts the timed part
// with its state in its own core's caches and the clocks up; the time runs from the moment all
// are ready until the last one is done. With `pinned`, thread i runs on CPU i only.
// What one measurement of `count` instances gives: the seconds of audio per second of wall time
// of all together, and of the slowest and the fastest instance on its own thread.
struct Throughput {
  double total;
  double slowest;
  double fastest;
};

Throughput throughput(int count, double audioSeconds, double warmUpSeconds, bool pinned) {
  std::vector<std::unique_ptr<benchsession::Session>> sessions;
  for (int i = 0; i < count; ++i) sessions.push_back(benchsession::startWorkload(benchsession::Workload::HeavyNote));
  const int blocks = static_cast<int>(audioSeconds * benchsession::kRate / 64);
  const int warmUpBlocks = static_cast<int>(warmUpSeconds * benchsession::kRate / 64);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<double> seconds(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      if (pinned) pinToCpu(i);
      for (int b = 0; b < warmUpBlocks; ++b) sessions[i]->process();
      ++ready;
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      const auto begin = std::chrono::steady_clock::now();
      for (int b = 0; b < blocks; ++b) sessions[i]->process();
      seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    });
  }
  while (ready.load() < count) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) thread.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const auto [shortest, longest] = std::minmax_element(seconds.begin(), seconds.end());
  return {count * audioSeconds / elapsed.count(), audioSeconds / *longest, audioSeconds / *shortest};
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
  double seconds = 4.0;
  int rounds = 9;
  bool pinned = false;
  double warmUp = 0.5;
  std::vector<int> counts = {1, 2, 4, 8, 16};
  for (int a = 1; a < argc; ++a) {
    const char* arg = argv[a];
    if (std::strncmp(arg, "--rounds=", 9) == 0) {
      rounds = std::atoi(arg + 9);
    } else if (std::strncmp(arg, "--counts=", 9) == 0) {
      counts.clear();
      for (const char* c = arg + 9; *c != 0;) {
        counts.push_back(std::atoi(c));
        while (*c != 0 && *c != ',') ++c;
        if (*c == ',') ++c;
      }
    } else if (std::strcmp(arg, "--pin") == 0) {
      pinned = true;
    } else if (std::strncmp(arg, "--warm-up=", 10) == 0) {
      warmUp = std::atof(arg + 10);
    } else {
      seconds = std::atof(arg);
    }
  }
  bool valid = seconds > 0.0 && rounds > 0 && warmUp >= 0.0 && !counts.empty() && counts[0] == 1;
  for (int count : counts) valid = valid && count > 0;
  if (!valid) {
    std::fprintf(stderr,
                 "usage: vornbass_instances [seconds of audio per instance and round] [--rounds=N] "
                 "[--counts=1,...] (first count 1) [--pin] [--warm-up=seconds]\n");
    return 2;
  }
  std::printf("heap memory of one active instance:");
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    std::printf(" %g kHz %.2f MiB;", rate / 1000.0, instanceBytes(rate) / (1024.0 * 1024.0));
  std::printf("\n");

  // The counts take turns within each round, so that a change of the machine's load or clocks
  // over the run falls on all of them alike.
  std::vector<std::vector<double>> totals(counts.size());
  std::vector<std::vector<double>> slowest(counts.size());
  std::vector<std::vector<double>> fastest(counts.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t c = 0; c < counts.size(); ++c) {
      const Throughput t = throughput(counts[c], seconds, warmUp, pinned);
      totals[c].push_back(t.total);
      slowest[c].push_back(t.slowest);
      fastest[c].push_back(t.fastest);
    }
  }
  const double one = median(totals[0]);
  std::printf("heavy patch, 64-sample blocks, one instance per thread%s (%u hardware threads), %g s warm-up per "
              "instance, median of %d rounds\n",
              pinned ? " pinned to a CPU each" : "", std::thread::hardware_concurrency(), warmUp, rounds);
  std::printf("%-10s %-20s %-20s %-24s %s\n", "instances", "audio s per second", "times one instance",
              "rounds: lowest..highest", "one instance: slowest..fastest");
  for (size_t c = 0; c < counts.size(); ++c) {
    const auto [low, high] = std::minmax_element(totals[c].begin(), totals[c].end());
    char range[64];
    std::snprintf(range, sizeof range, "%.1f .. %.1f", *low, *high);
    std::printf("%-10d %-20.1f %-20.2f %-24s %.1f .. %.1f\n", counts[c], median(totals[c]), median(totals[c]) / one,
                range, median(slowest[c]), median(fastest[c]));
  }
  return 0;
}
