// vornbass-render run as a user runs it, against the built module: the WAV it writes, the
// pitch of a held key, options reaching the plug-in, and its errors.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "params/paramtable.h"
#include "presets/factorypresets.h"
#include "presets/presetfiles.h"
#include "support/render_smf.h"
#include "support/temp_folder.h"
#include "wavfile.h"

namespace bass::render {
namespace {

namespace fs = std::filesystem;
using rendertest::smfFile;
using rendertest::SmfTrack;

// An exit code of -1 stands for a command that could not be started or did not end by a normal
// exit. No test expects it, so either case fails the exit code check.
struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Wraps the text in single quotes for the shell. A quote inside the text closes the string, adds
// an escaped quote and opens the string again, so it's becomes 'it'\''s' and reaches the program
// unchanged.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command with its standard error joined to its output.
RunResult runCommand(const std::string& command) {
  RunResult result;
  // The redirection is pasted onto the end of the text, so in a list such as "cd x && env ...
  // renderer" it binds to the last command only. That is the renderer in every call here.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  // The output is read to its end before pclose. Otherwise a child with more to say than the pipe
  // holds would block or be cut off. Appending by count keeps bytes that a C string would stop at.
  size_t count = 0;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
  const int status = pclose(pipe);
  // WEXITSTATUS has a meaning only after a normal exit, so the other ways to end are mapped to -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Every argument is quoted by itself, so that one with spaces, such as "Pump mode = external sc",
// arrives as a single argument, and paths need no care from the caller.
std::string rendererCommand(const std::vector<std::string>& args) {
  std::string command = quoted(VORNBASS_RENDER_PATH);
  for (const std::string& arg : args) command += " " + quoted(arg);
  return command;
}

// Runs the renderer; `environment` is put before the command ("VAR=x", or "-u VAR" for env),
// `shell` before that ("ulimit -f 64;").
RunResult runRenderer(const std::vector<std::string>& args, const std::string& environment = "-u VORNBASS_MODULE",
                      const std::string& shell = "") {
  // The default environment removes VORNBASS_MODULE, so that a variable set in the developer's own
  // shell cannot decide which module is tested. The shell prefix runs in the shell that popen
  // starts, so a limit set there binds the renderer and not the test process.
  return runCommand(shell + " env " + environment + " " + rendererCommand(args));
}

// Starts the renderer with its output and errors going nowhere; returns its process id.
pid_t startRenderer(std::vector<std::string> args) {
  // The arguments are taken by value because argv will point into these very strings. The program
  // path goes in first, since inserting after the pointers were taken could move the strings and
  // leave the pointers dangling.
  args.insert(args.begin(), VORNBASS_RENDER_PATH);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The program is spawned directly and not through a shell, so the process id returned is the
  // renderer's own. The tests send signals to that id and look for it in the temporary file's
  // name.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On success the caller owns the child and must wait for it. On failure the result is -1, which
  // callers have to rule out before they pass it to kill, where -1 addresses every process the
  // user may signal.
  return spawned == 0 ? child : -1;
}

// Unlike runCommand, the function that fills this reports an end by a signal as the negative
// signal number, so a run ended by SIGKILL shows -9.
struct LimitedRun : RunResult {
  long peakKilobytes = 0;  // the renderer's largest resident set
};

// Runs the renderer under a limit on its address space (none when 0), as `ulimit -v` sets one,
// and measures its peak memory.
LimitedRun runRendererLimited(std::vector<std::string> args, rlim_t addressSpaceBytes) {
  LimitedRun result;
  args.insert(args.begin(), VORNBASS_RENDER_PATH);
  // The argument array is complete before the fork, so the child has nothing to allocate between
  // fork and exec.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int channel[2];
  if (::pipe(channel) != 0) return result;
  // The limit is set in the child, after the fork, so that it binds the renderer alone. Should
  // execv fail, the child leaves through _exit with 127, which skips the exit handlers and
  // buffered output it inherited from the test process.
  const pid_t child = ::fork();
  if (child == 0) {
    if (addressSpaceBytes > 0) {
      const rlimit limit{addressSpaceBytes, addressSpaceBytes};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::dup2(channel[1], STDOUT_FILENO);
    ::dup2(channel[1], STDERR_FILENO);
    ::close(channel[0]);
    ::close(channel[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(channel[1]);
  // The parent has closed its copy of the write end by now. While that copy was open, read would
  // never report the end of the output, and the loop below would wait for ever after the renderer
  // had ended.
  char buffer[4096];
  ssize_t count = 0;
  while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(count));
  ::close(channel[0]);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest value among
  // all children waited for so far, so an earlier, bigger run would hide this one. After a failed
  // fork the child is -1, the wait is skipped and the exit code stays -1.
  if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // Linux gives ru_maxrss in kilobytes, the unit of the field.
    result.peakKilobytes = usage.ru_maxrss;
  }
  return result;
}

// A FLAC file's STREAMINFO block sets its length in frames (0: not stated) in 36 bits, 18 bytes
// after its start.
void setFlacLength(std::string& flac, uint64_t frames) {
  // The ASSERT macros return from the function they stand in without a value, which is why this
  // one returns void. A failure here ends this helper and is recorded for the running test.
  ASSERT_EQ(flac.compare(0, 4, "fLaC"), 0);
  // The offset skips the 4 byte magic and the 4 byte block header, then 13 bytes of the block. The
  // length starts in the middle of that byte: its low four bits are the top of the 36, and the
  // next four bytes hold the rest.
  char* field = &flac[8 + 13];
  // The upper four bits belong to the field before the length and are kept. Clearing them would
  // change the sample format that the header states as well as the length.
  field[0] = static_cast<char>((static_cast<uint8_t>(field[0]) & 0xF0) | ((frames >> 32) & 0x0F));
  // The lower 32 bits are stored with the highest byte first. 1300000000 is 0x4D7C6D00, so the
  // four bytes become 4D 7C 6D 00, and the four bits above them are 0.
  for (int i = 0; i < 4; ++i) field[1 + i] = static_cast<char>((frames >> (24 - 8 * i)) & 0xFF);
}

// The two channels are filled for stereo files only, so frames() is 0 for a file with another
// channel count even when it was read without error.
struct Wav {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> left;
  std::vector<float> right;

  size_t frames() const { return left.size(); }
};

// Samples are appended, so the caller must pass a fresh Wav. One used twice would hold both files
// end to end. Integer files come back from libsndfile scaled to the range of -1 to 1, which lets
// the tests compare them with float renders.
bool readWav(const std::string& path, Wav& wav) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  wav.sampleRate = info.samplerate;
  wav.channels = info.channels;
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  // The readf functions count in frames and not in single values, so the buffer must hold frames
  // times channels floats.
  const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  // A short read is a failure whatever the layout. A complete file that is not stereo counts as
  // read but leaves both channels empty, so that a test can still look at its channel count.
  if (read != info.frames || info.channels != 2) return read == info.frames;
  for (sf_count_t i = 0; i < info.frames; ++i) {
    wav.left.push_back(interleaved[2 * static_cast<size_t>(i)]);
    wav.right.push_back(interleaved[2 * static_cast<size_t>(i) + 1]);
  }
  return true;
}

// The format decides the container too, so the same helper writes the FLAC sidechains. The samples
// are interleaved, and values left over after the last whole frame are not written: 14400 values
// in three channels make 4800 frames.
bool writeWav(const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved,
              int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
  const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
  // sf_close stands first so that the file is closed even when the write fell short. Its result
  // counts too, because buffered data may only reach the disk at that point.
  return sf_close(file) == 0 && written;
}

// A mono kick track: 30 ms bursts of a 60 Hz sine near full scale at each of `times`.
std::vector<float> kickTrack(int sampleRate, double seconds, const std::vector<double>& times) {
  std::vector<float> samples(static_cast<size_t>(seconds * sampleRate), 0.0f);
  for (const double time : times) {
    const size_t start = static_cast<size_t>(time * sampleRate);
    // A burst is about 1440 samples at 48 kHz, or 1.8 cycles of the sine, which starts at zero
    // each time. The second condition cuts off a burst that would run past the end of the track.
    for (size_t k = 0; k < static_cast<size_t>(0.03 * sampleRate) && start + k < samples.size(); ++k)
      samples[start + k] = static_cast<float>(0.9 * std::sin(2.0 * M_PI * 60.0 * static_cast<double>(k) / sampleRate));
  }
  return samples;
}

double rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  // An empty selection gives 0 and not the result of dividing zero by zero, so a window beyond the
  // end of a render reads as silence.
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// RMS of the mono sum over [from, to) seconds.
double rmsBetween(const Wav& wav, double from, double to) {
  // The window is clipped to the end of the render, so one that starts after it gives 0. Callers
  // that divide by the result or compare against it need a window with sound in it.
  std::vector<float> mono;
  for (size_t i = static_cast<size_t>(from * wav.sampleRate); i < static_cast<size_t>(to * wav.sampleRate) && i < wav.frames(); ++i)
    mono.push_back(0.5f * (wav.left[i] + wav.right[i]));
  return rms(mono);
}

// The largest absolute sample of either channel, so a sound in one channel only is not missed. A
// file without frames gives 0.
double peak(const Wav& wav) {
  double result = 0.0;
  for (size_t i = 0; i < wav.frames(); ++i)
    result = std::max({result, std::fabs(static_cast<double>(wav.left[i])), std::fabs(static_cast<double>(wav.right[i]))});
  return result;
}

// Fundamental of the mono sum over [from, to) seconds from the normalized autocorrelation: the
// shortest lag that comes within 10 % of the best one (so a strong octave below cannot win),
// refined by a parabola through its neighbours.
double fundamentalHz(const Wav& wav, double from, double to) {
  const size_t begin = static_cast<size_t>(from * wav.sampleRate);
  const size_t end = std::min(wav.frames(), static_cast<size_t>(to * wav.sampleRate));
  std::vector<double> mono;
  for (size_t i = begin; i < end; ++i) mono.push_back(0.5 * (wav.left[i] + wav.right[i]));
  // The lags searched run from 1000 Hz down to 30 Hz. At 44100 Hz that is 44 to 1470 samples, and
  // 110 Hz lies near 401.
  const size_t minLag = static_cast<size_t>(wav.sampleRate / 1000);
  const size_t maxLag = static_cast<size_t>(wav.sampleRate / 30);
  // Too short a stretch, like a silent one further down, gives 0 Hz, which fails a comparison with
  // any real pitch instead of passing by chance.
  if (mono.size() < 2 * maxLag) return 0.0;
  // Every lag is summed over the same number of products, so that long lags are not weakened by
  // having fewer terms. The window is chosen so that its last index plus the longest lag, maxLag +
  // 1, is exactly the last sample.
  const size_t window = mono.size() - maxLag - 1;
  std::vector<double> r(maxLag + 2, 0.0);
  double energy = 0.0;
  for (size_t i = 0; i < window; ++i) energy += mono[i] * mono[i];
  if (energy <= 0.0) return 0.0;
  double best = 0.0;
  // One lag more than the range is computed so that the last candidate has a right-hand neighbour
  // to be compared with. It does not take part in finding the best value.
  for (size_t lag = minLag; lag <= maxLag + 1; ++lag) {
    double sum = 0.0;
    for (size_t i = 0; i < window; ++i) sum += mono[i] * mono[i + lag];
    r[lag] = sum / energy;
    if (lag <= maxLag) best = std::max(best, r[lag]);
  }
  for (size_t lag = minLag + 1; lag <= maxLag; ++lag) {
    // A periodic sound correlates about equally well at every multiple of its period: 110 Hz at
    // 44100 Hz peaks near 401, 802 and 1203 samples. Going up from the shortest lag and taking the
    // first local peak above the threshold gives 401, where the plain maximum might give one of
    // the others.
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      // The vertex of the parabola through the three points. At a peak the denominator is
      // negative, so a higher right-hand neighbour moves the result to a longer lag, by half a
      // sample at the most. Three equal values have no vertex and keep the whole lag.
      const double denominator = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
      const double shift = denominator != 0.0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / denominator : 0.0;
      return wav.sampleRate / (static_cast<double>(lag) + shift);
    }
  }
  return 0.0;
}

class RenderTool : public testfiles::ScratchFolderTest {
 protected:
  // A format 0 file at 120 BPM (960 ticks per second) that presses `key` at `start` and holds
  // it for `length` seconds.
  std::string heldKeyFile(int key, double start, double length) const {
    // The name is fixed, so a second call within one test replaces the first file. The file sets
    // no tempo and relies on the 120 BPM that the standard assumes then. The release is timed from
    // the press: 0.5 s and 2 s become 480 and 1920 ticks, 2.5 s in all.
    const std::string file = path("held.mid");
    EXPECT_TRUE(rendertest::writeBytes(
        file, smfFile(0, 480,
                      {SmfTrack()
                           .event(static_cast<uint32_t>(start * 960), {0x90, static_cast<uint8_t>(key), 100})
                           .event(static_cast<uint32_t>(length * 960), {0x80, static_cast<uint8_t>(key), 0})
                           .end(0)
                           .chunk()})));
    return file;
  }
};

TEST_F(RenderTool, DemoWritesAudibleStereoOfTheRequestedLengthAndRate) {
  const std::string out = path("demo.wav");
  const RunResult run = runRenderer(
      {"--module", VORNBASS_MODULE_PATH, "--rate", "44100", "--seconds", "4", "--block", "97", "--out", out});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("wrote " + out), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("render speed: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" of plug-in time ("), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("; loudness measured apart in "), std::string::npos) << run.output;

  Wav wav;
  ASSERT_TRUE(readWav(out, wav));
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 2);
  // The 176400 frames are 1818 blocks of 97 and a last one of 54. A renderer that wrote whole
  // blocks only would end up with a different length.
  EXPECT_EQ(wav.frames(), 4u * 44100u);  // 97 does not divide it: the last block is short
  EXPECT_GT(rms(wav.left), 0.01);
  EXPECT_GT(rms(wav.right), 0.01);
}

TEST_F(RenderTool, HeldKeyStartsOnItsSampleAndPlaysItsPitchForTheFileLengthPlusTheTail) {
  // Key 45 (110 Hz) from 0.5 s for 2 s; the render lasts the file's 2.5 s plus 2 s of tail.
  // The note-on falls 50 samples into a block of 100.
  const std::string out = path("held.wav");
  const RunResult run = runRenderer({"--module", VORNBASS_MODULE_PATH, "--rate", "44100", "--block", "100", "--midi",
                                     heldKeyFile(45, 0.5, 2.0), "--out", out});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  Wav wav;
  ASSERT_TRUE(readWav(out, wav));
  // 4.5 s at 44100 Hz, or 198450 frames.
  EXPECT_EQ(wav.frames(), 4u * 44100u + 22050u);

  // Counts the frames before the first audible one. Were the note-on moved to the start of its
  // block, the sound would begin at 22000, and at the start of the next block it would be 22100.
  size_t onset = 0;
  while (onset < wav.frames() && std::fabs(wav.left[onset]) < 1e-6f) ++onset;
  EXPECT_EQ(onset, 22050u) << "the first sound should be the note-on's own sample";

  // The window lies half a second clear of both the press and the release, so neither the attack
  // nor the tail disturbs the measurement. The tolerance of 2 Hz is well inside a semitone, which
  // would be about 6 Hz away.
  EXPECT_NEAR(fundamentalHz(wav, 1.0, 2.0), 110.0, 2.0);
  EXPECT_LT(rms(std::vector<float>(wav.left.end() - 4410, wav.left.end())), rms(wav.left) * 0.1)
      << "the tail after the release should be fading";
}

TEST_F(RenderTool, IntegerFilesEndInTheSameDigitalSilenceAsTheFloatFile) {
  // A key held for half a second: the sound has faded to exact zeros before the 2 s tail ends,
  // and dither must not fill that silence with noise.
  const std::string midi = heldKeyFile(45, 0.0, 0.5);
  // Gives the index after the last frame that is not exactly zero in both channels, or the full
  // length when the file does not end in silence.
  const auto silentFrom = [](const Wav& wav) {
    size_t frame = wav.frames();
    while (frame > 0 && wav.left[frame - 1] == 0.0f && wav.right[frame - 1] == 0.0f) --frame;
    return frame;
  };
  size_t floatSilence = 0;
  // The float render has to come first, because it sets the point against which the two integer
  // files are measured.
  for (const char* bits : {"32f", "16", "24"}) {
    SCOPED_TRACE(bits);
    const std::string out = path(std::string("bits-") + bits + ".wav");
    ASSERT_EQ(runRenderer({"--module", VORNBASS_MODULE_PATH, "--midi", midi, "--bits", bits, "--out", out}).exitCode, 0);
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    const size_t silence = silentFrom(wav);
    if (floatSilence == 0) {
      floatSilence = silence;
      // Without a real stretch of zeros in the float file, the comparison for the integer files
      // would prove nothing. 4800 frames are 0.1 s at the default rate of 48 kHz.
      ASSERT_LT(floatSilence, wav.frames() - 4800u) << "the float render should end in 0.1 s of zeros";
      continue;
    }
    // Dither may go on for a bounded time after the last sound, so the silence may start that much
    // later. It may also start earlier, since values too small for the integer format can round to
    // zero.
    EXPECT_LE(silence, floatSilence + DitheredQuantizer::kSilentRunBeforeStop / 2);
  }
}

TEST_F(RenderTool, PresetsAndParametersReachTheProcessor) {
  // A preset file with all three sources at -60 dB, that is silent.
  Preset silent;
  silent.name = "Silent";
  silent.values = defaultNormalizedValues();
  // The values are normalized, so 0.0 is the bottom of each level's range.
  silent.values[kOscALevel] = silent.values[kOscBLevel] = silent.values[kSubLevel] = 0.0;
  std::string error;
  const std::string silentPreset = path("Silent.vornbass");
  ASSERT_TRUE(savePresetFile(silentPreset, silent, error)) << error;

  const std::vector<std::string> common = {"--module", VORNBASS_MODULE_PATH, "--seconds", "1.5"};
  const std::string defaultOut = path("default.wav");
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--out", defaultOut});
  ASSERT_EQ(runRenderer(args).exitCode, 0);
  Wav reference;
  ASSERT_TRUE(readWav(defaultOut, reference));
  // The default patch must be audible, or a later case could differ from it simply because the
  // reference was silent.
  ASSERT_GT(peak(reference), 0.01);

  // Each case states whether its options should silence the render. The bypass and the silent
  // preset show their effect by silence, the factory preset by differing from the default patch.
  // The last case also fixes the order: if the preset were applied after the parameter, the sub
  // level would be lost again and the render silent.
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool silent;
  } cases[] = {
      {"factory preset", {"--preset", "7"}, false},
      {"preset file", {"--preset", silentPreset}, true},
      {"parameter by title", {"--param", "bypass=On"}, true},
      {"parameter by ID", {"--param", "82=1"}, true},
      {"parameters after the preset", {"--preset", silentPreset, "--param", "Sub level=0 dB"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = path("case.wav");
    std::vector<std::string> caseArgs = common;
    caseArgs.insert(caseArgs.end(), c.args.begin(), c.args.end());
    caseArgs.insert(caseArgs.end(), {"--out", out});
    const RunResult run = runRenderer(caseArgs);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // A new Wav for every case, as readWav appends to what it is given.
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    if (c.silent) {
      EXPECT_LT(peak(wav), 1e-9);  // below -180 dB
    } else {
      EXPECT_GT(peak(wav), 0.01);
      EXPECT_NE(wav.left, reference.left) << "sounds like the default patch";
    }
  }
}

TEST_F(RenderTool, APresetIsTakenInEveryFormTheRendererAndHostsShowIt) {
  const std::vector<std::string> common = {"--module", VORNBASS_MODULE_PATH, "--seconds", "1"};
  // Returns false when the run or the reading fails, which the callers assert on. The exit code is
  // checked with EXPECT because the ASSERT macros cannot be used in a lambda that returns a value.
  const auto render = [&](const std::string& preset, Wav& wav) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--preset", preset, "--out", path("preset.wav")});
    const RunResult run = runRenderer(args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.exitCode == 0 && readWav(path("preset.wav"), wav);
  };
  Wav reference;
  ASSERT_TRUE(render("33", reference));

  // What the renderer suggests for a name it does not know.
  const RunResult miss = runRenderer({"--module", VORNBASS_MODULE_PATH, "--preset", "Industrial Wobbel"});
  // The suggestion stands on a line of its own, indented by two spaces, so 3 steps over the line
  // break and the indent.
  const size_t suggestion = miss.output.find("\n  ") + 3;
  // When nothing is found, npos + 3 wraps round to 2, on both sides of this comparison alike. A
  // real match gives at least 3, so the two cannot be confused.
  ASSERT_NE(suggestion, std::string::npos + 3) << miss.output;
  const std::string suggested = miss.output.substr(suggestion, miss.output.find('\n', suggestion) - suggestion);
  EXPECT_EQ(suggested, "33 / HARD / INDUSTRIAL / Industrial Wobble");

  const std::string installed =
      std::string(VORNBASS_VSTPRESET_DIR) + "/33 - HARD - INDUSTRIAL - Industrial Wobble.vstpreset";
  for (const std::string& form : {suggested, std::string("industrial wobble"),
                                  std::string("33 - HARD - INDUSTRIAL - Industrial Wobble"), installed}) {
    SCOPED_TRACE(form);
    Wav wav;
    ASSERT_TRUE(render(form, wav));
    // Exact equality is meant: all these forms name one preset, and the renders share every other
    // setting.
    EXPECT_TRUE(wav.left == reference.left && wav.right == reference.right);
  }

  // A .vstpreset that is not one, or is another plug-in's: the class ID is written in the header
  // as 32 hexadecimal digits after the magic and the version.
  std::string foreign = bytes(installed);
  // Byte 8 is the first digit of the class ID, behind 4 bytes of magic and 4 of version. Swapping
  // it for another valid digit leaves a well-formed file that belongs to a different plug-in, so
  // the refusal must come from the ID itself.
  foreign[8] = foreign[8] == '0' ? '1' : '0';
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } refused[] = {{"garbage.vstpreset", std::string(200, 'x'), "this is not a VST 3 preset file"},
                 {"foreign.vstpreset", foreign, "this VST 3 preset is for another plug-in"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(rendertest::writeBytes(path(c.name), rendertest::Bytes(c.bytes.begin(), c.bytes.end())));
    const RunResult run =
        runRenderer({"--module", VORNBASS_MODULE_PATH, "--preset", path(c.name), "--out", path("x.wav")});
    EXPECT_EQ(run.exitCode, 1);
    // The message must start with the path, so that the user learns which file was refused.
    EXPECT_NE(run.output.find(path(c.name) + ": " + c.message), std::string::npos) << run.output;
  }
}

TEST_F(RenderTool, TheSameInputsGiveTheSameSamplesAtEveryBlockSize) {
  // A wobbling, pumping factory preset, so that free-running phases show in the output.
  const std::vector<std::string> common = {"--module", VORNBASS_MODULE_PATH, "--preset", "33", "--seconds", "1.5"};
  Wav reference;
  // The first size gives the reference for the others, and the empty reference marks that first
  // round. A block of 1 puts a block boundary at every sample.
  for (const char* block : {"256", "1", "32", "64"}) {
    SCOPED_TRACE(std::string("block ") + block);
    const std::string out = path(std::string("block-") + block + ".wav");
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--block", block, "--out", out});
    const RunResult run = runRenderer(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    if (reference.frames() == 0) {
      reference = wav;
      ASSERT_GT(peak(reference), 0.01);
      continue;
    }
    ASSERT_EQ(wav.frames(), reference.frames());
    // The host sends its song position with every block, so the engine's own position differs
    // from block size to block size in its last bits; written as 32-bit floats, a sample next to a
    // rounding boundary may then land one float step away. Anything more is a real difference.
    const auto apart = [](float a, float b) {
      // Both conditions must hold for a difference to count. Just above 0.5 a float step is about
      // 6e-8: one step passes, two do not. Near zero the steps are so small that a harmless
      // difference can span many, so anything up to 1e-9 is let through there.
      return std::fabs(static_cast<double>(a) - b) > 1e-9 && a != std::nextafter(b, a);
    };
    size_t differing = 0;
    // A frame counts once, even when both of its channels differ.
    for (size_t i = 0; i < wav.frames(); ++i)
      differing += apart(wav.left[i], reference.left[i]) || apart(wav.right[i], reference.right[i]);
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(RenderTool, AKickOnTheSidechainPumpsTheBassInExternalMode) {
  const std::vector<double> kicks = {0.5, 1.0, 1.5, 2.0};
  const std::string kick = path("kick.flac");
  // The kick is mono, 16-bit and FLAC, so the test also covers a sidechain that has neither the
  // channel count nor the format of the render.
  ASSERT_TRUE(writeWav(kick, 48000, 1, kickTrack(48000, 2.1, kicks), SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
  const std::vector<std::string> common = {"--module", VORNBASS_MODULE_PATH, "--midi", heldKeyFile(45, 0.0, 2.5),
                                           "--param", "Pump mode = external sc", "--param", "Pump depth=100 %"};
  const struct {
    const char* name;
    bool withKick;
  } cases[] = {{"with the kick", true}, {"without it", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = path("pumped.wav");
    std::vector<std::string> args = common;
    if (c.withKick) args.insert(args.end(), {"--sidechain", kick});
    args.insert(args.end(), {"--out", out});
    const RunResult run = runRenderer(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The render lasts 4.5 s, the 2.5 s of the held key and the tail, so the 2.1 s sidechain runs
    // out before it. The note about that must appear with the sidechain and must be absent without
    // it.
    EXPECT_EQ(run.output.find("the sidechain file ends at 2.10 s") != std::string::npos, c.withKick) << run.output;
    Wav wav;
    ASSERT_TRUE(readWav(out, wav));
    for (const double time : kicks) {
      SCOPED_TRACE(time);
      // Two windows of 50 ms, each long enough for five periods of the 110 Hz note. The first ends
      // 10 ms before the kick and the second starts 20 ms after it, which leaves the pump time to
      // act. The key is held through all of them, so the note itself does not change the level.
      const double before = rmsBetween(wav, time - 0.06, time - 0.01);
      const double after = rmsBetween(wav, time + 0.02, time + 0.07);
      ASSERT_GT(before, 0.01);
      // The limits lie apart on purpose: with the kick the level must fall by more than 4.4 dB,
      // and without it by less than 1.4 dB.
      if (c.withKick) {
        EXPECT_LT(after, 0.6 * before) << "the bass ducks under each kick";
      } else {
        EXPECT_GT(after, 0.85 * before) << "no kick, no ducking";
      }
    }
  }
}

TEST_F(RenderTool, TheReadmesSidechainExampleRunsAsPrintedAndThePumpRecoversBetweenKicks) {
  // The command as the README prints it, run from the repository's root; only the output goes
  // elsewhere.
  std::ifstream readmeIn(std::string(VORNBASS_SOURCE_DIR) + "/README.md");
  // Reads the whole file at once. A README that cannot be opened gives an empty string, and the
  // search below then fails the test.
  const std::string readme((std::istreambuf_iterator<char>(readmeIn)), std::istreambuf_iterator<char>());
  const size_t start = readme.find("build/tools/vornbass-render --midi ");
  ASSERT_NE(start, std::string::npos);
  // The command runs from its first words to the fence that closes the code block, so options
  // added to the README are tested with it.
  std::string command = readme.substr(start, readme.find("\n```", start) - start);
  ASSERT_NE(command.find(" --out bass.wav"), std::string::npos) << command;
  const std::string tuned = path("bass.wav");
  // 15 is the length of " --out bass.wav". The assertion before it guarantees that the text is
  // there, since replace throws when given npos as a position.
  command.replace(command.find(" --out bass.wav"), 15, " --out " + quoted(tuned));
  command.replace(0, std::string("build/tools/vornbass-render").size(), quoted(VORNBASS_RENDER_PATH));
  // The example's relative paths are resolved against the repository's root, hence the cd. Only
  // the program's path and the output are replaced, and everything else is run as printed.
  const RunResult run = runCommand("cd " + quoted(VORNBASS_SOURCE_DIR) + " && env -u VORNBASS_MODULE " + command);
  ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.output;

  // The same render without the pump, and with the sidechain's default threshold and release.
  const std::vector<std::string> common = {"--module", VORNBASS_MODULE_PATH, "--midi",
                                           std::string(VORNBASS_SOURCE_DIR) + "/examples/bassline.mid",
                                           "--preset", "Industrial Wobble", "--bits", "24",
                                           "--sidechain", std::string(VORNBASS_SOURCE_DIR) + "/examples/kick.flac"};
  const std::string unpumped = path("unpumped.wav");
  const std::string defaults = path("defaults.wav");
  using Variant = std::pair<std::string, std::string>;  // pump mode, output
  // Both variants repeat the README's preset, notes and kick, so that the unpumped render differs
  // from the pumped ones in its pump settings alone.
  for (const auto& [pumpMode, out] : {Variant{"OFF", unpumped}, Variant{"EXTERNAL SC", defaults}}) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--param", "Pump mode = " + pumpMode, "--out", out});
    ASSERT_EQ(runRenderer(args).exitCode, 0);
  }
  Wav reference;
  Wav pumped;
  Wav held;
  ASSERT_TRUE(readWav(unpumped, reference) && readWav(tuned, pumped) && readWav(defaults, held));

  // The pump's gain in dB at a time after each beat: the RMS of the pumped render against the
  // unpumped one over 10 ms there, averaged over beats 2 to 8.
  const double beat = 60.0 / 124.0;
  // Dividing by the unpumped render at the same moment takes out the bass line's own changes in
  // level and leaves the pump. The beats are 0.484 s apart, and k = 1 to 7 leaves out the first
  // one.
  const auto gainDb = [&](const Wav& wav, double after) {
    double sum = 0.0;
    for (int k = 1; k < 8; ++k)
      sum += 20.0 * std::log10(rmsBetween(wav, k * beat + after - 0.005, k * beat + after + 0.005) /
                               rmsBetween(reference, k * beat + after - 0.005, k * beat + after + 0.005));
    return sum / 7.0;
  };
  // The printed curve is not checked. It shows how the gain moves between the points that are,
  // which helps when the settings or the limits need changing.
  std::printf("pump gain after the beat (README's settings / defaults):");
  for (const double after : {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45})
    std::printf(" %.0f ms %.1f / %.1f dB,", 1000.0 * after, gainDb(pumped, after), gainDb(held, after));
  std::printf("\n");
  // Industrial Wobble's pump depth is 50 %: -6 dB at the most.
  EXPECT_NEAR(gainDb(pumped, 0.1), -6.0, 0.5) << "ducked under the kick";
  // A depth of 50 % halves the level, which is -6.02 dB. The README's settings must be on the way
  // back at 0.2 s and within 0.5 dB of full level at 0.45 s, about 34 ms before the next beat.
  EXPECT_GT(gainDb(pumped, 0.2), -3.5);
  EXPECT_GT(gainDb(pumped, 0.45), -0.5) << "recovered before the next kick";
  // This keeps the comparison honest: with the defaults the gain is still near its lowest at the
  // same moment, so the recovery above comes from the README's settings.
  EXPECT_LT(gainDb(held, 0.45), -5.5) << "the defaults hold the duck for the whole beat";
}

TEST_F(RenderTool, ListsTheFactoryPresetsAndTheParameters) {
  const RunResult presets = runRenderer({"--list-presets"});
  ASSERT_EQ(presets.exitCode, 0) << presets.output;
  const std::vector<Preset>& factory = factoryPresets();
  for (size_t i = 0; i < factory.size(); ++i) {
    // "33   HARD / INDUSTRIAL  Industrial Wobble" for "33 / HARD / INDUSTRIAL / Industrial Wobble".
    const std::string name = factory[i].name;
    // For "33 / HARD / INDUSTRIAL / Industrial Wobble" the style starts at 5 and the title at 25.
    // The part between them, without the last separator, is 17 characters long: "HARD /
    // INDUSTRIAL".
    const size_t title = name.rfind(" / ") + 3;
    const size_t style = name.find(" / ") + 3;
    const std::string expected = std::to_string(i + 1);
    // The line break before the number and the space after it keep 3 from matching 33 or 13. This
    // needs some line above the first preset.
    const size_t line = presets.output.find("\n" + expected + " ");
    ASSERT_NE(line, std::string::npos) << expected;
    const std::string text = presets.output.substr(line + 1, presets.output.find('\n', line + 1) - line - 1);
    EXPECT_NE(text.find(name.substr(style, title - 3 - style)), std::string::npos) << text;
    // Compares the end of the line with the title, so nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - (name.size() - title)), name.substr(title)) << text;
  }

  // The parameters: every column of every row starts where its heading does, and the read-only
  // ones come after the others, under their own heading.
  const RunResult params = runRenderer({"--module", VORNBASS_MODULE_PATH, "--list-params"});
  ASSERT_EQ(params.exitCode, 0) << params.output;
  const std::vector<std::string> columns = {"NAME", "EDITOR LABEL", "UNIT", "DEFAULT", "RANGE OR LABELS"};
  std::vector<size_t> starts;
  std::set<int> settable;
  std::set<int> readOnly;
  bool inReadOnly = false;
  std::istringstream lines(params.output);
  for (std::string line; std::getline(lines, line);) {
    // A heading row sets the columns for the rows under it. The second table's heading must match
    // the first one's, and its positions then take over.
    if (line.rfind("ID ", 0) == 0) {
      std::vector<size_t> found;
      for (const std::string& column : columns) found.push_back(line.find(column));
      if (!starts.empty()) {
        EXPECT_EQ(found, starts) << "both tables have the same columns";
      }
      starts = found;
      continue;
    }
    // From this heading on, IDs go into the read-only set, so a read-only parameter listed too
    // early would upset both counts.
    if (line.rfind("Read-only", 0) == 0) inReadOnly = true;
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    SCOPED_TRACE(line);
    ASSERT_FALSE(starts.empty());
    // A column starts where a blank is followed by something else. A heading that was not found
    // has npos as its start, which the assertion in the loop catches before the line is indexed.
    for (const size_t start : starts) {
      ASSERT_LT(start, line.size());
      EXPECT_TRUE(line[start - 1] == ' ' && line[start] != ' ');
    }
    (inReadOnly ? readOnly : settable).insert(std::stoi(line));
  }
  // The sets drop duplicates, so these count distinct IDs. With 83 as the lowest read-only ID, the
  // two groups make 96 in all, and FailsClearlyWithoutWritingAFile uses 96 as an ID that is not
  // known. Adding a parameter means changing all of these.
  EXPECT_EQ(settable.size(), 83u);
  EXPECT_EQ(readOnly.size(), 13u);
  EXPECT_EQ(*readOnly.begin(), 83);
  // Spot checks of single cells. The texts that end in a line break also show that the range or
  // the labels are the last thing in their row.
  for (const char* line : {"19  Filter cutoff ", " CUTOFF ", " Hz ", " 650.00 Hz ", "30.00 Hz to 18000.00 Hz\n",
                           "33  Pump mode ", " PUMP SOURCE ", " 4/4 SYNC ", "OFF, 4/4 SYNC, EXTERNAL SC\n",
                           " 1.60 ", "0.30 to 4.00\n"})
    EXPECT_NE(params.output.find(line), std::string::npos) << line << "\n" << params.output;
  EXPECT_NE(runRenderer({"--version"}).output.find(std::string("vornbass-render ") + VORNBASS_VERSION), std::string::npos);
}

TEST_F(RenderTool, APresetByNameWithBitsAndLoudnessSavedAsAPresetFile) {
  const std::string out = path("named.wav");
  const std::string saved = path("My Wobble.vornbass");
  // The name has leading blanks and the wrong case on purpose, and the parameter is given as text
  // with its unit.
  const RunResult run = runRenderer({"--module", VORNBASS_MODULE_PATH, "--preset", "  industrial WOBBLE", "--param",
                                     "Filter cutoff = 800 Hz", "--seconds", "1.5", "--bits", "16", "--out", out,
                                     "--save-preset", saved});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("stereo 16-bit, dithered"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("loudness: integrated -"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" LUFS, true peak -"), std::string::npos) << run.output;

  SF_INFO info{};
  SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  // libsndfile fills in info when it opens the file, so the format can be checked after closing.
  sf_close(file);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  Preset preset;
  std::string error;
  ASSERT_TRUE(readPresetFile(saved, preset, error)) << error;
  // The saved preset takes its name from the file name without the extension, not from the factory
  // preset it started from.
  EXPECT_EQ(preset.name, "My Wobble");
  // The list starts at 0, so index 32 is the preset shown as number 33. Only the cutoff given on
  // the command line may differ from it.
  Preset expected = factoryPresets()[32];
  expected.values[kFilterCutoff] = toNormalized(kFilterCutoff, 800.0);
  for (int id = 0; id < kNumSoundParams; ++id)
    EXPECT_NEAR(preset.values[static_cast<size_t>(id)], expected.values[static_cast<size_t>(id)], 1e-6) << "ID " << id;
}

TEST_F(RenderTool, TheProgressLineGoesOnlyToATerminal) {
  const std::vector<std::string> args = {"--module", VORNBASS_MODULE_PATH, "--seconds", "6", "--out", path("long.wav")};
  const RunResult piped = runRenderer(args);
  ASSERT_EQ(piped.exitCode, 0) << piped.output;
  EXPECT_EQ(piped.output.find("rendering"), std::string::npos) << piped.output;

  // util-linux's script(1) gives the renderer a terminal.
  const RunResult terminal = runCommand("script -qec " + quoted(rendererCommand(args)) + " /dev/null");
  ASSERT_EQ(terminal.exitCode, 0) << terminal.output;
  // The carriage return lets each update overwrite the last one. The text searched for is the
  // final state, so the line must have reached the full length.
  EXPECT_NE(terminal.output.find("\rrendering 6.0 / 6.0 s"), std::string::npos) << terminal.output;
}

TEST_F(RenderTool, FindsTheModuleWithoutBeingToldWhere) {
  // With nothing named and an empty home, the build tree's bundle next to the tools folder.
  const std::string home = path("home");
  fs::create_directories(home);
  // Both sides are resolved to a canonical path before they are compared, since the renderer may
  // report the same file through a link or with ".." in its path.
  const std::string binary = fs::weakly_canonical(VORNBASS_MODULE_PATH).string();
  const struct {
    const char* name;
    // HOME points to the empty folder in both cases, so that a plug-in installed for the current
    // user cannot be picked up instead.
    std::string environment;
  } cases[] = {
      {"build tree", "-u VORNBASS_MODULE HOME=" + quoted(home)},
      {"VORNBASS_MODULE bundle", "VORNBASS_MODULE=" + quoted(VORNBASS_BUNDLE_PATH) + " HOME=" + quoted(home)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = runRenderer({"--seconds", "0.2", "--out", path("found.wav")}, c.environment);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t at = run.output.find("module: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // Takes the rest of the line after "module: ", which is 8 characters long.
    const std::string reported = run.output.substr(at + 8, run.output.find('\n', at) - at - 8);
    EXPECT_EQ(fs::weakly_canonical(reported).string(), binary);
  }
}

TEST_F(RenderTool, FailsClearlyWithoutWritingAFile) {
  const std::string garbage = path("garbage.mid");
  ASSERT_TRUE(rendertest::writeBytes(garbage, rendertest::Bytes(100, 'x')));
  const std::string badPreset = path("bad.vornbass");
  ASSERT_TRUE(rendertest::writeBytes(badPreset, rendertest::Bytes(10, 'x')));
  const std::string module = VORNBASS_MODULE_PATH;
  // A sidechain that is fine except for its rate: 44100 Hz against the render's default of 48000
  // Hz.
  const std::string kick44 = path("kick44.wav");
  ASSERT_TRUE(writeWav(kick44, 44100, 1, kickTrack(44100, 1.0, {0.5})));
  const std::string kick3 = path("kick3.wav");
  ASSERT_TRUE(writeWav(kick3, 48000, 3, std::vector<float>(3 * 4800, 0.0f)));

  // Exit code 2 is for a command line that is wrong in itself, such as an unknown option or a
  // preset name without its extension. Code 1 is for a well-formed one whose files, names or
  // values are refused.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"missing module", {"--module", path("nowhere.vst3")}, 1, "no plug-in module at " + path("nowhere.vst3")},
      {"not a module", {"--module", garbage}, 1, "cannot load " + garbage},
      {"unknown title", {"--module", module, "--param", "Flux capacitor=1"}, 1, "unknown parameter 'Flux capacitor'"},
      {"unknown ID", {"--module", module, "--param", "96=0.5"}, 1, "unknown parameter ID 96"},
      {"read-only", {"--module", module, "--param", "Output meter=50"}, 1, "read-only"},
      {"bad text", {"--module", module, "--param", "Filter cutoff=loud"}, 1, "bad value 'loud' for 'Filter cutoff'"},
      {"bad number", {"--module", module, "--param", "19=1.5"}, 1, "bad value '1.5' for parameter 19"},
      {"bad option", {"--module", module, "--loud"}, 2, "unknown option '--loud'"},
      {"invalid MIDI", {"--module", module, "--midi", garbage}, 1, "not a Standard MIDI File"},
      {"missing MIDI", {"--module", module, "--midi", path("none.mid")}, 1, "No such file"},
      {"bad preset file", {"--module", module, "--preset", badPreset}, 1, badPreset + ": "},
      {"refused rate", {"--module", module, "--rate", "7999"}, 1, "refused a sample rate of 7999 Hz"},
      {"unknown preset name", {"--module", module, "--preset", "Industrial Wobbel"}, 1,
       "no factory preset is called 'Industrial Wobbel'; the closest are:\n  33 / HARD / INDUSTRIAL / Industrial Wobble"},
      {"missing sidechain", {"--module", module, "--sidechain", path("none.wav")}, 1,
       "sidechain file " + path("none.wav") + " does not exist"},
      {"sidechain not audio", {"--module", module, "--sidechain", garbage}, 1, "cannot read sidechain file " + garbage},
      {"sidechain at another rate", {"--module", module, "--sidechain", kick44}, 1,
       "is at 44100 Hz but the render is at 48000 Hz"},
      {"sidechain of three channels", {"--module", module, "--sidechain", kick3}, 1, "has 3 channels"},
      {"preset to a missing folder", {"--module", module, "--save-preset", path("none/x.vornbass")}, 1,
       "the folder " + path("none") + " does not exist"},
      {"preset without its extension", {"--module", module, "--save-preset", path("x.txt")}, 2, "must end in .vornbass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = path("never.wav");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out});
    const RunResult run = runRenderer(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    // The error must be the first thing printed, with the program's name in front, so no progress
    // or module line may come before it.
    EXPECT_EQ(run.output.rfind("vornbass-render: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // All cases share this output name, so a file left by one case would also fail those after it.
    EXPECT_FALSE(fs::exists(out));
  }
  // An output folder that is not there is refused before the module is even loaded.
  const RunResult run = runRenderer({"--module", path("nowhere.vst3"), "--out", path("none/x.wav")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("cannot write " + path("none/x.wav") + ": the folder " + path("none") + " does not exist"),
            std::string::npos)
      << run.output;
}

TEST_F(RenderTool, AFailedWriteLeavesTheEarlierFileAndNoTemporaryFile) {
  // A file size limit far below the render's 768 kB makes a write fail part way, as a full disk
  // does.
  const std::string out = path("take.wav");
  // Two seconds of stereo floats at 48 kHz are 2 x 48000 x 2 x 4 = 768000 bytes.
  const std::vector<std::string> args = {"--module", VORNBASS_MODULE_PATH, "--seconds", "2", "--out", out};
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
    if (earlier) {
      ASSERT_TRUE(rendertest::writeBytes(out, rendertest::Bytes(19344, 'w')));
    }
    const RunResult run = runRenderer(args, "-u VORNBASS_MODULE", "ulimit -f 64;");
    // Writing past the limit also raises SIGXFSZ, whose default action ends the process. A normal
    // exit with code 1 and a message therefore shows that the renderer outlives the signal and
    // handles the failed write.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("vornbass-render: writing the WAV file failed"), std::string::npos) << run.output;
    if (earlier) {
      EXPECT_TRUE(bytes(out) == std::string(19344, 'w')) << "the earlier file changed";
      EXPECT_EQ(names(), std::set<std::string>{"take.wav"});
    } else {
      EXPECT_TRUE(names().empty());
    }
    // Clears the folder for the second round, which expects it to end up empty. Removing a file
    // that is not there is no error.
    fs::remove(out);
  }
}

TEST_F(RenderTool, AnInterruptedRenderLeavesTheEarlierFileAndNoTemporaryFile) {
  const std::string out = path("take.wav");
  const std::string earlier(19344, 'w');
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    ASSERT_TRUE(rendertest::writeBytes(out, rendertest::Bytes(earlier.begin(), earlier.end())));
    // Ten minutes of sound keep the renderer busy long enough for the signal to arrive in the
    // middle of its work.
    const pid_t child = startRenderer({"--module", VORNBASS_MODULE_PATH, "--seconds", "600", "--out", out});
    ASSERT_GT(child, 0);

    // Interrupted once it has started writing: a second file in the folder, or the earlier file
    // touched.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline keeps a renderer that never starts writing from hanging the test. The loop then
    // ends and the checks below decide.
    while (names().size() == 1 && fs::file_size(out) == earlier.size() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The renderer must be seen to die of the signal itself and not exit with a code of its own,
    // so that a calling shell or script can tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ends as the signal ends a program";
    EXPECT_TRUE(bytes(out) == earlier) << "the earlier file changed";
    EXPECT_EQ(names(), std::set<std::string>{"take.wav"});
  }
}

TEST_F(RenderTool, ARenderKilledOutrightLeavesATemporaryFileThatTheNextRenderIntoTheFolderRemoves) {
  const std::string out = path("take.wav");
  // This time the folder starts empty, so the first name to appear in it is the renderer's
  // temporary file.
  const pid_t child = startRenderer({"--module", VORNBASS_MODULE_PATH, "--seconds", "600", "--out", out});
  ASSERT_GT(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (names().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(child, SIGKILL);
  int status = 0;
  // SIGKILL cannot be caught, so the renderer has no chance to clean up. Waiting here also reaps
  // it, so the process named in the leftover file is gone before the next render starts.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::set<std::string> left = names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->rfind(".vornbass-render-" + std::to_string(child) + "-", 0), 0u) << *left.begin();

  // The second render writes to another name, which shows that the clean-up covers the folder and
  // not just leftovers of the same output.
  const RunResult run = runRenderer({"--module", VORNBASS_MODULE_PATH, "--seconds", "0.5", "--out", path("next.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(names(), std::set<std::string>{"next.wav"});
}

TEST_F(RenderTool, ASidechainHeaderThatClaimsMoreThanTheFileHoldsCostsNoMemory) {
  // One second of kicks as FLAC (about 10 kB) whose header states 1.3e9 frames, 7.5 hours, or no
  // length at all, as a stream may.
  const std::string honest = path("honest.flac");
  ASSERT_TRUE(writeWav(honest, 48000, 1, kickTrack(48000, 1.0, {0.0, 0.5}), SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
  std::string claim = bytes(honest);
  const std::string lying = path("lying.flac");
  setFlacLength(claim, 1300000000);
  ASSERT_TRUE(rendertest::writeBytes(lying, rendertest::Bytes(claim.begin(), claim.end())));
  const std::string unstated = path("unstated.flac");
  // The same copy is patched again. Only the length field is overwritten, so both files differ
  // from the honest one in nothing else.
  setFlacLength(claim, 0);
  ASSERT_TRUE(rendertest::writeBytes(unstated, rendertest::Bytes(claim.begin(), claim.end())));

  // Reading what the header states would take 5 GB; the renderer's whole run fits in 1 GiB. The
  // sanitizers' shadow memory needs more address space than any limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const rlim_t limit = 0;
#else
  const rlim_t limit = rlim_t{1} << 30;
#endif
  // What matters is whether the render reaches the end of the sound. At 3 s it runs into the gap
  // between 1 s of data and a stated 1300000000 / 48000 = 27083.33 s and must fail. At 0.8 s it
  // never gets there. With no stated length, an end at 1 s contradicts nothing and earns a note.
  const struct {
    const char* name;
    std::string sidechain;
    const char* seconds;
    int exitCode;
    std::string message;
  } cases[] = {
      {"a render longer than the file", lying, "3", 1,
       "vornbass-render: reading sidechain file " + lying +
           " failed: it ends after 1.00 s but its header says 27083.33 s; the file is cut short or damaged"},
      {"a render the file covers", lying, "0.8", 0, "wrote "},
      {"a length not stated", unstated, "3", 0, "note: the sidechain file ends at 1.00 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = path("out.wav");
    const LimitedRun run = runRendererLimited(
        {"--module", VORNBASS_MODULE_PATH, "--seconds", c.seconds, "--sidechain", c.sidechain, "--out", out}, limit);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // "No Error" is libsndfile's text for a file with no error set. It would tell the user nothing
    // if it were passed on as the reason for a failure.
    EXPECT_EQ(run.output.find("No Error"), std::string::npos) << run.output;
    // The peak is checked as well as the address space, so the test still has a bound when the
    // limit is off. 200 * 1024 kB is 200 MiB.
    EXPECT_LT(run.peakKilobytes, 200 * 1024) << "peak memory in kB";
    EXPECT_EQ(fs::exists(out), c.exitCode == 0);
    fs::remove(out);
  }
  EXPECT_EQ(names(), (std::set<std::string>{"honest.flac", "lying.flac", "unstated.flac"}));
}

TEST_F(RenderTool, AnOutputThatIsOneOfTheInputsIsRefusedAndTheInputKept) {
  // The inputs are reached by their own names, by symbolic links and by a hard link. Comparing
  // path texts would miss the links, and resolving symbolic links would still miss the hard one,
  // which is a second name for the same file.
  const std::string midi = heldKeyFile(45, 0.0, 0.25);
  const std::string kick = path("kick.wav");
  ASSERT_TRUE(writeWav(kick, 48000, 1, kickTrack(48000, 0.5, {0.0})));
  const std::string preset = path("start.vornbass");
  bass::Preset sound;
  sound.values = bass::defaultNormalizedValues();
  sound.name = "start";
  std::string error;
  ASSERT_TRUE(bass::savePresetFile(preset, sound, error)) << error;
  // A copy of the module, so that a failing case cannot overwrite the build's own.
  const std::string module = path("module.so");
  fs::copy_file(VORNBASS_MODULE_PATH, module);
  fs::create_symlink(midi, path("link.wav"));
  fs::create_symlink(module, path("module-link.wav"));
  fs::create_hard_link(preset, path("hard.wav"));
  fs::create_symlink(kick, path("kick-link.vornbass"));

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // the file the output would have replaced
    std::string message;
  } cases[] = {
      {"the sidechain by its own name", {"--sidechain", kick, "--out", kick}, kick, "it is the sidechain file " + kick},
      {"the MIDI file through a link", {"--midi", midi, "--out", path("link.wav")}, midi, "it is the MIDI file " + midi},
      {"the preset as a hard link", {"--preset", preset, "--out", path("hard.wav")}, preset,
       "it is the preset file " + preset},
      {"the module through a link", {"--out", path("module-link.wav")}, module, "it is the plug-in module " + module},
      {"a saved preset onto the sidechain", {"--sidechain", kick, "--save-preset", path("kick-link.vornbass"),
                                             "--out", path("x.wav")}, kick, "choose another --save-preset"},
  };
  // Taken once all inputs and links exist. Every refused run must leave exactly these names, with
  // no output and no temporary file added.
  const std::set<std::string> before = names();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The contents are read before each run, because an input that was overwritten would keep its
    // name and pass the check on the folder.
    const std::string original = bytes(c.input);
    std::vector<std::string> args = {"--module", module, "--seconds", "0.5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = runRenderer(args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_TRUE(bytes(c.input) == original) << "the input changed";
    EXPECT_EQ(names(), before);
  }
  // The sound may still be saved over the preset it started from.
  const RunResult run = runRenderer(
      {"--module", module, "--seconds", "0.5", "--preset", preset, "--save-preset", preset, "--out", path("x.wav")});
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
}  // namespace bass::render
