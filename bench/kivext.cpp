// The extension scan of the extension picker on a tree, timed:
//
//   kivext DIR               scans DIR, prints "<ms> ms, <n> extensions"
//   kivext DIR --stop MS     stops the scan from another thread MS ms after it started,
//                            prints how long the scan took to end after the stop
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ui/model/FileExtInfo.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--stop")) {
    std::fprintf(stderr, "usage: kivext DIR [--stop MS]\n");
    return 2;
  }
  kiv::TFileExtInfo info;
  info.FolderName = argv[1];
  if (argc == 2) {
    const auto start = std::chrono::steady_clock::now();
    info.GetInfo();
    std::printf("%.1f ms, %zu extensions\n", MillisecondsSince(start), info.FileExtList().size());
    return 0;
  }
  const int stopAfter = std::atoi(argv[3]);
  std::chrono::steady_clock::time_point stopped;
  bool finished = false;
  std::thread scan([&] { finished = info.GetInfo(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(stopAfter));
  stopped = std::chrono::steady_clock::now();
  info.Stop();
  scan.join();
  std::printf("%s; ended %.1f ms after the stop\n", finished ? "finished before the stop" : "stopped",
              MillisecondsSince(stopped));
  return 0;
}
