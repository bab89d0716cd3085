#pragma once
// What the fuzz targets share. Readers that take a file name get each input written to one
// fixed file in a scratch folder of the process ("/tmp/kivfuzz-<pid>"), so a run of
// millions of inputs leaves one folder behind at most; it is removed when the process
// ends normally, and scripts/fuzz.sh removes it after a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace kiv::fuzz {

class TScratch {
 public:
  TScratch() : FFolder("/tmp/kivfuzz-" + std::to_string(::getpid())) {
    std::filesystem::create_directories(FFolder);
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  const std::string& Folder() const { return FFolder; }

 private:
  std::string FFolder;
};

inline const TScratch& Scratch() {
  static TScratch scratch;
  return scratch;
}

// Path of the scratch file Name (not created).
inline std::string ScratchPath(const std::string& name) { return Scratch().Folder() + "/" + name; }

// Writes Data to the scratch file Name, replacing what the previous input left, and returns
// its path. A failed write aborts: a fuzz run on a stale file would prove nothing.
inline std::string WriteInput(const uint8_t* data, size_t size, const std::string& name) {
  const std::string path = ScratchPath(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  const bool ok = (size == 0 || std::fwrite(data, 1, size, file) == size);
  if (std::fclose(file) != 0 || !ok) std::abort();
  return path;
}

// Prints a refused input's message when KIV_FUZZ_VERBOSE is set, to see why an artifact
// took the path it did when it is run again by hand.
inline void Note(const char* where, const std::exception& error) {
  static const bool verbose = std::getenv("KIV_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "%s: %s\n", where, error.what());
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kiv::fuzz
