/*
 * Feeds malformed programs to the compiler front end and pins the exact message and place of the
 * error each one gives. Most tests are tables passed to expect_errors, which compares the text
 * from qz_test_compile. The last two tests call qz_compile_source for the error record itself, and
 * for how the messages read to an interactive shell. That shell link makes the wording part of the
 * contract: is_incomplete searches messages for fixed phrases, so rewording a parser message can
 * break it.
 */
#include <gtest/gtest.h>

#include "tree_print.hpp"

namespace {

// Each case: source, then "error L:C message" with 1-based line and column.
struct error_case {
    const char* source;
    const char* expected;
};

void expect_errors(const std::vector<error_case>& cases) {
    // A source that compiles by mistake gives back its printed tree, so the failure shows how it
    // was read.
    for (const error_case& c : cases) EXPECT_EQ(qz_test_compile(c.source), c.expected) << c.source;
}

// The column is that of the token that did not fit. At the end of input it is one past the last
// byte, so the three letters of say give column 4. A line break can be the misfit too: after {"a"
// it stands at column 9, where the colon was due.
TEST(ParserErrors, Expressions) {
    // Reserved words such as step get an extra explanation, while end and else, which close or
    // split blocks, do not. A missing ')' in a call or parameter list also names the token found;
    // in a group it does not. chance takes a number token, so the minus in -5% is already refused.
    expect_errors({
        {"say", "error 1:4 Expected a value, got end of file"},
        {"say )", "error 1:5 Expected a value, got )"},
        {"say\n1", "error 1:4 Expected a value, got newline"},
        {"say end", "error 1:5 Expected a value, got end"},
        {"end", "error 1:1 Expected a value, got end"},
        {"else", "error 1:1 Expected a value, got else"},
        {"say -", "error 1:6 Expected a value, got end of file"},
        {"say 1 +", "error 1:8 Expected a value, got end of file"},
        {"say step",
         "error 1:5 Expected a value, got 'step' ('step' is a reserved word, so it can't be used as a name)"},
        {"x = default",
         "error 1:5 Expected a value, got 'default' ('default' is a reserved word, so it can't be used as a name)"},
        {"say [1, 2", "error 1:10 Expected ']'"},
        {"say [1 2]", "error 1:8 Expected ']'"},
        {"say {\"a\": 1", "error 1:12 Expected '}'"},
        {"say {\"a\" 1}", "error 1:10 Expected ':'"},
        {"say {\"a\"\n: 1}", "error 1:9 Expected ':'"},
        {"say {\"a\": 1 \"b\": 2}", "error 1:13 Expected '}'"},
        {"say (1", "error 1:7 Expected ')'"},
        {"say (1 2)", "error 1:8 Expected ')'"},
        {"say (1, 2", "error 1:10 Expected ')'"},
        {"f(1,", "error 1:5 Expected a value, got end of file"},
        {"f(1", "error 1:4 Expected ')', got end of file"},
        {"f(1 2)", "error 1:5 Expected ')', got 2"},
        {"say x[1", "error 1:8 Expected ']'"},
        {"say x[1:2", "error 1:10 Expected ']'"},
        {"say x[1:2:3 4]", "error 1:13 Expected ']'"},
        {"say x[]", "error 1:7 Expected a value, got ]"},
        {"say obj.5", "error 1:9 Expected attribute name"},
        {"say obj.", "error 1:9 Expected attribute name"},
        {"say make x", "error 1:10 Expected '(' for anonymous function"},
        {"say make(x) x", "error 1:13 Expected 'do' or '=>' in anonymous function"},
        {"f = make(x) do\nsay x", "error 2:6 Expected 'end' to close anonymous function"},
        {"f = make(1) do end", "error 1:10 Expected parameter name, got 1"},
        {"make f(a do end", "error 1:10 Expected ')', got do"},
        {"make f(a,", "error 1:10 Expected parameter name, got end of file"},
        {"say chance -5%", "error 1:12 Expected a percentage after 'chance'"},
        {"say chance 30", "error 1:14 Expected '%' after chance percentage"},
    });
}

TEST(ParserErrors, Interpolation) {
    // The first four pieces parse, but not as exactly one expression, so the error is put on the
    // string token at column 5. A fault inside the piece keeps its own place: in "{(1}" the piece
    // ends at the closing brace, which is column 9 of the whole line.
    expect_errors({
        {"say \"{a = 1}\"", "error 1:5 Invalid expression inside string interpolation"},
        {"say \"{a; b}\"", "error 1:5 Invalid expression inside string interpolation"},
        {"say \"x {}\"", "error 1:5 Invalid expression inside string interpolation"},
        {"say \"{say 1}\"", "error 1:5 Invalid expression inside string interpolation"},
        // Errors inside a piece point into the enclosing text.
        {"say \"{(1}\"", "error 1:9 Expected ')'"},
        {"\nsay \"x\n {a $ b}\"", "error 3:5 '$'"},
        {"say \"{a b}\"", "error 1:9 Unexpected b"},
    });
}

// A wrong target of an assignment, local, global, track or unwatch is reported at the start of the
// statement, not at the offending token. With two leading spaces, x + 1 += 2 therefore gives
// column 3. A compound operator after local or global is reported at the operator.
TEST(ParserErrors, Statements) {
    // The try cases fix the clause order: catch may not follow finally. On one line, end straight
    // after x() is an unexpected token, but on a line of its own it is read as the start of a
    // statement. For fuzzy strictness, -5 fails because a minus is not a number token, while 101
    // is read as a number and fails the range check.
    expect_errors({
        {"say 1 say 2", "error 1:7 Unexpected say"},
        {"x = 1 2", "error 1:7 Unexpected 2"},
        {"say \"a\" \"b\"", "error 1:9 Unexpected b"},
        {"if x then say 1 end end", "error 1:21 Unexpected end"},
        {"if x", "error 1:5 Expected 'then'"},
        {"if x then", "error 1:10 Expected 'end' to close 'if'"},
        {"if x then say 1 elif y say 2 end", "error 1:24 Expected 'then'"},
        {"if x then say 1 else say 2 elif y then end", "error 1:28 Unexpected elif"},
        {"try\nx()\nend", "error 3:1 Expected a value, got end"},
        {"try\nx()\n", "error 3:1 Expected 'catch' or 'finally'"},
        {"try\nx()\ncatch e\n", "error 4:1 Expected 'end' to close 'try'"},
        {"try x() end", "error 1:9 Unexpected end"},
        {"try x() finally y() catch e end", "error 1:21 Expected 'end' to close 'try'"},
        {"try\nx()\nfinally\ncatch e\nend", "error 4:1 Expected 'end' to close 'try'"},
        {"import 5", "error 1:8 Expected module name or file path after 'import'"},
        {"import", "error 1:7 Expected module name or file path after 'import'"},
        {"import math as 5", "error 1:16 Expected an alias after 'as'"},
        {"import \"a.qz\" as", "error 1:17 Expected an alias after 'as'"},
        {"local x.y = 5", "error 1:1 Invalid 'local' target: expected a variable name"},
        {"global 5 = 1", "error 1:1 Invalid 'global' target: expected a variable name"},
        {"local x += 1", "error 1:9 Compound assignment is not valid with 'local'"},
        {"global x -= 1", "error 1:10 Compound assignment is not valid with 'global'"},
        {"local x", "error 1:8 Expected '=' after local variable"},
        {"global x 5", "error 1:10 Expected '=' after global variable"},
        {"f() = 1", "error 1:1 Invalid assignment target"},
        {"x[1:2] = 1", "error 1:1 Invalid assignment target"},
        {"  x + 1 += 2", "error 1:3 Invalid assignment target"},
        {"x = 1 = 2", "error 1:7 Unexpected ="},
        {"track 5", "error 1:1 'track' expects a variable name or 'file' path"},
        {"untrack f()", "error 1:1 'untrack' expects a variable name or 'file' path"},
        {"wait 2", "error 1:7 Expected 'seconds' or 'ms' after wait duration"},
        {"wait 2 minutes", "error 1:8 Expected 'seconds' or 'ms' after wait duration"},
        {"watch x say x end", "error 1:9 Expected 'do' after watch condition"},
        {"watch x do\nsay x", "error 2:6 Expected 'end' to close 'watch'"},
        {"unwatch 5", "error 1:1 'unwatch' expects a variable name or no argument"},
        {"fuzzy strictness -5", "error 1:18 Expected 0-100 after 'fuzzy strictness'"},
        {"fuzzy strictness", "error 1:17 Expected 0-100 after 'fuzzy strictness'"},
        {"fuzzy strictness 101", "error 1:18 Fuzzy strictness must be from 0 to 100"},
        {"fuzzy loud", "error 1:7 Expected 'off', 'hint', 'warn', 'auto', or 'on' after 'fuzzy'"},
        {"fuzzy", "error 1:6 Expected 'off', 'hint', 'warn', 'auto', or 'on' after 'fuzzy'"},
        {"throw case",
         "error 1:7 Expected a value, got 'case' ('case' is a reserved word, so it can't be used as a name)"},
        {"terminal maybe", "error 1:10 Unexpected maybe"},
    });
}

TEST(ParserErrors, CompoundStatements) {
    // A block with no end is reported at the end of input, and the message names the construct
    // left open. Keywords such as times and do must stand on the opening line, so the error falls
    // on the line break. A switch body takes nothing before its first case, and a case after
    // default is read as a statement of the default body, which is why it is called a reserved
    // word there.
    expect_errors({
        {"repeat 3\nsay 1\nend", "error 1:9 Expected 'times'"},
        {"repeat 3 times\nsay 1", "error 2:6 Expected 'end' to close 'repeat'"},
        {"while x\n", "error 1:8 Expected 'do'"},
        {"while x do", "error 1:11 Expected 'end' to close 'while'"},
        {"for 5 = 1 to 2 do end", "error 1:5 Expected loop variable name"},
        {"for", "error 1:4 Expected loop variable name"},
        {"for i from 1", "error 1:7 Expected '='"},
        {"for i = 1 do end", "error 1:11 Expected 'to'"},
        {"for i = 1 to 3\n", "error 1:15 Expected 'do'"},
        {"for i = 1 to 3 step 1 say i end", "error 1:23 Expected 'do'"},
        {"for i = 1 to 3 do", "error 1:18 Expected 'end' to close 'for'"},
        {"for x in xs do\nsay x\nelse\n", "error 4:1 Expected 'end' to close 'for'"},
        {"make 5 do end", "error 1:6 Expected function name"},
        {"make f\n", "error 1:7 Expected 'do'"},
        {"make f do", "error 1:10 Expected 'end' to close 'make'"},
        {"blueprint 5", "error 1:11 Expected blueprint name"},
        {"blueprint Cat from\n", "error 1:19 Expected parent blueprint name after 'from'"},
        {"blueprint Cat do", "error 1:17 Expected 'end' to close 'blueprint'"},
        {"blueprint A from B(1", "error 1:21 Expected ')', got end of file"},
        {"switch x\ncase 1\nsay 1", "error 3:6 Expected 'end' to close 'switch'"},
        {"switch x\nsay 1\nend", "error 2:1 Expected 'end' to close 'switch'"},
        {"match x\ndefault\nsay 1\ncase 2\nend",
         "error 4:1 Expected a value, got 'case' ('case' is a reserved word, so it can't be used as a name)"},
    });
}

TEST(ParserErrors, ErrorRecordAndEmptyOutput) {
    qz_node_list nodes;
    // A node put in beforehand shows that a failed compile clears the list, rather than just
    // adding nothing. The valid say 1 before the error must not be left behind either.
    nodes.push_back(qz_node_new(QZ_NODE_BREAK, qz_pos{}));
    qz_error err = qz_compile_source("e.qz", "say 1\nsay (", nodes);
    EXPECT_EQ(err.kind, QZ_ERR_SYNTAX);
    EXPECT_EQ(err.title, "Invalid Syntax");
    EXPECT_EQ(err.pos.file(), "e.qz");
    ASSERT_TRUE(err.pos.src);
    EXPECT_EQ(err.pos.src->text, "say 1\nsay (");
    EXPECT_TRUE(nodes.empty());

    // A lexer error comes through with its own kind, not as a syntax error.
    err = qz_compile_source("", "a $", nodes);
    EXPECT_EQ(err.kind, QZ_ERR_LEXICAL);
    EXPECT_EQ(err.pos.file(), "<stdin>");
}

// The texts by which the interactive shell tells unfinished input from a real error.
bool is_incomplete(const std::string& message) {
    // Matched as substrings, so "Expected 'end'" covers each "to close" variant, and "Expected
    // 'do'" also covers the anonymous function message that goes on with "or '=>'".
    const char* const marks[] = {"got end of file",    "Expected 'end'",  "Expected 'catch'",
                                 "Expected 'finally'", "Expected 'then'", "Expected 'do'",
                                 "Expected 'times'",   "Unclosed string", "Unclosed block comment"};
    for (const char* m : marks)
        if (message.find(m) != std::string::npos) return true;
    return false;
}

// Every line prefix of a valid program either compiles or fails with a message
// that the shell reads as "wait for more input".
TEST(ParserErrors, EveryUnfinishedPrefixReadsAsIncomplete) {
    // Inside the brackets each line ends with the opener or a comma, so a cut there leaves a value
    // due and should give "got end of file". The block comment and the two-line string at the end
    // cover the unclosed messages of the lexer.
    const std::string program =
        "make greet(name) do\n"
        "    if name == \"\" then\n"
        "        say \"nobody\"\n"
        "    elif name == \"x\" then\n"
        "        say \"x\"\n"
        "    else\n"
        "        say \"hi {name}\"\n"
        "    end\n"
        "end\n"
        "blueprint Dog(name) from Animal(name) do\n"
        "    make bark do\n"
        "        say \"woof\"\n"
        "    end\n"
        "end\n"
        "for i = 1 to 3 step 1 do\n"
        "    repeat 2 times\n"
        "        while False do\n"
        "            break\n"
        "        else\n"
        "            continue\n"
        "        end\n"
        "    end\n"
        "end\n"
        "for x in [\n"
        "    1,\n"
        "    2,\n"
        "] do\n"
        "    say x\n"
        "end\n"
        "try\n"
        "    risky(\n"
        "        1,\n"
        "        2,\n"
        "    )\n"
        "catch e\n"
        "    say e\n"
        "finally\n"
        "    say \"done\"\n"
        "end\n"
        "switch x\n"
        "case 1, 2:\n"
        "    say \"low\"\n"
        "default:\n"
        "    say \"other\"\n"
        "end\n"
        "watch x > 3 do\n"
        "    unwatch\n"
        "end\n"
        "f = make(a) do\n"
        "    return a\n"
        "end\n"
        "d = {\n"
        "    \"a\": 1,\n"
        "}\n"
        "/* a block\n"
        "comment */\n"
        "say \"multi\n"
        "line\"\n";
    // The whole program has to compile first, or the failures below would say nothing about
    // unfinished input. rfind with position 0 matches only at the start of the text, so a tree
    // that contains the word error does not count.
    ASSERT_EQ(qz_test_compile(program).rfind("error", 0), std::string::npos) << qz_test_compile(program);
    int incomplete = 0;
    // Cuts after each line break and keeps the break. The first prefix is the make line alone,
    // which lacks its end; the last is the whole program.
    for (size_t cut = program.find('\n'); cut != std::string::npos; cut = program.find('\n', cut + 1)) {
        qz_node_list nodes;
        qz_error err = qz_compile_source("<repl>", program.substr(0, cut + 1), nodes);
        // A cut after a finished top-level construct compiles and is skipped.
        if (err.ok()) continue;
        ++incomplete;
        EXPECT_TRUE(is_incomplete(err.message)) << "after line ending at " << cut << ": " << err.message;
    }
    // Keeps the loop from passing with nothing checked. Of the 58 line ends, 11 finish a top-level
    // construct, which leaves 47 failing prefixes.
    EXPECT_GT(incomplete, 40);
}

}  // namespace
