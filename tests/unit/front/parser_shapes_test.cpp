/*
 * Checks the syntax tree the parser builds for valid programs. Most tests are tables of source and
 * expected tree, compared by expect_shapes as the text qz_test_compile prints. The last tests read
 * the nodes directly, for what that text does not show: positions, interned symbols and the match
 * between keyword ids and the keyword table. Those tests assert that the compile succeeded before
 * they follow pointers into the node list.
 */
#include <gtest/gtest.h>

#include "front/parser_internal.hpp"
#include "tree_print.hpp"

namespace {

// In the printed trees, {...} holds a body, else{...} the alternative body, [...] a list, '...' a
// name and "..." a string value. _ stands for an empty slot with a filled one after it, and
// statements are joined with "; ".
struct shape_case {
    const char* source;
    const char* tree;
};

void expect_shapes(const std::vector<shape_case>& cases) {
    for (const shape_case& c : cases) EXPECT_EQ(qz_test_compile(c.source), c.tree) << c.source;
}

// From loosest to tightest the cases give: or, and, comparisons with in and not in, plus and
// minus, then * / %, then ^. Comparisons share one level and group to the left, so a < b < c
// compares the result of a < b with c.
TEST(ParserShapes, Precedence) {
    // Power groups to the right: 2 ^ 3 ^ 2 is 2 ^ 9, not 8 ^ 2. A sign binds tighter than power,
    // so -2 ^ 2 squares -2. not binds tighter than ==, so it negates a alone. ask takes in a
    // following + but stops at ==.
    expect_shapes({
        {"say 1 + 2 * 3", "(say (PLUS 1 (MUL 2 3)))"},
        {"say 2 ^ 3 ^ 2", "(say (POW 2 (POW 3 2)))"},
        {"say -2 ^ 2", "(say (POW (MINUS 2) 2))"},
        {"say 2 ^ -x", "(say (POW 2 (MINUS x)))"},
        {"say a or b and c", "(say (or a (and b c)))"},
        {"say a and b or c", "(say (or (and a b) c))"},
        {"say not a == b", "(say (EE (not a) b))"},
        {"say x not in y", "(say (not in x y))"},
        {"say not x in y", "(say (in (not x) y))"},
        {"say a < b < c", "(say (LT (LT a b) c))"},
        {"say a >= b != c <= d", "(say (LTE (NE (GTE a b) c) d))"},
        {"say 1 - 2 - 3", "(say (MINUS (MINUS 1 2) 3))"},
        {"say a % b / c * d", "(say (MUL (DIV (MOD a b) c) d))"},
        {"say a + b * c ^ d == e and not f or g", "(say (or (and (EE (PLUS a (MUL b (POW c d))) e) (not f)) g))"},
        {"say a in b + c", "(say (in a (PLUS b c)))"},
        {"say - - +1", "(say (MINUS (MINUS (PLUS 1))))"},
        {"say (1 + 2) * 3", "(say (MUL (PLUS 1 2) 3))"},
        {"say ask \"a\" + b", "(say (ask (PLUS \"a\" b)))"},
        {"say ask \"a\" == b", "(say (EE (ask \"a\") b))"},
    });
}

TEST(ParserShapes, LiteralsGroupsAndLists) {
    // Parentheses make a list when empty or when they hold a comma, so (1) is just 1 but (1,) is a
    // list of one. Line breaks, blank lines and one trailing comma are accepted between items.
    // chance keeps the number as written, 30 rather than 0.3.
    expect_shapes({
        {"say [None, True, False, 'it', 1.5]", "(say (list [None True False \"it\" 1.5]))"},
        {"say my_var", "(say my var)"},
        {"say ()", "(say (list []))"},
        {"say (1)", "(say 1)"},
        {"say (1,)", "(say (list [1]))"},
        {"say (1, 2)", "(say (list [1 2]))"},
        {"say (\n1,\n\n2\n)", "(say (list [1 2]))"},
        {"say (\n1\n)", "(say 1)"},
        {"say []", "(say (list []))"},
        {"say [1, 2,]", "(say (list [1 2]))"},
        {"say [\n1,\n2\n]", "(say (list [1 2]))"},
        {"say {}", "(say (dict []))"},
        {"say {\"a\": 1, \"b\": 2,}", "(say (dict [\"a\":1 \"b\":2]))"},
        {"say {\n1: [2],\n}", "(say (dict [1:(list [2])]))"},
        {"say chance 30%", "(say (chance 30))"},
        {"say chance 2.5%", "(say (chance 2.5))"},
    });
}

TEST(ParserShapes, PostfixForms) {
    // Empty slice parts at the end are not printed, so x[1::] looks like x[1:], while x[::2] needs
    // two marks before its step. Square brackets set the flag on an index node and @ leaves it
    // off. @ binds tighter than +, so x@i + 1 adds to the indexed value.
    expect_shapes({
        {"say x[1:]", "(say (slice x 1))"},
        {"say x[:2]", "(say (slice x _ 2))"},
        {"say x[::2]", "(say (slice x _ _ 2))"},
        {"say x[:]", "(say (slice x))"},
        {"say x[1:2:3]", "(say (slice x 1 2 3))"},
        {"say x[1::]", "(say (slice x 1))"},
        {"say x[\n1\n]", "(say (index flag x 1))"},
        {"say x[1]", "(say (index flag x 1))"},
        {"say x@-1", "(say (index x (MINUS 1)))"},
        {"say x@i + 1", "(say (PLUS (index x i) 1))"},
        {"say obj.my_attr", "(say (attr 'my_attr' obj))"},
        {"say obj.end.x", "(say (attr 'x' (attr 'end' obj)))"},
        {"say f(1, 2)(3)[0].y", "(say (attr 'y' (index flag (call (call f [1 2]) [3]) 0)))"},
        {"say f(\n1,\n2,\n)", "(say (call f [1 2]))"},
        {"say f()", "(say (call f []))"},
        {"say -f(1)", "(say (MINUS (call f [1])))"},
    });
}

TEST(ParserShapes, AnonymousFunctions) {
    // After => an expression is wrapped in a return, but a statement such as say x or x = 1
    // becomes the body as it is. In the last case the call follows end directly, so it applies to
    // the function itself.
    expect_shapes({
        {"say make(a, b) => a + b", "(say (lambda (a b) {(return (PLUS a b))}))"},
        {"f = make(a) do\nsay a\nend", "(= f (lambda (a) {(say a)}))"},
        {"f = make() do say 1 end", "(= f (lambda {(say 1)}))"},
        {"make(x) => say x", "(expr (lambda (x) {(say x)}))"},
        {"g = make(x) => x = 1", "(= g (lambda (x) {(= x 1)}))"},
        {"make(x) do\nend(5)", "(expr (call (lambda (x)) [5]))"},
    });
}

TEST(ParserShapes, Interpolation) {
    // Escaped braces give a plain string, not an interp node. No empty string is put between {x}
    // and {y}. The quoted brace in d['}'] belongs to the expression, so the piece ends at the next
    // one.
    expect_shapes({
        {"say \"a{x + 1}b\"", "(say (interp \"a\" (PLUS x 1) \"b\"))"},
        {"say \"{x}{y}\"", "(say (interp x y))"},
        {"say \"{d['}']}\"", "(say (interp (index flag d \"}\")))"},
        {"say \"<{'[{x}]'}>\"", "(say (interp \"<\" (interp \"[\" x \"]\") \">\"))"},
        {"say \"{call f()}\"", "(say (interp (call f [])))"},
        {"say \"\\{x}\"", "(say \"{x}\")"},
    });
}

// Several spellings share a node: local is a plain assignment with the flag set, while global has
// a kind of its own. fuzzy warn is stored as hint and fuzzy on as auto. wait keeps the unit as
// written and converts nothing.
TEST(ParserShapes, SimpleStatements) {
    // import math uses the module name as its alias, but a path import without as has none.
    // terminal and gui are ordinary names when assigned to. gui terminal is a statement by itself,
    // yet becomes a call to that two-word name when parentheses follow.
    expect_shapes({
        {"", ""},
        {"\n\n;; # c\n/* x */\n", ""},
        {"say 1; say 2", "(say 1); (say 2)"},
        {"say 1\n\n\nsay 2\n", "(say 1); (say 2)"},
        {"x = 1", "(= x 1)"},
        {"x.y = 1", "(= (attr 'y' x) 1)"},
        {"x[0] = 1", "(= (index flag x 0) 1)"},
        {"x@1 = 1", "(= (index x 1) 1)"},
        {"x += 2; x -= 2; x *= 2; x /= 2; x %= 2; x ^= 2",
         "(op= PLUS x 2); (op= MINUS x 2); (op= MUL x 2); (op= DIV x 2); (op= MOD x 2); (op= POW x 2)"},
        {"x == 1", "(expr (EE x 1))"},
        {"f(1)", "(expr (call f [1]))"},
        {"local x = 5", "(= flag x 5)"},
        {"global x = 5", "(global= x 5)"},
        {"return", "(return)"},
        {"return x", "(return x)"},
        {"throw", "(throw)"},
        {"throw \"e\"", "(throw \"e\")"},
        {"import math", "(import 'math' as 'math')"},
        {"import math as m", "(import 'math' as 'm')"},
        {"import \"lib.qz\" as lib", "(import-path 'lib.qz' as 'lib')"},
        {"import \"lib.qz\"", "(import-path 'lib.qz')"},
        {"run \"other.qz\"", "(run \"other.qz\")"},
        {"wait 2 seconds; wait 1 second; wait 500 ms", "(wait 'seconds' 2); (wait 'second' 1); (wait 'ms' 500)"},
        {"watch x > 3 do\nsay x\nend", "(watch (GT x 3) {(say x)})"},
        {"unwatch; unwatch x", "(unwatch); (unwatch 'x')"},
        {"fuzzy warn; fuzzy on; fuzzy hint; fuzzy auto; fuzzy off",
         "(fuzzy 'hint'); (fuzzy 'auto'); (fuzzy 'hint'); (fuzzy 'auto'); (fuzzy 'off')"},
        {"fuzzy strictness 0; fuzzy strictness 100; fuzzy strictness 55.5",
         "(fuzzy 'strictness' 0); (fuzzy 'strictness' 100); (fuzzy 'strictness' 55.5)"},
        {"terminal on; terminal off; terminal = 3", "(terminal 1); (terminal 0); (= terminal 3)"},
        {"gui terminal", "(gui-terminal 1)"},
        {"gui terminal(\"x\")", "(expr (call gui terminal [\"x\"]))"},
        {"gui = 1", "(= gui 1)"},
        {"track x; untrack x", "(track 'x'); (untrack 'x')"},
        {"track file \"a.txt\"; untrack file p", "(track-file \"a.txt\"); (untrack-file p)"},
        {"inspect; break; continue", "(inspect); (break); (continue)"},
        {"call f()", "(expr (call f []))"},
        {"5", "(expr 5)"},
    });
}

TEST(ParserShapes, OperandlessStatementsBeforeBlockWords) {
    // return, throw and unwatch take an optional operand. The words end, else, case and default
    // must stop them, or the parser would try to read the closing word as a value.
    expect_shapes({
        {"if a then return end", "(if a {(return)})"},
        {"if a then return else throw end", "(if a {(return)} else{(throw)})"},
        {"switch x case 1 return case 2 return default return end",
         "(switch x case[1] {(return)} case[2] {(return)} else{(return)})"},
        {"if a then unwatch else unwatch end", "(if a {(unwatch)} else{(unwatch)})"},
    });
}

TEST(ParserShapes, IfChains) {
    // elif is stored as an if node that is the sole statement of the alternative body, so code
    // walking the tree needs no separate case for it. One end closes the whole chain.
    expect_shapes({
        {"if a then say 1 elif b then say 2 else say 3 end", "(if a {(say 1)} else{(if b {(say 2)} else{(say 3)})})"},
        {"if a then\nsay 1\nelif b then\nsay 2\nelif c then\nsay 3\nend",
         "(if a {(say 1)} else{(if b {(say 2)} else{(if c {(say 3)})})})"},
        {"if x then say 1 else say 2 end", "(if x {(say 1)} else{(say 2)})"},
        {"if x then\nend", "(if x)"},
        {"if x then\n\nsay 1\n\nsay 2\nend", "(if x {(say 1) (say 2)})"},
    });
}

TEST(ParserShapes, TryAndCatchVariable) {
    // The flag means that a catch clause exists, even an empty or unnamed one; try with finally
    // alone has no flag. A name on the catch line is the error variable unless what follows makes
    // it a statement, as =, +=, a dot, a bracket, a parenthesis or @ does here.
    expect_shapes({
        {"try\nrisky()\ncatch e\nsay e\nend", "(try 'e' flag {(expr (call risky []))} else{(say e)})"},
        // An identifier on the next line starts the catch body.
        {"try\nx()\ncatch\ne\nend", "(try flag {(expr (call x []))} else{(expr e)})"},
        {"try\nx()\ncatch x = 0\nend", "(try flag {(expr (call x []))} else{(= x 0)})"},
        {"try\nx()\ncatch e.x = 0\nend", "(try flag {(expr (call x []))} else{(= (attr 'x' e) 0)})"},
        {"try\nx()\ncatch f()\nend", "(try flag {(expr (call x []))} else{(expr (call f []))})"},
        {"try\nx()\ncatch e[0] = 1\nend", "(try flag {(expr (call x []))} else{(= (index flag e 0) 1)})"},
        {"try\nx()\ncatch n += 1\nend", "(try flag {(expr (call x []))} else{(op= PLUS n 1)})"},
        {"try\nx()\ncatch n@1\nend", "(try flag {(expr (call x []))} else{(expr (index n 1))})"},
        {"try x() catch err say err end", "(try 'err' flag {(expr (call x []))} else{(say err)})"},
        {"try\na()\nfinally\nb()\nend", "(try {(expr (call a []))} finally{(expr (call b []))})"},
        {"try a() catch e finally b() end", "(try 'e' flag {(expr (call a []))} finally{(expr (call b []))})"},
        {"try\ncatch\nend", "(try flag)"},
    });
}

TEST(ParserShapes, LoopsFunctionsBlueprintsSwitch) {
    // In the counting loop _ marks an unused slot between the end value and the step. A blueprint
    // keeps its parent as the second name, with its own parameters in (...) and the arguments for
    // the parent in [...]. match builds the same node as switch, and do or a colon after a case is
    // optional.
    expect_shapes({
        {"repeat 3 times say \"hi\" end", "(repeat 3 {(say \"hi\")})"},
        {"repeat 3 times\nsay \"hi\"\nend", "(repeat 3 {(say \"hi\")})"},
        {"repeat n times\nsay 1\nelse\nsay 2\nend", "(repeat n {(say 1)} else{(say 2)})"},
        {"while x do\nsay 1\nelse\nsay 2\nend", "(while x {(say 1)} else{(say 2)})"},
        {"while x do end", "(while x)"},
        {"for i = 1 to 10 step 2 do\nsay i\nend", "(for= 'i' 1 10 _ 2 {(say i)})"},
        {"for i = 1 to 10 do say i end", "(for= 'i' 1 10 {(say i)})"},
        {"for x in items do say x else say 0 end", "(for-in 'x' items {(say x)} else{(say 0)})"},
        {"make greet do\nsay \"hi\"\nend", "(make 'greet' {(say \"hi\")})"},
        {"make add(a, b) => a + b", "(make 'add' (a b) {(return (PLUS a b))})"},
        {"make show(x) => say x", "(make 'show' (x) {(say x)})"},
        {"make noop() do end", "(make 'noop')"},
        {"blueprint Dog(name) from Animal(name) do\nmake bark do say \"woof\" end\nend",
         "(blueprint 'Dog' as 'Animal' (name) [name] {(make 'bark' {(say \"woof\")})})"},
        {"blueprint Cat\nx = 1\nend", "(blueprint 'Cat' {(= x 1)})"},
        {"blueprint Cat from Animal\nend", "(blueprint 'Cat' as 'Animal')"},
        {"switch x\ncase 1, 2:\nsay \"a\"\ncase 3 do\nsay \"b\"\ndefault:\nsay \"c\"\nend",
         "(switch x case[1 2] {(say \"a\")} case[3] {(say \"b\")} else{(say \"c\")})"},
        {"match x do case 1 say 1 end", "(switch x case[1] {(say 1)})"},
        {"switch x\n\nend", "(switch x)"},
        {"switch x\ndefault do\nsay 0\nend", "(switch x else{(say 0)})"},
    });
}

// Node positions as (line, column), 0-based.
struct pos_expect {
    // Points into the node list of the test, which must stay alive and unchanged while the table
    // is in use.
    const qz_node* node;
    int line, column;
};

TEST(ParserShapes, NodePositions) {
    qz_node_list nodes;
    ASSERT_TRUE(qz_compile_source("p.qz",
                                  "if a then\n  x = f(1) + y[2]\nelif b then\n  local z = q.r\nend\n"
                                  "make h(v) => v\ngui terminal(1)\nsay \"ab {c}\"",
                                  nodes)
                    .ok());
    // The lines below index the first four statements, so a wrong count has to stop the test here.
    ASSERT_EQ(nodes.size(), 4u);
    const qz_node* iff = nodes[0].get();
    const qz_node* assign = iff->body[0].get();
    const qz_node* sum = assign->b.get();
    const qz_node* elif = iff->alt[0].get();
    const qz_node* local = elif->body[0].get();
    const qz_node* ret = nodes[1]->body[0].get();
    const qz_node* gui_call = nodes[2].get();
    // Part 0 is the literal "ab ", and part 1 holds the parsed expression c.
    const qz_node* piece = nodes[3]->a->rare().parts[1].expr.get();
    // A sum or call starts where its first operand does, but an index or attribute node sits at
    // its bracket or dot: y is at column 13 and its node at 14. The return made for => takes the
    // position of make, and local that of its keyword. The c in the string is at column 9 of its
    // line, not 0.
    const pos_expect expected[] = {
        {iff, 0, 0},           {assign, 1, 2},        {sum, 1, 6},      {sum->a.get(), 1, 6},
        {sum->b.get(), 1, 14}, {elif, 2, 0},          {local, 3, 2},    {local->b.get(), 3, 13},
        {ret, 5, 0},           {ret->a.get(), 5, 13}, {gui_call, 6, 0}, {gui_call->a.get(), 6, 0},
        {piece, 7, 9},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(expected[i].node->pos.line, expected[i].line) << "case " << i;
        EXPECT_EQ(expected[i].node->pos.column, expected[i].column) << "case " << i;
        EXPECT_EQ(expected[i].node->pos.file(), "p.qz") << "case " << i;
    }
    // The expression in the string refers to the same source record as the rest, so an error there
    // can show the enclosing text.
    EXPECT_EQ(piece->pos.src.get(), iff->pos.src.get());
}

TEST(ParserShapes, IdentifierSlotsAreInterned) {
    qz_node_list nodes;
    ASSERT_TRUE(qz_compile_source("s.qz",
                                  "say my_var.my_attr\nmake f(first_arg) do end\nimport m as alias_x\n"
                                  "blueprint B from Parent_x do end\nfor i_x in l do end\n"
                                  "try x() catch e_x end",
                                  nodes)
                    .ok());
    const qz_node* attr = nodes[0]->a.get();
    // name keeps the underscore as typed, while sym is the interned form with a space. Lookups by
    // symbol therefore treat my_attr and "my attr" as one name.
    EXPECT_EQ(attr->name, "my_attr");
    EXPECT_EQ(attr->sym, qz_intern("my attr"));
    EXPECT_EQ(attr->a->sym, qz_intern("my var"));
    EXPECT_EQ(nodes[1]->sym, qz_intern("f"));
    ASSERT_EQ(nodes[1]->rare().params.size(), 1u);
    EXPECT_EQ(nodes[1]->rare().params[0], qz_intern("first arg"));
    // An import uses sym for the module and sym2 for the alias; a blueprint uses sym2 for its
    // parent.
    EXPECT_EQ(nodes[2]->sym, qz_intern("m"));
    EXPECT_EQ(nodes[2]->sym2, qz_intern("alias x"));
    EXPECT_EQ(nodes[3]->sym2, qz_intern("Parent x"));
    EXPECT_EQ(nodes[4]->sym, qz_intern("i x"));
    EXPECT_EQ(nodes[5]->sym, qz_intern("e x"));
}

// The enum and the word table are separate lists tied only by position. A word added to one has to
// go in at the same index in the other, and in this list.
TEST(ParserShapes, KeywordIdsFollowTheKeywordTable) {
    const std::pair<qz_kw, const char*> ids[] = {
        {KW_SAY, "say"},
        {KW_ASK, "ask"},
        {KW_IF, "if"},
        {KW_THEN, "then"},
        {KW_ELIF, "elif"},
        {KW_ELSE, "else"},
        {KW_AND, "and"},
        {KW_OR, "or"},
        {KW_NOT, "not"},
        {KW_REPEAT, "repeat"},
        {KW_TIMES, "times"},
        {KW_WHILE, "while"},
        {KW_FOR, "for"},
        {KW_TO, "to"},
        {KW_STEP, "step"},
        {KW_DO, "do"},
        {KW_END, "end"},
        {KW_MAKE, "make"},
        {KW_CALL, "call"},
        {KW_RETURN, "return"},
        {KW_RUN, "run"},
        {KW_LOCAL, "local"},
        {KW_GLOBAL, "global"},
        {KW_BREAK, "break"},
        {KW_CONTINUE, "continue"},
        {KW_TRACK, "track"},
        {KW_UNTRACK, "untrack"},
        {KW_FILE, "file"},
        {KW_WAIT, "wait"},
        {KW_SECOND, "second"},
        {KW_SECONDS, "seconds"},
        {KW_MS, "ms"},
        {KW_CHANCE, "chance"},
        {KW_WATCH, "watch"},
        {KW_UNWATCH, "unwatch"},
        {KW_INSPECT, "inspect"},
        {KW_FUZZY, "fuzzy"},
        {KW_IN, "in"},
        {KW_IMPORT, "import"},
        {KW_AS, "as"},
        {KW_TRY, "try"},
        {KW_CATCH, "catch"},
        {KW_FINALLY, "finally"},
        {KW_THROW, "throw"},
        {KW_BLUEPRINT, "blueprint"},
        {KW_FROM, "from"},
        {KW_SWITCH, "switch"},
        {KW_MATCH, "match"},
        {KW_CASE, "case"},
        {KW_DEFAULT, "default"},
        {KW_HINT, "hint"},
        {KW_WARN, "warn"},
        {KW_STRICTNESS, "strictness"},
        {KW_NONE, "None"},
        {KW_TRUE, "True"},
        {KW_FALSE, "False"},
    };
    // Fails when the enum grows but this list does not, so a new id can't go unchecked.
    EXPECT_EQ(std::size(ids), size_t{KW_COUNT});
    for (const auto& [id, text] : ids) EXPECT_STREQ(QZ_KEYWORDS[id], text);
}

TEST(ParserShapes, EmptyTokenListIsAnEmptyProgram) {
    qz_node_list nodes;
    // qz_lex gives an EOF token even for empty text, so a list with no tokens comes from a direct
    // call like this one. It must succeed without reading a first token.
    EXPECT_TRUE(qz_parse_program(qz_token_list{}, nodes).ok());
    EXPECT_TRUE(nodes.empty());
}

}  // namespace
