// File events of the file builtins: a file tracked by a relative name records
// every operation that the builtins, which work on absolute paths, perform on it.
// (A script cannot check this itself: show_tracks prints the events with their
// time stamps.)
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "builtins/registry.hpp"
#include "interp/interpreter.hpp"
#include "run/runner.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the test in a fresh folder that is also the working folder.
class FileEvents : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("qz_file_events_" + std::to_string(std::random_device()()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
        // The working folder as the platform spells it (a symlinked temp folder is not resolved).
        abs_ = fs::current_path().string();
        interp_ = qz_interpreter_new(qz_create_globals());
    }
    void TearDown() override {
        qz_interpreter_free(interp_);
        fs::current_path(saved_);
        fs::remove_all(folder_);
    }

    // Runs source as the script "main.qz" of the working folder; the events
    // without their time stamps.
    std::vector<std::string> run(const std::string& source) {
        qz_error err;
        qz_run_source_with(err, interp_, "main.qz", source, nullptr, true, false);
        EXPECT_TRUE(err.ok()) << err.message;
        std::vector<std::string> events;
        for (const std::string& e : interp_->track_events) events.push_back(e.substr(e.find(" | ") + 3));
        return events;
    }

    fs::path saved_, folder_;
    std::string abs_;
    qz_interpreter* interp_ = nullptr;
};

TEST_F(FileEvents, RelativeTrackedNameRecordsEveryOperation) {
    std::vector<std::string> events = run(R"(track file "notes.txt"
write_text("notes.txt", "a")
append_line("notes.txt", "b")
read_text("notes.txt")
read_lines("./notes.txt")
f = open_file("notes.txt", "r+")
read_line(f)
read_text(f)
read_lines(f)
write_text(f, "c")
append_line(f, "d")
close_file(f)
close_file(f)
write_json("notes.txt", [1])
read_json("notes.txt")
write_text("other.txt", "not tracked")
)");
    std::string file = abs_ + "/notes.txt";
    std::vector<std::string> expected = {
        "line 1 | tracking file notes.txt: (-1, -1)", "line unknown | file written: " + file,
        "line unknown | file appended to: " + file,   "line unknown | file read: " + file,
        "line unknown | file read: " + file,          "line unknown | file opened: " + file,
        "line unknown | file read: " + file,          "line unknown | file read: " + file,
        "line unknown | file read: " + file,          "line unknown | file written: " + file,
        "line unknown | file appended to: " + file,   "line unknown | file closed: " + file,
        "line unknown | file closed: " + file,        "line unknown | file written: " + file,
        "line unknown | file read: " + file,
    };
    EXPECT_EQ(events, expected);
}

TEST_F(FileEvents, FailedOperationsRecordNothing) {
    std::vector<std::string> events = run(R"(track file "missing.txt"
try read_text("missing.txt") catch e end
try read_json("missing.txt") catch e end
try open_file("missing.txt") catch e end
try write_json("missing.txt", read_text) catch e end
)");
    std::vector<std::string> expected = {"line 1 | tracking file missing.txt: (-1, -1)"};
    EXPECT_EQ(events, expected);
}

TEST_F(FileEvents, OpenFilesAreRegisteredUntilClosed) {
    run(R"(a = open_file("a.txt", "w")
b = open_file("b.txt", "w")
close_file(a)
)");
    ASSERT_EQ(interp_->open_files.size(), 1u);
    const qz_file_rec* left = interp_->open_files[0].file();
    EXPECT_EQ(left->path, abs_ + "/b.txt");
    EXPECT_FALSE(left->closed);
    qz_interpreter_close_all_files(interp_);
    EXPECT_TRUE(interp_->open_files.empty());
}

}  // namespace
