// What Tab offers: names of the shell's scope (the user's first, builtins last)
// and keywords, or file names inside an open text literal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/completion.hpp"
#include "core/name.hpp"
#include "platform/os.hpp"
#include "run/runner.hpp"

namespace {

// Checks what qz_complete returns for the text before the cursor, using a shell scope laid over
// the interpreter's globals. The fixture puts two user names in that scope, and the tests compare
// the candidates with the byte offset where the replaced word starts. The interpreter comes from
// the runner, so TearDown lets go of the scope before resetting it.
class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        interp = qz_runner_get_interpreter();
        scope = qz_scope_new(interp->globals);
        qz_scope_set_any(scope.get(), qz_intern_spaced("sum_total"), qz_make_number(1), true);
        qz_scope_set_any(scope.get(), qz_intern_spaced("result"), qz_make_number(2), true);
    }
    void TearDown() override {
        scope.reset();
        qz_runner_reset_interpreter();
    }

    qz_interpreter* interp = nullptr;
    qz_scope_ref scope;
};

TEST_F(Completion, UserNamesComeBeforeKeywordsAndBuiltins) {
    qz_completion c = qz_complete("say sum", scope.get());
    EXPECT_EQ(c.word_start, 4u);
    EXPECT_EQ(c.candidates, (std::vector<std::string>{"sum_total", "sum"}));

    c = qz_complete("x = [re", scope.get());
    // The bracket ends the previous word, so "re" starts at byte 5, right after it.
    EXPECT_EQ(c.word_start, 5u);
    ASSERT_GE(c.candidates.size(), 4u);
    EXPECT_EQ(c.candidates[0], "result");
    // An absent word gets the list's length as its index, so a missing keyword fails the
    // comparisons below.
    auto at = [&](const char* word) {
        return std::find(c.candidates.begin(), c.candidates.end(), word) - c.candidates.begin();
    };
    EXPECT_LT(at("repeat"), at("replace"));
    EXPECT_LT(at("return"), at("reverse"));
}

TEST_F(Completion, NothingForNumbersOrBlanks) {
    EXPECT_TRUE(qz_complete("x = 12", scope.get()).candidates.empty());
    // After the trailing space the word is empty, and that offers nothing rather than every name.
    EXPECT_TRUE(qz_complete("say ", scope.get()).candidates.empty());
}

TEST_F(Completion, FileNamesInsideAnOpenTextLiteral) {
    std::string folder;
    ASSERT_TRUE(qz_os_temp_dir(&folder));
    ASSERT_TRUE(qz_os_mkdir(folder + "/notebook", nullptr));
    std::FILE* f = qz_os_fopen(folder + "/notes.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_TRUE(qz_os_mkdir(folder + "/.hidden", nullptr));

    // The quote is never closed, so the path starts just after it. "no" matches both the folder
    // and the file, and the folder's candidate ends in a slash.
    std::string line = "say read_text(\"" + folder + "/no";
    qz_completion c = qz_complete(line, scope.get());
    EXPECT_EQ(c.word_start, line.find('"') + 1);
    EXPECT_EQ(c.candidates, (std::vector<std::string>{folder + "/notebook/", folder + "/notes.txt"}));
    // The escaped quote does not close the literal, so the path tried begins with "it" and matches
    // no entry.
    c = qz_complete("x = 'it\\'s " + folder + "/", scope.get());
    EXPECT_EQ(c.candidates.size(), 0u) << "only what follows the quote is a path";
    c = qz_complete("x = '" + folder + "/", scope.get());
    EXPECT_EQ(c.candidates.size(), 2u) << "hidden entries only when asked for";
    // A closed literal: back to names.
    c = qz_complete("say \"notes\" + res", scope.get());
    EXPECT_EQ(c.candidates, std::vector<std::string>{"result"});
    qz_os_remove_tree(folder);
}

}  // namespace
