// The renderer's output file: written under a temporary name in the target's folder and renamed
// onto the target only once complete, so a render that fails or is interrupted leaves an earlier
// file as it was and no temporary file behind.
#pragma once

#include <string>
#include <vector>

namespace bass::render {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Opens the file to write. A target that exists but is no regular file (a device such as
  // /dev/null) cannot be replaced by a rename and is written directly; a symbolic link is
  // followed, so the link stays and the file it names is replaced.
  bool create(const std::string& target, std::string& error);
  int descriptor() const { return fd_; }

  // Flushes the file to the disk, closes it and renames it onto the target.
  bool commit(std::string& error);
  // Closes and removes the temporary file; the target stays as it was. Safe to call twice.
  void discard();

 private:
  int fd_ = -1;
  std::string target_;
  std::string temporary_;  // empty when writing the target directly
};

// Checks that the folder `target` would be written in exists and may be written, so that a render
// is refused before it starts rather than after.
bool checkOutputFolder(const std::string& target, std::string& error);

// An input of the render, as the messages name it ("MIDI file") with its path (empty: none).
struct NamedFile {
  std::string what;
  std::string path;
};

// Whether `a` and `b` are one existing file: the same device and inode, links followed.
bool sameFile(const std::string& a, const std::string& b);

// Refuses an output (`option` names it in the message) that is one of `inputs`, which writing it
// would replace.
bool checkNotAnInput(const std::string& output, const std::string& option, const std::vector<NamedFile>& inputs,
                     std::string& error);

// Removes the temporary files that renders into `folder` left when they were killed outright
// (SIGKILL, a crash, a power cut): names of the form .vornbass-render-PID-N.tmp whose process no
// longer exists. Anything else, and the files of running processes, stay.
void removeStaleTemporaryFiles(const std::string& folder);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of the output being written before
// the process ends as the signal would end it, and makes a file size limit (SIGXFSZ) fail the
// write instead of killing the process. Call once, early in main.
void removeOutputOnInterrupt();

}  // namespace bass::render
