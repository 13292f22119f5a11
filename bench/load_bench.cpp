// How fast and how lean a panorama loads: for generated JPEG panoramas of
// three sizes and a progressive one, the 8000 x 1600 one also as PNG and
// as LZW TIFF, and two spheres (8192 x 4096 and 16384 x 8192) each beside a
// cylinder of as many pixels (12952 x 2590, 25904 x 5181), the whole load (name to every tile uploaded, as the viewer
// does it through its pipeline, one load per fresh process:
// orbisk_load_probe) against the format library's own command-line decoder
// on the same file (djpeg; netpbm's pngtopnm and tifftopnm, writing to
// /dev/null through sh) and against the whole-picture path (decode, then cut
// and upload), where the load's time goes, and the peak memory of a load
// against the decoded picture's bytes. The 16000 x 3200 panorama is also
// rewritten by jpegtran with a restart marker at every MCU row
// ("16000x3200-rst1", the same pixels), which the JPEG reader decodes on
// every core: for each JPEG the reader's decode alone (orbisk_load_probe
// --decode) against djpeg. Run it under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/orbisk_load_bench [--runs=N] [--fixtures=DIR]
// scripts/bench.sh does that and also measures the frame rate. --runs sets
// the timed runs per figure (7); --fixtures=DIR writes the panoramas to DIR
// and keeps them (for a profiler), instead of a temporary directory. Google
// Benchmark's own flags are accepted too; random interleaving of the
// repetitions is on unless the command line says otherwise, so a busy
// machine slows the load and the reference decoders alike.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/run_program.h"
#include "bench/synthetic_panorama.h"

namespace {

constexpr const char* kDjpeg = "/usr/bin/djpeg";
constexpr int kJpegQuality = 90;

struct Fixture {
    int width;
    int height;
    bool progressive;
    // "WxH", then "-prog" for a progressive file, "-rst1" for one with a
    // restart marker every MCU row, ".png" or ".tif" for those formats
    std::string label;
    std::string path;
    std::string reference;  // the library's decoder: "djpeg", "pngtopnm", "tifftopnm"

