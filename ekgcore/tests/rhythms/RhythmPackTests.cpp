// The build-time packer refuses rhythm sources that would load wrongly or not at
// all, naming the file and the problem, and packs good ones.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A status of -1 means the command could not be started or did not exit normally. The tests expect
// 0 or 1, so neither case can pass for a result from the packer.
struct PackRun {
    int status = -1;
    std::string output;
};

PackRun rhythmpack(const std::vector<fs::path>& sources, const fs::path& out) {
    // The output path comes first and the sources follow. Single quotes keep spaces in a path from
    // splitting it in the shell, so a path must not itself hold a single quote.
    std::string cmd = std::string(BEDSIDE_BINARY_DIR) + "/tools/rhythmpack/rhythmpack '" + out.string() + "'";
    for (const auto& s : sources) cmd += " '" + s.string() + "'";
    // popen reads standard output alone, so standard error is joined to it; otherwise messages
    // written there would never reach the text the tests search.
    cmd += " 2>&1";
    PackRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    // fgets takes at most 511 characters at a time, and a longer line arrives in pieces that the
    // appends join again. Reading to the end before pclose lets the child finish writing.
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p)) r.output += buf.data();
    const int rc = pclose(p);
    // pclose gives a wait status, not an exit code, so it has to be unpacked before it can be
    // compared with 0 or 1. A shell that cannot find the program exits with 127, which fails both
    // kinds of test.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

class RhythmPack : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests within one process reuse the name, which works because TearDown removes the
        // directory after each.
        dir_ = fs::temp_directory_path() / ("rhythmpack-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& text) {
        fs::path p = dir_ / name;
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the packer starts. Opening also empties an existing file, which lets the fault cases
        // reuse one file name.
        std::ofstream(p) << text;
        return p;
    }

    static std::string source(const std::string& name, const std::string& props,
                              const std::string& expect = "rate = [60, 100]\nrhythm = \"regular\"\n") {
        // The name goes in unescaped, so callers write TOML escapes themselves. The props text
        // comes last and lands in [props], while text put in front of the whole result is read as
        // top-level keys.
        return "name = \"" + name + "\"\ncategory = \"Test\"\ndescription = \"A test rhythm.\"\n\n[expect]\n" + expect +
               "\n[props]\n" + props;
    }

    fs::path dir_;
};

} // namespace

TEST_F(RhythmPack, PacksGoodSourcesIntoOneTable) {
    const auto a = write("A.toml", source("Alpha", "Rate = 70\nPr = { min = 120, max = 200 }\n"));
    const auto b = write("B.toml", source("Beta", "Rate = 90\n"));
    const auto out = dir_ / "table.cpp";
    // The sources are passed in reverse order, so A can only get kRhythm0 if the packer sorts
    // them.
    const PackRun r = rhythmpack({b, a}, out);
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The key is the file's stem, "A", and not the rhythm's name, "Alpha".
    const auto posA = text.find("{\"A\", kRhythm0}"), posB = text.find("{\"B\", kRhythm1}");
    EXPECT_NE(posA, std::string::npos) << "entries sorted by file, keyed by identifier";
    EXPECT_NE(posB, std::string::npos);
}

TEST_F(RhythmPack, RefusesFaultySources) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unknown property", source("X", "Rte = 70\n"), "unknown property Rte"},
        {"no value and no full range", source("X", "Pr = { min = 120 }\n"), "Pr needs a value or both min and max"},
        {"not a number", source("X", "Rate = \"fast\"\n"), "Rate must be a number"},
        {"missing name", "category = \"T\"\ndescription = \"d\"\n[expect]\nrhythm = \"any\"\n[props]\n", "name"},
        {"bad regularity", source("X", "Rate = 70\n", "rhythm = \"steady\"\n"), "expect.rhythm"},
        {"inverted rate range", source("X", "Rate = 70\n", "rate = [100, 60]\nrhythm = \"any\"\n"), "expect.rate"},
        {"unknown top-level key", "nmae = \"X\"\n" + source("X", "Rate = 70\n"), "unknown key nmae"},
        {"not TOML", "name = \"X\nRate = ", "not valid TOML"},
    };
    // Each case overwrites the same Bad.toml and must fail with exit code 1, the file name and its
    // own message.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        const auto f = write("Bad.toml", tc.text);
        const PackRun r = rhythmpack({f}, dir_ / "table.cpp");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("Bad.toml"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(tc.message), std::string::npos) << r.output;
        // A refusal must leave no table behind. The directory is new for this test and no case may
        // write one, so a table found here was written by the current case or an earlier one.
        EXPECT_FALSE(fs::exists(dir_ / "table.cpp"));
    }
}

TEST_F(RhythmPack, RefusesTwoRhythmsOfOneName) {
    // The two file names differ, so the clash is in the name field alone.
    const auto a = write("A.toml", source("Same", "Rate = 70\n"));
    const auto b = write("B.toml", source("Same", "Rate = 90\n"));
    const PackRun r = rhythmpack({a, b}, dir_ / "table.cpp");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("a second rhythm named \"Same\""), std::string::npos) << r.output;
}

TEST_F(RhythmPack, OddNamesCannotBreakTheGeneratedSource) {
    // A trailing backslash would splice the next line into the comment; a newline
    // would end the comment and leave the rest of the name as code.
    const auto a = write("A.toml", source("Ends in \\\\", "Rate = 70\n"));
    // The C++ literal puts a backslash and an n in the file, which TOML then reads as a real
    // newline inside the name.
    const auto b = write("B.toml", source("Two\\nint broken;", "Rate = 70\n"));
    const auto out = dir_ / "table.cpp";
    const PackRun r = rhythmpack({a, b}, out);
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(out);
    std::string line;
    std::size_t arrays = 0;
    while (std::getline(in, line)) {
        // This exact line could appear only if the newline from the name reached the generated
        // source unescaped.
        EXPECT_NE(line, "int broken;");
        if (line.rfind("//", 0) == 0) {
            // The line starts with two slashes here, so it is not empty and back() is valid.
            EXPECT_NE(line.back(), '\\') << line;
        }
        // Only definitions at the start of a line count, so an array that ended up behind other
        // text on its line would leave the total below two.
        if (line.rfind("constexpr std::uint8_t kRhythm", 0) == 0) ++arrays;
    }
    EXPECT_EQ(arrays, 2u) << "each rhythm's bytes start on a line of their own";
}
