// ekgsynth run as a separate process: exit status, what reaches stdout and
// stderr, and the PNG it writes. Expected voltages come from the engine itself,
// run in-process with the same layout and settings.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/Generator.h"
#include "ekgcore/Leads/EKGLeadPresets.h"
#include "ekgcore/Noise/NoiseSelector.h"
#include "ekgcore/RateAdaptation.h"
#include "ekgcore/Rhythms.h"
#include "ekgcore/Units.h"

// POSIX leaves it to the program to declare this. run() copies it to build the child's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using EKGCore::EKGLeadPresets;

// status is the exit code, or 128 plus the signal number if the child was killed. It stays -1 when
// the child could not be started, which matches none of the codes the tests expect.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// One scratch folder per test process under the build tree, removed at exit.
fs::path scratchDir() {
    // Made on the first call to scratchDir and destroyed at exit, because the one instance is a
    // function static. The process id in the name lets several test processes run at once.
    struct Scratch {
        fs::path dir = fs::path(EKGSYNTH_SCRATCH_DIR) / std::to_string(::getpid());
        Scratch() { fs::create_directories(dir); }
        ~Scratch() {
            // The overload with an error code is used so that a failed clean-up does not throw out
            // of a destructor.
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    };
    static const Scratch scratch;
    return scratch.dir;
}

// Reads in binary so that sizes and hashes count the exact bytes. A file that cannot be opened
// gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs ekgsynth with args; stdout and stderr go to files, so a large output
// cannot block the child.
RunResult run(const std::vector<std::string>& args) {
    const fs::path dir = scratchDir();
    // Every run uses the same two files and O_TRUNC empties them first. Runs must therefore come
    // one after the other; the contents are copied into the result before run returns.
    const fs::path outPath = dir / "stdout.txt";
    const fs::path errPath = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child, so the test's own stdout and stderr are left alone.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Owns the characters that argv points to. It must be complete before the pointers are taken,
    // since adding a string later could move the others.
    std::vector<std::string> argvStore{EKGSYNTH_EXE};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argvStore.size() + 1);
    for (auto& a : argvStore) argv.push_back(a.data());
    // posix_spawn finds the end of the list by this null pointer; the environment list below needs
    // one too.
    argv.push_back(nullptr);
    // Sanitizer builds: fontconfig's lifetime caches are not leaks of ours.
    std::vector<std::string> envStore;
    bool haveLsan = false;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("LSAN_OPTIONS=", 0) == 0) {
            // Added to the caller's own options with a colon, so settings already in the
            // environment still apply.
            v += ":suppressions=" EKGSYNTH_LSAN_SUPPRESSIONS;
            haveLsan = true;
        }
        envStore.push_back(std::move(v));
    }
    if (!haveLsan)
        envStore.emplace_back("LSAN_OPTIONS=suppressions=" EKGSYNTH_LSAN_SUPPRESSIONS ":print_suppressions=0");
    std::vector<char*> envp;
    envp.reserve(envStore.size() + 1);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    RunResult r;
    const int rc = posix_spawn(&pid, EKGSYNTH_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno. There is no child to
    // wait for in this case.
    if (rc != 0) {
        r.err = "posix_spawn failed";
        return r;
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // The shell's way of showing a signal: a child killed by signal 11 gives 139, which cannot
    // pass for one of the tool's own codes 0, 1 and 2.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

// n separators give n + 1 parts, and empty parts are kept. Text that ends in a newline thus has an
// empty last part, which callers check and then remove to prove the output ended properly.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// Requires the whole string to be a number: "12x" parses as 12 but stops before the end, so the
// test fails. from_chars ignores the locale and gives the nearest double, which lets callers
// compare values exactly.
double parseDouble(const std::string& s) {
    double v = NAN;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_TRUE(res.ec == std::errc() && res.ptr == s.data() + s.size()) << "not a number: '" << s << "'";
    return v;
}

// ---------------------------------------------------------------------------
// Bad arguments: exit status 2, nothing on stdout, exactly one line on stderr.

struct BadCase {
    // The arguments after the program name, as the child receives them, with no shell in between
    // to split or expand them.
    std::vector<std::string> args;
    std::string expected; // part of the stderr line

    // Shown in test listings, which do not take every character: keep it plain.
    friend void PrintTo(const BadCase& c, std::ostream* os) {
        std::string text;
        for (const auto& a : c.args) {
            if (!text.empty()) text += ' ';
            // An empty argument is shown as two quotes, since it would otherwise vanish from the
            // listing.
            text += a.empty() ? "''" : a;
        }
        // Anything but letters, digits and a few plain signs becomes an underscore: "--leads
        // I;;II" is listed as "--leads I__II".
        for (char& ch : text)
            if (!std::isalnum(static_cast<unsigned char>(ch)) &&
                std::string_view("=.,-' ").find(ch) == std::string_view::npos)
                ch = '_';
        *os << text;
    }
};

// Has no state of its own; each BadCase below becomes a separate test.
class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, OneLineOnStderrAndStatus2) {
    const auto& c = GetParam();
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Must stop the test here: on an empty string both sides of the next comparison would be npos,
    // and it would pass.
    ASSERT_FALSE(r.err.empty());
    // The first newline is also the last character, so there is exactly one line and it is ended
    // properly.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line: " << r.err;
    // rfind with position 0 looks at the start and nowhere else, which makes it a test for a
    // prefix.
    EXPECT_EQ(r.err.rfind("ekgsynth: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
}

// Each entry pairs a command line with a piece of the message it must produce. The oversized image
// asks for 2000000 / 10 = 200000 samples, well within the engine's limit of a million, so the
// refusal has to come from the image size. The run of 1000001 samples goes past the engine's limit
// by just one.
INSTANTIATE_TEST_SUITE_P(
    Ekgsynth, BadArguments,
    ::testing::Values(BadCase{{"--leads", "II,XX"}, "unknown lead 'XX'"}, BadCase{{"--leads", ""}, "no leads"},
                      BadCase{{"--leads", "I;;II"}, "empty row"}, BadCase{{"--leads", "I;II;"}, "empty row"},
                      BadCase{{"--leads", "I,,II"}, "empty lead name"}, BadCase{{"--set", "Rate"}, "NAME=VALUE"},
                      BadCase{{"--set", "=5"}, "NAME=VALUE"},
                      BadCase{{"--set", "NoSuchProperty=1"}, "no rhythm property named 'NoSuchProperty'"},
                      BadCase{{"--set", "Rate=12x"}, "not a finite number"},
                      BadCase{{"--set", "Rate=inf"}, "not a finite number"}, BadCase{{"--format", "xml"}, "--format"},
                      BadCase{{"--noise", "loud"}, "no preset named 'loud'"},
                      BadCase{{"--duration-ms", "abc"}, "--duration-ms"}, BadCase{{"--duration-ms", "nan"}, "finite"},
                      BadCase{{"--px-per-mm", "100", "--png", "x.png"}, "--px-per-mm"}, BadCase{{"--bogus"}, "--bogus"},
                      BadCase{{"--png", "never-written.png", "--duration-ms", "2000000", "--interval-ms", "10"},
                              "too large for one image"},
                      // The engine's own argument errors pass through with its message.
                      BadCase{{"--interval-ms", "0.05"}, "The interval must be greater than 0.1ms"},
                      BadCase{{"--duration-ms", "1000001", "--interval-ms", "1"},
                              "The total requested points cannot be greater than 1,000,000"},
                      BadCase{{"--duration-ms", "0"}, "--duration-ms: must be greater than 0"},
                      BadCase{{"--rate", "nan"}, "--rate: must be a finite number"},
                      BadCase{{"--duration-ms", "-5"}, "--duration-ms: must be greater than 0"},
                      // A million points in each of 40 rows would be 320 MB of samples.
                      BadCase{{"--leads",
                               "II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;"
                               "II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II;II",
                               "--duration-ms", "1000000", "--interval-ms", "1"},
                              "40 rows of 1000000 samples"},
                      BadCase{{"--log-level", "loud"}, "--log-level"}, BadCase{{"--duration-ms"}, "--duration-ms"}));

TEST(Ekgsynth, HelpDocumentsTheOptionsAndSucceeds) {
    const RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // The words are looked for anywhere in the text, so the help may be reworded freely as long as
    // each option stays mentioned.
    for (const char* word :
         {"--leads", "--duration-ms", "--interval-ms", "--set", "--format", "--noise", "--png", "--pdf",
          "--list-properties", "NAME<TAB>DEFAULT<TAB>MIN<TAB>MAX", "--version", "--log-level"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    const RunResult v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("ekgsynth ", 0), 0u) << v.out;
}

TEST(Ekgsynth, ListPropertiesGivesEveryPropertyWithDefaultAndRange) {
    const RunResult r = run({"--list-properties"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A default-constructed set holds the engine's own defaults and ranges, which the listing has
    // to repeat.
    const EKGCore::EKGData::RhythmProperties catalogue;
    std::vector<std::string> lines = split(r.out, '\n');
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    // Stops the test on a mismatch, because the loop below takes one line for each property
    // without checking the index.
    ASSERT_EQ(lines.size(), catalogue.PropDict().size());
    // A fixed count beside the comparison with the engine: adding or removing a property means
    // changing this number on purpose.
    EXPECT_EQ(lines.size(), 202u);
    std::size_t i = 0;
    // Lines are matched by position, so the tool must list properties in the order of the engine's
    // dictionary.
    for (const auto& [name, prop] : catalogue.PropDict()) {
        const auto fields = split(lines[i++], '\t');
        ASSERT_EQ(fields.size(), 4u) << lines[i - 1];
        EXPECT_EQ(fields[0], name);
        // An exact comparison, so the tool must print enough digits for each double to be read
        // back unchanged.
        EXPECT_EQ(parseDouble(fields[1]), prop->Value()) << name;
        EXPECT_EQ(parseDouble(fields[2]), prop->Min()) << name;
        EXPECT_EQ(parseDouble(fields[3]), prop->Max()) << name;
    }
}

TEST(Ekgsynth, SetOutsideThePropertysRangeWarnsAndIsUsedAsGiven) {
    const EKGCore::EKGData::RhythmProperties catalogue;
    const auto& rate = catalogue.PropDict().at("Rate");
    // Taken from the property's own maximum, so the value stays out of range if that maximum is
    // changed.
    const double outside = rate.Max() + 50.0;
    // The cast to int drops the decimals that to_string prints for a double, so the warning can be
    // searched for with the same text.
    const std::string set = "Rate=" + std::to_string(static_cast<int>(outside));
    const RunResult r = run({"--set", set, "--duration-ms", "3000"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The value is reported but not refused: the status above is still 0, and the text goes to
    // stderr, where it cannot mix with the data.
    EXPECT_NE(r.err.find("warning: --set " + set + " is outside Rate's range [0, "), std::string::npos) << r.err;
    // The engine gets the value, as without the warning.
    EKGCore::Generator g(EKGCore::LeadLayout{{*EKGLeadPresets::ByName("II")}});
    EKGCore::WaveDefinition def;
    def.Props.emplace_back(outside, std::nullopt, std::nullopt, "Rate");
    g.UpdateRhythm(def);
    // The run names neither leads nor an interval, so lead II and 2 ms here have to match the
    // tool's defaults.
    const auto expected = g.GetVoltages(3000, 2);
    const auto lines = split(r.out, '\n');
    // Leaves room for the header line, so lines[i + 1] exists for each sample.
    ASSERT_GT(lines.size(), expected[0].size());
    for (std::size_t i = 0; i < expected[0].size(); ++i)
        ASSERT_EQ(parseDouble(split(lines[i + 1], ',')[1]), expected[0][i]) << i;
    // The other side of the rule: a value within the range leaves stderr empty.
    EXPECT_EQ(run({"--set", "Rate=100", "--duration-ms", "10"}).err, "");
}

// Output of runs several generation chunks long, as the whole-strip writer printed it
// before the output was streamed (64-bit FNV-1a of stdout, and its length).
TEST(Ekgsynth, StreamedOutputIsByteForByteTheWholeStripOutput) {
    // 8192 samples are exactly two chunks, so a chunk is 4096. The runs of 12289.5 ms at 1.5 ms
    // have 8193 samples, two chunks and one more, and the last run has a single sample. The hashes
    // cover every byte, so a change in number format, in the engine or in its noise alters them
    // too.
    const struct {
        std::vector<std::string> args;
        std::uint64_t fnv;
        std::size_t bytes;
    } cases[] = {
        {{"--leads", "I,aVR,V1,V4;II;V5", "--duration-ms", "20000", "--rhythm", "Atrial Fibrillation", "--format",
          "csv"},
         0x8009e1c3e56929dcULL,
         619158},
        {{"--leads", "I,aVR,V1,V4;II;V5", "--duration-ms", "20000", "--rhythm", "Atrial Fibrillation", "--format",
          "json"},
         0x79c381fdc9c9f377ULL,
         639425},
        // Exactly two chunks.
        {{"--leads", "II", "--duration-ms", "8192", "--interval-ms", "1", "--noise", "noisy"},
         0x8ff672b6a086142dULL,
         194737},
        {{"--leads", "V1;aVF,III", "--duration-ms", "12289.5", "--interval-ms", "1.5", "--set", "Rate=150", "--format",
          "json"},
         0x26a44aa416ba9c80ULL,
         366005},
        {{"--leads", "V1;aVF,III", "--duration-ms", "12289.5", "--interval-ms", "1.5", "--set", "Rate=150", "--format",
          "csv"},
         0xa2ba36f6b3d670c5ULL,
         357621},
        {{"--leads", "II;V2", "--duration-ms", "2", "--format", "json"}, 0x4ed1f5e3de894a4cULL, 223},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const RunResult r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The standard 64-bit FNV offset basis; the multiplier on the next line is the matching
        // prime. The 1a variant mixes the byte in before it multiplies.
        std::uint64_t h = 0xcbf29ce484222325ULL;
        // Read as unsigned char because a byte above 127 in a signed char would turn negative and
        // flip the upper bits of the hash as well.
        for (unsigned char b : r.out) h = (h ^ b) * 0x100000001b3ULL;
        EXPECT_EQ(r.out.size(), c.bytes);
        EXPECT_EQ(h, c.fnv);
    }
}

// ---------------------------------------------------------------------------
// CSV and JSON carry exactly the engine's voltages.

using Setup = std::function<void(EKGCore::Generator&)>;

// Gives the reference values, indexed by row and then by sample. A new Generator is made on each
// call, so no state from an earlier case gets into the result.
std::vector<std::vector<double>> engineVoltages(const EKGCore::LeadLayout& layout, const Setup& setup, double duration,
                                                double interval) {
    EKGCore::Generator g(layout);
    // A case with nothing to set passes nullptr, which makes an empty function; calling that would
    // throw.
    if (setup) setup(g);
    return g.GetVoltages(duration, interval);
}

// args describes the run for the tool, while layout, setup, duration and interval describe the
// same run for the engine. The two are written by hand and must be changed together.
struct CsvCase {
    std::string name;
    std::vector<std::string> args;
    std::string header;
    EKGCore::LeadLayout layout;
    Setup setup;
    double duration, interval;

    friend void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }
};

class CsvOutput : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvOutput, HeaderRowsAndValuesMatchTheEngine) {
    const auto& c = GetParam();
    const RunResult r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto expected = engineVoltages(c.layout, c.setup, c.duration, c.interval);

    auto lines = split(r.out, '\n');
    ASSERT_EQ(lines.back(), "") << "output must end with a newline";
    lines.pop_back();
    // The header uses the catalogue's spelling of the leads, whatever was typed: " avf ; v5r"
    // comes back as aVF and V5R. The leads of one row are joined with slashes.
    ASSERT_EQ(lines.front(), c.header);
    // One line for each sample after the header; a mismatch stops the test before the loop can
    // index past the expected values.
    ASSERT_EQ(lines.size() - 1, expected.front().size());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = split(lines[i], ',');
        ASSERT_EQ(fields.size(), expected.size() + 1) << "line " << i;
        // The first sample lies one interval after zero, not at zero: with an interval of 2.5 the
        // times are 2.5, 5, 7.5 and so on.
        EXPECT_EQ(parseDouble(fields[0]), static_cast<double>(i) * c.interval) << "line " << i;
        // The time takes field 0, so row r of the engine is field r + 1, and line i holds sample i
        // - 1.
        for (std::size_t row = 0; row < expected.size(); ++row)
            ASSERT_EQ(parseDouble(fields[row + 1]), expected[row][i - 1]) << "line " << i << " row " << row;
    }
}

// The name of each case becomes part of the test's name, where GoogleTest accepts just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ekgsynth, CsvOutput,
    ::testing::Values(
        CsvCase{
            "PrintoutRowAndRhythmStrip",
            {"--leads", "I,aVR,V1,V4;II", "--duration-ms", "2000", "--interval-ms", "1"},
            "t_ms,I/aVR/V1/V4,II",
            {{EKGLeadPresets::LeadI(), EKGLeadPresets::LeadAVR(), EKGLeadPresets::LeadV1(), EKGLeadPresets::LeadV4()},
             {EKGLeadPresets::LeadII()}},
            nullptr,
            2000,
            1},
        CsvCase{"SetAppliesProperty",
                {"--leads", " avf ; v5r", "--duration-ms", "3000", "--interval-ms", "2.5", "--set", "Rate=140", "--set",
                 "Pr=120"},
                "t_ms,aVF,V5R",
                {{EKGLeadPresets::LeadAVF()}, {EKGLeadPresets::LeadV5R()}},
                [](EKGCore::Generator& g) {
                    // Both --set options go into one definition and are applied in one update.
                    EKGCore::WaveDefinition d;
                    d.Props = {{140.0, std::nullopt, std::nullopt, "Rate"}, {120.0, std::nullopt, std::nullopt, "Pr"}};
                    g.UpdateRhythm(d);
                },
                3000,
                2.5},
        CsvCase{"NoisePresetByName",
                {"--leads", "II", "--duration-ms", "1500", "--interval-ms", "3", "--noise", "Noisy"},
                "t_ms,II",
                {{EKGLeadPresets::LeadII()}},
                [](EKGCore::Generator& g) { g.ekg().UpdateNoise(EKGCore::NoiseSelector::Noisy()); },
                1500,
                3}),
    [](const auto& info) { return info.param.name; });

TEST(Ekgsynth, JsonHasRowsLeadsTimesAndValues) {
    const RunResult r = run({"--format", "json", "--leads", "V1;II,III", "--duration-ms", "50", "--interval-ms", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    const auto expected = engineVoltages(
        {{EKGLeadPresets::LeadV1()}, {EKGLeadPresets::LeadII(), EKGLeadPresets::LeadIII()}}, nullptr, 50, 5);
    // Samples start one interval in and include the end: 50 / 5 = 10 of them, from 5 to 50.
    EXPECT_EQ(j.at("interval_ms"), 5.0);
    EXPECT_EQ(j.at("duration_ms"), 50.0);
    EXPECT_EQ(j.at("samples"), 10);
    // No --rhythm was given, which is shown as null rather than as an empty name.
    EXPECT_TRUE(j.at("rhythm").is_null());
    EXPECT_EQ(j.at("noise"), "default");
    EXPECT_EQ(j.at("t_ms"), nlohmann::json({5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 35.0, 40.0, 45.0, 50.0}));
    ASSERT_EQ(j.at("rows").size(), 2u);
    EXPECT_EQ(j["rows"][0].at("title"), "V1");
    EXPECT_EQ(j["rows"][0].at("leads"), nlohmann::json({"V1"}));
    EXPECT_EQ(j["rows"][1].at("title"), "II/III");
    EXPECT_EQ(j["rows"][1].at("leads"), nlohmann::json({"II", "III"}));
    // JSON numbers must read back as the very same doubles, just as the CSV fields do.
    EXPECT_EQ(j["rows"][0].at("values").get<std::vector<double>>(), expected[0]);
    EXPECT_EQ(j["rows"][1].at("values").get<std::vector<double>>(), expected[1]);
}

// ---------------------------------------------------------------------------
// The built-in rhythm catalogue.

TEST(Ekgsynth, ListRhythmsNamesEveryCatalogueEntryWithItsCategory) {
    const auto& waves = EKGCore::Rhythms::Waves();
    ASSERT_FALSE(waves.empty());

    const RunResult text = run({"--list-rhythms"});
    ASSERT_EQ(text.status, 0) << text.err;
    auto lines = split(text.out, '\n');
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    // Together with the lookup of each name below this ties the list to the catalogue: the same
    // number of lines, and no unknown names.
    EXPECT_EQ(lines.size(), waves.size());
    for (const auto& line : lines) {
        const auto fields = split(line, '\t');
        ASSERT_EQ(fields.size(), 2u) << line;
        const auto it = waves.find(fields[0]);
        ASSERT_NE(it, waves.end()) << line;
        EXPECT_EQ(it->second.Category, fields[1]) << line;
    }

    // The JSON form carries the description and difficulty too, which the tab-separated form
    // leaves out.
    const RunResult json = run({"--list-rhythms", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), waves.size());
    for (const auto& entry : list) {
        // at throws for a name the catalogue does not have, and that fails the test.
        const auto& def = waves.at(entry.at("name").get<std::string>());
        EXPECT_EQ(entry.at("category"), def.Category);
        EXPECT_EQ(entry.at("description"), def.Description);
        EXPECT_EQ(entry.at("difficulty"), def.Difficulty);
    }
}

// A few catalogue rhythms, chosen from the catalogue itself, with a --set on top:
// the tool must load the rhythm first and the property after it.
TEST(Ekgsynth, RhythmThenSetMatchesTheEngine) {
    const auto& waves = EKGCore::Rhythms::Waves();
    ASSERT_FALSE(waves.empty());
    // The first and last entries follow the catalogue as it changes; the named one has to stay in
    // it. std::prev needs a catalogue that is not empty, hence the check above.
    std::vector<const EKGCore::WaveDefinition*> picks{&waves.begin()->second, &std::prev(waves.end())->second,
                                                      &waves.at("Normal Sinus")};
    for (const auto* rhythm : picks) {
        // The name is passed in lower case to show that its case does not matter. The JSON must
        // still give the catalogue's spelling.
        std::string lower = rhythm->Name;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const RunResult r = run({"--format", "json", "--rhythm", lower, "--set", "Pr=170", "--leads", "II;V1",
                                 "--duration-ms", "4000", "--interval-ms", "2"});
        ASSERT_EQ(r.status, 0) << rhythm->Name << ": " << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j.at("rhythm"), rhythm->Name);

        // A copy, because the catalogue is shared and constant. Pr is added at the end, after the
        // rhythm's own properties, to match the order in which the tool applies them.
        EKGCore::WaveDefinition expectedDef = *rhythm;
        expectedDef.Props.emplace_back(170.0, std::nullopt, std::nullopt, "Pr");
        const auto expected = engineVoltages(
            {{EKGLeadPresets::LeadII()}, {EKGLeadPresets::LeadV1()}},
            [&](EKGCore::Generator& g) { g.UpdateRhythm(expectedDef); }, 4000, 2);
        ASSERT_EQ(j.at("rows").size(), 2u);
        EXPECT_EQ(j["rows"][0].at("values").get<std::vector<double>>(), expected[0]) << rhythm->Name;
        EXPECT_EQ(j["rows"][1].at("values").get<std::vector<double>>(), expected[1]) << rhythm->Name;
    }
}

// --rate sets the rate over the rhythm and its --set values as the monitor does, with the
// intervals fitted to it unless --fixed-intervals asks for the rate alone.
TEST(Ekgsynth, RateIsSetAsTheMonitorSetsIt) {
    // The two passes differ in one option and in the matching last argument of ApplyRate.
    for (bool fixed : {false, true}) {
        std::vector<std::string> args{"--format",      "json",   "--rhythm",      "Sinus Bradycardia",
                                      "--set",         "Pr=170", "--rate",        "150",
                                      "--duration-ms", "4000",   "--interval-ms", "2"};
        if (fixed) args.push_back("--fixed-intervals");
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EKGCore::WaveDefinition expectedDef = EKGCore::Rhythms::Waves().at("Sinus Bradycardia");
        expectedDef.Props.emplace_back(170.0, std::nullopt, std::nullopt, "Pr");
        // Called once Pr is in the definition, so that the rate is set over the --set value and
        // not the other way round.
        EKGCore::ApplyRate(expectedDef, 150, !fixed);
        const auto expected = engineVoltages(
            {{EKGLeadPresets::LeadII()}}, [&](EKGCore::Generator& g) { g.UpdateRhythm(expectedDef); }, 4000, 2);
        EXPECT_EQ(nlohmann::json::parse(r.out)["rows"][0].at("values").get<std::vector<double>>(), expected[0])
            << (fixed ? "rate alone" : "fitted");
    }
}

TEST(Ekgsynth, FormatNoneGeneratesWithoutPrinting) {
    const RunResult r = run({"--format", "none", "--leads", "I;II;III", "--duration-ms", "5000", "--interval-ms", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// PNG strips.

struct Image {
    // The surface is released by cairo's own function. The pointer type makes an Image movable but
    // not copyable.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, cairo_surface_destroy};
    int width = 0, height = 0;

    explicit Image(const fs::path& p) {
        surface.reset(cairo_image_surface_create_from_png(p.c_str()));
        // On failure cairo returns a surface in an error state, not a null pointer, so the status
        // has to be asked for.
        if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) {
            width = cairo_image_surface_get_width(surface.get());
            height = cairo_image_surface_get_height(surface.get());
        }
    }
    // r, g, b in 0..255 (both PNG formats cairo reads keep the colour in the low 24 bits).
    std::array<int, 3> At(int x, int y) const {
        const auto* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        // Rows are stride bytes apart, which may be more than four times the width. In an image
        // 575 px wide with a stride of 2300, pixel (250, 3) is at byte 3 x 2300 + 250 x 4 = 7900.
        const auto px = *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride +
                                                                static_cast<std::ptrdiff_t>(x) * 4);
        return {static_cast<int>((px >> 16) & 0xff), static_cast<int>((px >> 8) & 0xff), static_cast<int>(px & 0xff)};
    }
};

// All three channels must be dark, which keeps the red grid lines out because their red channel is
// high.
bool isInk(std::array<int, 3> c) {
    return c[0] < 90 && c[1] < 90 && c[2] < 90;
}
// Red has to stand out from the other two channels by more than 60, so the nearly white paper does
// not pass.
bool isGridRed(std::array<int, 3> c) {
    return c[0] > 180 && c[0] - c[1] > 60 && c[0] - c[2] > 60;
}

TEST(Ekgsynth, PngIsEcgPaperOfTheExpectedSize) {
    const fs::path png = scratchDir() / "strip.png";
    // Removed first, so that finding the file later proves this run wrote it.
    fs::remove(png);
    // 4 s of two rows at 5 px/mm: 10 mm calibration + 100 mm of trace + 5 mm margin = 115 mm wide,
    // 10 mm header + 2 x 30 mm rows + 5 mm = 75 mm high.
    const RunResult r = run({"--leads", "I;II", "--duration-ms", "4000", "--interval-ms", "2", "--png", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "with --png and no --format nothing is printed";
    ASSERT_TRUE(fs::exists(png));
    const Image img(png);
    // 115 mm and 75 mm at 5 px/mm are 575 and 375 px. The size must be right before the fixed
    // pixel positions below mean anything.
    ASSERT_EQ(img.width, 575);
    ASSERT_EQ(img.height, 375);

    // Major grid lines every 25 px (5 mm), minor ones in between, paper elsewhere.
    EXPECT_TRUE(isGridRed(img.At(250, 3)));
    EXPECT_TRUE(isGridRed(img.At(3, 250)));
    // Between the grid lines at 250 and 255 px in both directions, so this is bare paper.
    const auto paper = img.At(252, 253);
    EXPECT_GT(paper[0], 240);
    EXPECT_GT(paper[1], 230);

    // Each row carries a trace: count dark pixels across the trace area of each row.
    for (int row = 0; row < 2; ++row) {
        // Row 0 covers pixel rows 50 to 199 and row 1 covers 200 to 349. Columns start at 60, past
        // the calibration part that ends at 50. A trace that crosses the strip marks nearly all of
        // the 500 columns at least once, so 400 dark pixels is a low bar.
        int ink = 0;
        for (int y = (10 + 30 * row) * 5; y < (10 + 30 * (row + 1)) * 5; ++y)
            for (int x = 60; x < 560; ++x) ink += isInk(img.At(x, y)) ? 1 : 0;
        EXPECT_GT(ink, 400) << "row " << row;
    }
}

TEST(Ekgsynth, PngResolutionAndCsvTogether) {
    const fs::path png = scratchDir() / "fine.png";
    fs::remove(png);
    const RunResult r = run({"--leads", "II", "--duration-ms", "1000", "--interval-ms", "10", "--px-per-mm", "10",
                             "--format", "csv", "--png", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Asking for a format by name brings the printed output back alongside the image.
    EXPECT_EQ(r.out.rfind("t_ms,II\n", 0), 0u);
    const Image img(png);
    // 10 + 25 + 5 = 40 mm by 10 + 30 + 5 = 45 mm, at 10 px/mm.
    EXPECT_EQ(img.width, 400);
    EXPECT_EQ(img.height, 450);
}

// The paper's amplitude scale: a lead II sinus R wave measured on the drawn strip against the
// row's own 1 mV calibration pulse. Without --units-per-mv the strip is drawn at the product's
// scale, which puts that R wave where a monitoring lead shows it, 1.0 to 1.5 mV.
TEST(Ekgsynth, PngDrawsTheSinusRWaveAtTheProductsMillivoltScale) {
    // Arguments added to the common ones, and the number of engine units that should then count as
    // one millivolt.
    struct Case {
        std::vector<std::string> extra;
        double unitsPerMv;
    };
    const Case cases[] = {{{}, EKGCore::kUnitsPerMillivolt}, {{"--units-per-mv", "160"}, 160.0}};

    // The engine's R peak (baseline 0 with the clean preset).
    const auto expected = engineVoltages(
        {{EKGLeadPresets::LeadII()}},
        [](EKGCore::Generator& g) {
            // Noise would lift or lower the peak, so the reference uses the same clean preset as
            // the command line.
            g.ekg().UpdateNoise(EKGCore::NoiseSelector::Clean());
            g.UpdateRhythm(EKGCore::Rhythms::Waves().at("Normal Sinus"));
        },
        3000, 1);
    const double rUnits = *std::max_element(expected[0].begin(), expected[0].end());

    for (const Case& c : cases) {
        const fs::path png = scratchDir() / "scale.png";
        fs::remove(png);
        std::vector<std::string> args{"--rhythm",      "Normal Sinus", "--noise",       "clean",
                                      "--duration-ms", "3000",         "--interval-ms", "1",
                                      "--px-per-mm",   "10",           "--png",         png.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Image img(png);
        ASSERT_GT(img.width, 0);

        // The row spans 100..400 px (10 mm header, 30 mm row). The topmost ink of a column range.
        const auto top = [&](int x0, int x1) {
            for (int y = 100; y < 400; ++y)
                for (int x = x0; x < x1; ++x)
                    if (isInk(img.At(x, y))) return y;
            return 400;
        };
        // The same search from below, used to get the lower edge of the stroke.
        const auto bottomOf = [&](int x0, int x1) {
            for (int y = 399; y >= 100; --y)
                for (int x = x0; x < x1; ++x)
                    if (isInk(img.At(x, y))) return y;
            return 100;
        };
        // The lead before the pulse (1..3 mm) lies on the baseline; the pulse top spans 3..8 mm;
        // the trace from 0.4 s on stays clear of the lead title.
        const double lineTop = top(12, 28), lineBottom = bottomOf(12, 28);
        // The middle of the stroke, not its edge, counts as the baseline, so the line's thickness
        // drops out of the heights.
        const double baseline = (lineTop + lineBottom) / 2;
        // top finds the upper edge of the stroke, so half its thickness is added to reach the
        // middle. With ink from 298 to 301 the baseline is 299.5; a pulse whose ink starts at 198
        // has its middle at 199.5 and is 100 px high.
        const double pulse = baseline - (top(40, 70) + (lineBottom - lineTop) / 2);
        // Column 200 is 10 mm into the trace, which is 0.4 s at 25 mm a second. The right end
        // stops 10 px before the 5 mm margin.
        const double peak = baseline - (top(200, img.width - 60) + (lineBottom - lineTop) / 2);
        ASSERT_NEAR(pulse, 100.0, 2.0) << "10 mm at 10 px/mm";
        // The pulse stands for 1 mV, so the ratio of the two heights is the R wave in millivolts.
        const double drawnMv = peak / pulse;
        // The tolerance of 0.03 mV is 3 px at 100 px per millivolt, room for the rounding of the
        // drawn edges.
        EXPECT_NEAR(drawnMv, rUnits / c.unitsPerMv, 0.03) << c.unitsPerMv;
        // The range for a monitoring lead belongs to the product's scale and says nothing about a
        // scale given by hand.
        if (c.extra.empty()) {
            EXPECT_GE(drawnMv, 1.0);
            EXPECT_LE(drawnMv, 1.5);
        }
    }
}

// The PDF is the same paper at its true size: rasterised at 127 dpi (5 px/mm) it is the PNG.
TEST(Ekgsynth, PdfIsThePngStripAtTrueSize) {
    const fs::path pdf = scratchDir() / "strip.pdf";
    const fs::path png = scratchDir() / "same.png";
    const RunResult r = run({"--leads", "I;II", "--duration-ms", "4000", "--pdf", pdf.string(), "--png", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const fs::path page = scratchDir() / "page";
    // 127 dots per inch divided by 25.4 mm is 5 px/mm, the scale of the PNG. With -singlefile the
    // tool adds .png to the name without a page number. pdftoppm must be on the path for this test
    // to pass.
    const std::string cmd = "pdftoppm -r 127 -png -singlefile '" + pdf.string() + "' '" + page.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Image fromPdf(page.string() + ".png"), fromPng(png);
    // One pixel of difference is allowed, because the page size is rounded to whole pixels
    // separately.
    EXPECT_NEAR(fromPdf.width, fromPng.width, 1);
    EXPECT_NEAR(fromPdf.height, fromPng.height, 1);
    EXPECT_TRUE(isGridRed(fromPdf.At(250, 3)));
    // This uses a looser limit than isInk, since another program draws the thin line and may blend
    // it with the paper. Looking at the red channel keeps the grid out, as that stays bright
    // there. Rows 50 to 199 are the first strip.
    int ink = 0;
    for (int y = 50; y < 200; ++y)
        for (int x = 60; x < 560; ++x) ink += fromPdf.At(x, y)[0] < 130 ? 1 : 0;
    EXPECT_GT(ink, 300) << "row I carries a trace";
}

TEST(Ekgsynth, UnwritablePngIsAnOutputFailure) {
    // The folder is missing on purpose, and the tool must report that instead of creating it.
    const fs::path png = scratchDir() / "no-such-dir" / "x.png";
    const RunResult r = run({"--duration-ms", "100", "--png", png.string()});
    // Status 1 means the output could not be written, as opposed to 2 for bad arguments. The
    // message must still be a single line and must name the file.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(png.string()), std::string::npos) << r.err;
}

} // namespace