    double decodedMegabytes() const { return static_cast<double>(width) * height * 3 / (1024.0 * 1024.0); }
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The probe's figures ("key=value ..."), or none when it failed.
std::map<std::string, double> runProbe(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {ORBISK_LOAD_PROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string report;
    std::map<std::string, double> figures;
    if (runProgram(argv, &report) != 0) return figures;
    size_t at = 0;
    while (at < report.size()) {
        const size_t end = std::min(report.find_first_of(" \n", at), report.size());
        const std::string field = report.substr(at, end - at);
        const size_t equals = field.find('=');
        if (equals != std::string::npos) figures[field.substr(0, equals)] = std::atof(field.c_str() + equals + 1);
        at = end + 1;
    }
    return figures;
}

// The viewer's load, each in a fresh process as the viewer makes it (a
// process that has loaded before reuses freed memory and would be faster):
// its time as the probe measured it, and its peak memory.
void loadPanorama(benchmark::State& state, const Fixture* fixture, const char* mode) {
    for (auto _ : state) {
        const std::map<std::string, double> figures =
            runProbe(*mode ? std::vector<std::string>{mode, fixture->path} : std::vector<std::string>{fixture->path});
        const auto figure = [&figures](const char* key) {
            const auto found = figures.find(key);
            return found == figures.end() ? -1.0 : found->second;
        };
        const double before = figure("resident_before_kb"), peak = figure("peak_kb");
        if (figure("load_ms") < 0 || before < 0 || peak < before || figure("resident_after_kb") < 0) {
            state.SkipWithError("the load probe failed");
            break;
        }
        state.SetIterationTime(figure("load_ms") / 1e3);
        const double growth = (peak - before) / 1024.0;
        state.counters["peak_MB"] = growth;
        state.counters["decoded_MB"] = fixture->decodedMegabytes();
        state.counters["peak_per_decoded"] = growth / fixture->decodedMegabytes();
        state.counters["kept_MB"] = (figure("resident_after_kb") - before) / 1024.0;
        for (const char* key : {"worker_ms", "cut_ms", "gl_busy_ms", "gl_wait_ms"}) state.counters[key] = figure(key);
    }
}

void loadThroughPipeline(benchmark::State& state, const Fixture* fixture) { loadPanorama(state, fixture, ""); }
void loadWholePicture(benchmark::State& state, const Fixture* fixture) { loadPanorama(state, fixture, "--whole"); }
// Tiles without mipmap levels (filtering off): what the levels cost in memory.
void loadWithoutLevels(benchmark::State& state, const Fixture* fixture) {
    loadPanorama(state, fixture, "--no-levels");
}

// The load's phases, each run in a fresh process.
void loadInPhases(benchmark::State& state, const Fixture* fixture) {
    for (auto _ : state) {
        const std::map<std::string, double> figures = runProbe({"--phases", fixture->path});
        const auto total = figures.find("total_ms");
        if (total == figures.end()) {
            state.SkipWithError("the load probe failed");
            break;
        }
        state.SetIterationTime(total->second / 1e3);
        for (const char* key : {"decode_ms", "cut_copied_ms", "cut_scaled_ms", "scaled_tiles", "tiles", "upload_ms",
                                "release_ms"}) {
            const auto found = figures.find(key);
            state.counters[key] = found == figures.end() ? 0.0 : found->second;
        }
    }
}

// The reader alone, in a fresh process: JPEG files only, against djpeg.
void decodeAlone(benchmark::State& state, const Fixture* fixture) {
    for (auto _ : state) {
        const std::map<std::string, double> figures = runProbe({"--decode", fixture->path});
        const auto decode = figures.find("decode_ms");
        if (decode == figures.end()) {
            state.SkipWithError("the load probe failed");
            break;
        }
        state.SetIterationTime(decode->second / 1e3);
    }
}

// The format library's reference decoder on the same file, started as a
// program (its start-up, about a millisecond, and for netpbm's that of sh,
// are counted with it).
void decodeWithReference(benchmark::State& state, const Fixture* fixture) {
    const std::vector<std::string> argv =
        fixture->reference == "djpeg"
            ? std::vector<std::string>{kDjpeg, "-outfile", "/dev/null", fixture->path}
            : std::vector<std::string>{"/bin/sh", "-c", fixture->reference + " '" + fixture->path + "' >/dev/null"};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int status = runProgram(argv);
        const double seconds = secondsSince(start);
        if (status != 0) {
            state.SkipWithError("the reference decoder failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// The usual console output, followed by tables of the medians with the two
// ratios the benchmark is about and the load's phases.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal, so that a saved report stays plain text.
    explicit SummaryReporter(const std::vector<Fixture>& fixtures)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), fixtures_(fixtures) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            // A single run has no aggregates and stands for its own median.
            const bool median = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions == 1;
            if (!median || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const std::string kind = name.substr(0, name.find('/'));
            Medians& medians = medians_[name.substr(name.find('/') + 1)];
            medians.values[kind + ".ms"] = run.GetAdjustedRealTime();
            for (const auto& counter : run.counters) medians.values[kind + "." + counter.first] = counter.second.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        char line[256];
        out << "\nmedians; tile 256, border 1, GL_LINEAR; kept MB: resident growth left after the load (the textures);\n"
               "whole: the whole-picture path (decode, then cut and upload) in place of the pipeline\n";
        std::snprintf(line, sizeof line, "%-15s %8s %-10s %7s %9s %9s %10s %8s %11s %8s %13s %14s\n", "panorama",
                      "load ms", "reference", "ref ms", "load/ref", "whole ms", "whole/ref", "peak MB", "decoded MB",
                      "kept MB", "peak/decoded", "whole peak/dec");
        out << line;
        for (const Fixture& fixture : fixtures_) {
            const Medians m = mediansOf(fixture);
            const double load = m.get("load.ms"), reference = m.get("reference.ms"), peak = m.get("load.peak_MB");
            const double whole = m.get("whole.ms");
            std::snprintf(line, sizeof line, "%-15s %8.1f %-10s %7.1f %9.2f %9.1f %10.2f %8.1f %11.1f %8.1f %13.2f %14.2f\n",
                          fixture.label.c_str(), load, fixture.reference.c_str(), reference,
                          reference > 0 ? load / reference : 0.0, whole, reference > 0 ? whole / reference : 0.0, peak,
                          fixture.decodedMegabytes(), m.get("load.kept_MB"), peak / fixture.decodedMegabytes(),
                          m.get("whole.peak_MB") / fixture.decodedMegabytes());
            out << line;
        }
        out << "\nthe JPEG reader's decode alone (all " << std::thread::hardware_concurrency()
            << " cores where restart markers allow) against djpeg (aims: -rst1 at most 0.7, others at most 1.2)\n";
        std::snprintf(line, sizeof line, "%-17s %10s %9s %9s\n", "panorama", "decode ms", "djpeg ms", "ratio");
        out << line;
        for (const Fixture& fixture : fixtures_) {
            if (fixture.reference != "djpeg") continue;
            const Medians m = mediansOf(fixture);
            const double decode = m.get("decode.ms"), reference = m.get("reference.ms");
            std::snprintf(line, sizeof line, "%-17s %10.1f %9.1f %9.2f\n", fixture.label.c_str(), decode, reference,
                          reference > 0 ? decode / reference : 0.0);
            out << line;
        }
        out << "\nmemory with and without mipmap levels (filter on / off), pipeline, MB\n";
        std::snprintf(line, sizeof line, "%-15s %11s %14s %15s %10s %13s %16s\n", "panorama", "decoded MB", "peak, levels",
                      "peak, no levels", "kept, levels", "kept, no levels", "peak/dec: levels / none");
        out << line;
        for (const Fixture& fixture : fixtures_) {
            const Medians m = mediansOf(fixture);
            const double decoded = fixture.decodedMegabytes();
            std::snprintf(line, sizeof line, "%-15s %11.1f %14.1f %15.1f %10.1f %13.1f %16.2f / %.2f\n",
                          fixture.label.c_str(), decoded, m.get("load.peak_MB"), m.get("bare.peak_MB"),
                          m.get("load.kept_MB"), m.get("bare.kept_MB"), m.get("load.peak_MB") / decoded,
                          m.get("bare.peak_MB") / decoded);
            out << line;
        }
        out << "\nthe pipeline (medians, ms): one worker decodes, another cuts and makes the levels, the GL thread makes and uploads the tiles\n";
        std::snprintf(line, sizeof line, "%-15s %8s %10s %8s %12s %12s %8s\n", "panorama", "load", "worker", "of it cut",
                      "GL busy", "GL waiting", "tail");
        out << line;
        for (const Fixture& fixture : fixtures_) {
            const Medians m = mediansOf(fixture);
            std::snprintf(line, sizeof line, "%-15s %8.1f %10.1f %8.1f %12.1f %12.1f %8.1f\n", fixture.label.c_str(),
                          m.get("load.ms"), m.get("load.worker_ms"), m.get("load.cut_ms"), m.get("load.gl_busy_ms"),
                          m.get("load.gl_wait_ms"), m.get("load.ms") - m.get("load.worker_ms"));
            out << line;
        }
        out << "\nwhere the time goes on the whole-picture path, step by step (medians of the phases, ms)\n";
        std::snprintf(line, sizeof line, "%-15s %8s %11s %16s %9s %9s %8s\n", "panorama", "decode", "cut copied",
                      "cut scaled (n)", "upload", "release", "total");
        out << line;
        for (const Fixture& fixture : fixtures_) {
            const Medians m = mediansOf(fixture);
            char scaled[32];
            std::snprintf(scaled, sizeof scaled, "%.1f (%.0f/%.0f)", m.get("phases.cut_scaled_ms"),
                          m.get("phases.scaled_tiles"), m.get("phases.tiles"));
            std::snprintf(line, sizeof line, "%-15s %8.1f %11.1f %16s %9.1f %9.1f %8.1f\n", fixture.label.c_str(),
                          m.get("phases.decode_ms"), m.get("phases.cut_copied_ms"), scaled, m.get("phases.upload_ms"),
                          m.get("phases.release_ms"), m.get("phases.ms"));
            out << line;
        }
        out.flush();
    }

private:
    struct Medians {
        std::map<std::string, double> values;  // "kind.figure"
        double get(const std::string& key) const {
            const auto found = values.find(key);
            return found == values.end() ? 0.0 : found->second;
        }
    };

    Medians mediansOf(const Fixture& fixture) const {
        const auto found = medians_.find(fixture.label);
        return found == medians_.end() ? Medians{} : found->second;
    }

    const std::vector<Fixture>& fixtures_;
    std::map<std::string, Medians> medians_;
};

struct Options {
    int runs = 7;
    std::string fixtureDirectory;  // empty: a temporary one, removed at the end
};

// Takes this program's own options out of the arguments and puts random
// interleaving first, so that a later flag can still turn it off.
Options takeOwnArguments(int& argc, char**& argv, std::vector<char*>& storage) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    Options options;
    storage.push_back(argv[0]);
    storage.push_back(interleave);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            options.runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--fixtures=", 11) == 0)
            options.fixtureDirectory = argv[i] + 11;
        else
            storage.push_back(argv[i]);
    }
    argc = static_cast<int>(storage.size());
    storage.push_back(nullptr);
    argv = storage.data();
    return options;
}

long fileBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::fclose(file);
    return bytes;
}

void registerBenchmarks(const std::vector<Fixture>& fixtures, int runs) {
    for (const Fixture& fixture : fixtures) {
        const auto timed = [](benchmark::internal::Benchmark* b, int repetitions) {
            b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(repetitions);
            b->ReportAggregatesOnly(true);
        };
        timed(benchmark::RegisterBenchmark(("load/" + fixture.label).c_str(), loadThroughPipeline, &fixture), runs);
        timed(benchmark::RegisterBenchmark(("whole/" + fixture.label).c_str(), loadWholePicture, &fixture), runs);
        timed(benchmark::RegisterBenchmark(("reference/" + fixture.label).c_str(), decodeWithReference, &fixture), runs);
        timed(benchmark::RegisterBenchmark(("phases/" + fixture.label).c_str(), loadInPhases, &fixture), runs);
        if (fixture.reference == "djpeg")
            timed(benchmark::RegisterBenchmark(("decode/" + fixture.label).c_str(), decodeAlone, &fixture), runs);
        // Memory varies little from run to run.
        timed(benchmark::RegisterBenchmark(("bare/" + fixture.label).c_str(), loadWithoutLevels, &fixture), 3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments;
    const Options options = takeOwnArguments(argc, argv, arguments);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    if (access(kDjpeg, X_OK) != 0) {
        std::fprintf(stderr, "%s is missing (Debian package libjpeg-turbo-progs)\n", kDjpeg);
        return 1;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "no X display for the loads' OpenGL context: run under xvfb-run\n");
        return 1;
    }

    const bool temporary = options.fixtureDirectory.empty();
    std::string directory = options.fixtureDirectory;
    if (temporary) {
        const char* tmp = std::getenv("TMPDIR");
        directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbisk-bench-XXXXXX";
        if (!mkdtemp(directory.data())) {
            std::perror(directory.c_str());
            return 1;
        }
    }

    std::vector<Fixture> fixtures = {{1801, 345, false, "", "", "djpeg"},
                                     {8000, 1600, false, "", "", "djpeg"},
                                     {16000, 3200, false, "", "", "djpeg"},
                                     {16000, 3200, false, "-rst1", "", "djpeg"},
                                     {8000, 1600, true, "-prog", "", "djpeg"},
                                     {8000, 1600, false, ".png", "", "pngtopnm"},
                                     {8000, 1600, false, ".tif", "", "tifftopnm"},
                                     // Spheres (twice as wide as high), each beside a
                                     // cylinder of as many pixels.
                                     {8192, 4096, false, "", "", "djpeg"},
                                     {12952, 2590, false, "", "", "djpeg"},
                                     {16384, 8192, false, "", "", "djpeg"},
                                     {25904, 5181, false, "", "", "djpeg"}};
    bool written = true;
    for (Fixture& fixture : fixtures) {
        const std::string size = std::to_string(fixture.width) + "x" + std::to_string(fixture.height);
        const std::string jpeg = directory + "/panorama-" + size + ".jpg";
        if (fixture.label == "-rst1") {
            // The same picture with a restart marker at every MCU row,
            // rewritten without decoding by libjpeg's own tool.
            fixture.path = directory + "/panorama-" + size + "-rst1.jpg";
            written = written && runProgram({"/usr/bin/jpegtran", "-restart", "1", "-outfile", fixture.path, jpeg}) == 0;
            fixture.label = size + fixture.label;
        } else if (fixture.label.empty() || fixture.progressive) {
            fixture.path = fixture.progressive ? directory + "/panorama-" + size + "-progressive.jpg" : jpeg;
            fixture.label = size + fixture.label;
            written = written && writeSyntheticPanorama(fixture.path.c_str(), fixture.width, fixture.height,
                                                        kJpegQuality, fixture.progressive);
        } else {
            // The same picture, decoded and written again by netpbm's encoders:
            // PNG at zlib's default level, TIFF with LZW in netpbm's strips.
            fixture.path = directory + "/panorama-" + size + fixture.label;
            const std::string encoder = fixture.label == ".png" ? "pnmtopng" : "pnmtotiff -truecolor -lzw";
            written = written && runProgram({"/bin/sh", "-c",
                                             "djpeg -pnm '" + jpeg + "' | " + encoder + " > '" + fixture.path + "' 2>/dev/null"}) == 0;
            fixture.label = size + fixture.label;
        }
        const long bytes = fileBytes(fixture.path);
        std::printf("panorama %-12s %9ld bytes, %.2f bits per pixel, %s\n", fixture.label.c_str(), bytes,
                    8.0 * static_cast<double>(bytes) / (static_cast<double>(fixture.width) * fixture.height),
                    fixture.path.c_str());
    }
    std::fflush(stdout);

    if (written) {
        registerBenchmarks(fixtures, options.runs);
        SummaryReporter reporter(fixtures);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();

    if (temporary) {
        for (const Fixture& fixture : fixtures) std::remove(fixture.path.c_str());
        rmdir(directory.c_str());
    }
    return written ? 0 : 1;
}
