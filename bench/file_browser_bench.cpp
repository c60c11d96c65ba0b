// Listing a folder of 5000 programs, as the browser does on every tap and filter keystroke.
// Target: under 0.5 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "terminal/file_browser.h"
#include "config/settings_model.h"

namespace perfora {
namespace {

// Owns a temporary folder for its lifetime: the constructor fills it and the destructor deletes it
// with everything inside.
class ProgramFolder {
  public:
    ProgramFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "perfora-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        // Names run from O10000 to O14999. Every third file, starting with the first, is a .TXT:
        // 1667 of them against 3333 .NC files, so the extension filter has something to drop.
        for (int n = 0; n < 5000; ++n) {
            std::ofstream(path_ / ("O" + std::to_string(10000 + n) + (n % 3 ? ".NC" : ".TXT")))
                << "%\r\nG0X1\r\n%\r\n";
        }
        for (int n = 0; n < 50; ++n)
            std::filesystem::create_directory(path_ / ("JOB" + std::to_string(n)));
    }
    ~ProgramFolder() { std::filesystem::remove_all(path_); }
    std::string folder() const { return path_.string() + "/"; }

  private:
    std::filesystem::path path_;
};

void list_5000(benchmark::State& state, const char* filter, bool filter_files) {
    // Static, so the files are made once, on the first call, and shared by the three cases and by
    // the library's repeated calls. The setup stays outside the timed loop.
    static ProgramFolder folder;
    SettingsModel settings;
    settings.set_default_extension(".NC");
    settings.set_filter_files(filter_files);
    FileBrowser browser(settings);
    browser.set_window_shown();
    browser.set_filter_text(filter);
    for (auto _ : state) {
        browser.list_folder(folder.folder());
        benchmark::DoNotOptimize(browser.items().size());
    }
    // Reports how many items the last listing kept, which shows whether the filters took effect.
    state.counters["items"] = static_cast<double>(browser.items().size());
}

BENCHMARK_CAPTURE(list_5000, all, "", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list_5000, nc_only, "", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list_5000, filtered, "101", true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace perfora
