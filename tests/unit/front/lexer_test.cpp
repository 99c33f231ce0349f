/*
 * Runs qz_lex over short source texts and checks the tokens, positions, values and errors that
 * come back. The lex helper makes the call for sources that must succeed, and stream joins its
 * tokens into one line, so a case can be a pair of strings. Tests that need another start
 * position, an enclosing source or a failure call qz_lex themselves. Lines and columns are
 * 0-based, and columns count bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "front/lexer.hpp"

namespace {

// Looks the name up by the numeric value of the kind, so the order here must follow the QZ_TOK
// values. kind must be from 0 to 36.
const char* kind_name(int kind) {
    static const char* const names[] = {
        "INT", "FLOAT", "TEXT", "IDENT", "KW", "+",  "-",  "*",  "/", "%",  "^",   "+=", "-=",
        "*=",  "/=",    "%=",   "^=",    "=",  "=>", "==", "!=", "<", ">",  "<=",  ">=", "(",
        ")",   "[",     "]",    "{",     "}",  ",",  ":",  ".",  "@", "NL", "EOF",
    };
    return names[kind];
}

qz_token_list lex(const std::string& text) {
    qz_token_list tokens;
    qz_error err = qz_lex("t.qz", text, 0, 0, nullptr, tokens);
    EXPECT_TRUE(err.ok()) << text << ": " << err.message;
    return tokens;
}

// Tokens as "KIND" or "KIND(text)"; operators, NEWLINE and EOF show their text only when it differs.
std::string stream(const std::string& text) {
    std::string s;
    for (const qz_token& t : lex(text)) {
        if (!s.empty()) s += ' ';
        s += kind_name(t.kind);
        // A newline made from ';' has text and prints as NL(;), while a real line break prints as
        // plain NL.
        bool named = t.kind <= QZ_TOK_KEYWORD || (t.kind == QZ_TOK_NEWLINE && t.has_text);
        if (named) s += "(" + t.text + ")";
    }
    return s;
}

struct stream_case {
    const char* source;
    const char* tokens;
};

TEST(Lexer, TokenStreams) {
    // An exponent needs a digit, so 1e gives 1 and the name e. A leading dot is its own token, so
    // .5 is no float though 2. is one. Underscores in names become spaces, and an unknown escape
    // such as \q keeps only its letter.
    const stream_case cases[] = {
        {"", "EOF"},
        {"a;b", "IDENT(a) NL(;) IDENT(b) EOF"},
        {"a\nb", "IDENT(a) NL IDENT(b) EOF"},
        {"x = 1 # note\n", "IDENT(x) = INT(1) NL EOF"},
        {"# only a comment", "EOF"},
        {"/* a\nb */ c", "IDENT(c) EOF"},
        {"a/**/b", "IDENT(a) IDENT(b) EOF"},
        {"+ - * / % ^ += -= *= /= %= ^= = => == != < > <= >=",
         "+ - * / % ^ += -= *= /= %= ^= = => == != < > <= >= EOF"},
        {"( ) [ ] { } , : . @", "( ) [ ] { } , : . @ EOF"},
        {"a/b", "IDENT(a) / IDENT(b) EOF"},
        {"1.5 2. 3e4 3E-4 1.5e+2 12 007",
         "FLOAT(1.5) FLOAT(2.) FLOAT(3e4) FLOAT(3E-4) FLOAT(1.5e+2) INT(12) INT(007) EOF"},
        {"1e", "INT(1) IDENT(e) EOF"},
        {"2e+", "INT(2) IDENT(e) + EOF"},
        {"12abc", "INT(12) IDENT(abc) EOF"},
        {".5", ". INT(5) EOF"},
        {"x.y.z", "IDENT(x) . IDENT(y) . IDENT(z) EOF"},
        {"my_name __x__ say_", "IDENT(my name) IDENT(  x  ) IDENT(say ) EOF"},
        {"None True False true on gui", "KW(None) KW(True) KW(False) IDENT(true) IDENT(on) IDENT(gui) EOF"},
        {"a != b", "IDENT(a) != IDENT(b) EOF"},
        {"\t \r\n", "NL EOF"},
        {"'say \"hi\"' \"it's\"", "TEXT(say \"hi\") TEXT(it's) EOF"},
        {"\"a\\nb\\t\\r\\\\\\\"\\q\"", "TEXT(a\nb\t\r\\\"q) EOF"},
        {"\"line\nbreak\" x", "TEXT(line\nbreak) IDENT(x) EOF"},
        {"\"\\{x}\"", "TEXT({x}) EOF"},
    };
    for (const stream_case& c : cases) EXPECT_EQ(stream(c.source), c.tokens) << c.source;
}

TEST(Lexer, PositionsCountBytesAndLines) {
    qz_token_list t = lex("a = 'x\ny' b\n  /* c\n */ d");
    ASSERT_EQ(t.size(), 7u);  // a = TEXT b NL d EOF
    const int expected[][2] = {{0, 0}, {0, 2}, {0, 4}, {1, 3}, {1, 4}, {3, 4}, {3, 5}};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].pos.line, expected[i][0]) << i;
        EXPECT_EQ(t[i].pos.column, expected[i][1]) << i;
    }
}

TEST(Lexer, EveryTokenSharesOneSourceRecord) {
    qz_token_list t = lex("x = \"{y}\"\nsay x");
    ASSERT_TRUE(t[0].pos.src);
    EXPECT_EQ(t[0].pos.src->file, "t.qz");
    EXPECT_EQ(t[0].pos.src->text, "x = \"{y}\"\nsay x");
    for (const qz_token& tok : t) EXPECT_EQ(tok.pos.src.get(), t[0].pos.src.get());
}

TEST(Lexer, EmptyTextIsOneEofAtTheStartingPosition) {
    qz_token_list tokens;
    // The EOF token takes the given start position unchanged, and an empty file name reads as
    // <stdin>.
    ASSERT_TRUE(qz_lex("", "", 3, 7, nullptr, tokens).ok());
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].kind, QZ_TOK_EOF);
    EXPECT_FALSE(tokens[0].has_text);
    EXPECT_EQ(tokens[0].pos.line, 3);
    EXPECT_EQ(tokens[0].pos.column, 7);
    EXPECT_EQ(tokens[0].pos.file(), "<stdin>");
}

TEST(Lexer, PieceLexedInsideEnclosingSource) {
    auto outer = qz_source_new("main.qz", "say \"ab {x +\n y}\"");
    qz_token_list tokens;
    // x is the tenth byte of the outer text, hence start column 9. After the line break the column
    // restarts at 0, not 9, which puts y at 1.
    ASSERT_TRUE(qz_lex("main.qz", "x +\n y", 0, 9, outer, tokens).ok());
    ASSERT_EQ(tokens.size(), 5u);  // x + NL y EOF
    EXPECT_EQ(tokens[0].pos.src.get(), outer.get());
    EXPECT_EQ(tokens[0].pos.column, 9);
    EXPECT_EQ(tokens[3].pos.line, 1);
    EXPECT_EQ(tokens[3].pos.column, 1);
}

TEST(Lexer, NumbersCarryValueAndKind) {
    // 150 and 0.25 have exact binary values, so plain equality holds. The value of 2. equals 2,
    // yet it stays marked as a float.
    qz_token_list t = lex("12 1.5e+2 0.25 2.");
    EXPECT_EQ(t[0].number, 12);
    EXPECT_FALSE(t[0].is_float);
    EXPECT_EQ(t[1].number, 150);
    EXPECT_TRUE(t[1].is_float);
    EXPECT_EQ(t[2].number, 0.25);
    EXPECT_EQ(t[3].number, 2);
    EXPECT_TRUE(t[3].is_float);
}

TEST(Lexer, IdentifiersAndKeywordsAreInterned) {
    qz_token_list t = lex("my_var end");
    // Equal names share one symbol, so sym is compared directly. keyword is -1 for a plain name,
    // else an index into QZ_KEYWORDS.
    EXPECT_EQ(t[0].sym, qz_intern("my var"));
    EXPECT_EQ(t[0].keyword, -1);
    EXPECT_EQ(t[1].kind, QZ_TOK_KEYWORD);
    EXPECT_EQ(t[1].sym, qz_intern("end"));
    EXPECT_STREQ(QZ_KEYWORDS[t[1].keyword], "end");
}

TEST(Lexer, KeywordTableHasTheFiftySixWords) {
    int count = 0;
    while (QZ_KEYWORDS[count]) ++count;
    EXPECT_EQ(count, 56);
    EXPECT_STREQ(QZ_KEYWORDS[0], "say");
    EXPECT_STREQ(QZ_KEYWORDS[55], "False");
    // Every keyword lexes as itself.
    for (int i = 0; i < count; ++i) {
        qz_token_list t = lex(QZ_KEYWORDS[i]);
        EXPECT_EQ(t[0].kind, QZ_TOK_KEYWORD) << QZ_KEYWORDS[i];
        EXPECT_EQ(t[0].keyword, i);
    }
}

// One part of an interpolated string: kind 0 is literal text, kind 1 the source of an expression.
// Literal parts carry position 0, 0; an expression carries that of its first byte after the brace.
struct piece {
    int kind;
    const char* text;
    int line, column;
};

// value is the whole string with escapes resolved and interpolation braces still in place. An
// empty expected list means the token was not split at all.
void expect_pieces(const std::string& source, const char* value, std::vector<piece> expected) {
    qz_token_list t = lex(source);
    ASSERT_EQ(t[0].kind, QZ_TOK_TEXT) << source;
    EXPECT_EQ(t[0].text, value) << source;
    ASSERT_EQ(t[0].parts.size(), expected.size()) << source;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t[0].parts[i].kind, expected[i].kind) << source << " piece " << i;
        EXPECT_EQ(t[0].parts[i].text, expected[i].text) << source << " piece " << i;
        EXPECT_EQ(t[0].parts[i].line, expected[i].line) << source << " piece " << i;
        EXPECT_EQ(t[0].parts[i].column, expected[i].column) << source << " piece " << i;
    }
}

TEST(Lexer, InterpolationPieces) {
    expect_pieces("\"a{x}b\"", "a{x}b", {{0, "a", 0, 0}, {1, "x", 0, 3}, {0, "b", 0, 0}});
    // The quote is at column 2 and the first brace at 3, so x is at 4 and y at 7. No empty literal
    // part appears around the expressions.
    expect_pieces("  '{x}{y}'", "{x}{y}", {{1, "x", 0, 4}, {1, "y", 0, 7}});
    expect_pieces("\"\\{x}\"", "{x}", {});
    expect_pieces("\"no braces\"", "no braces", {});
    // A quoted closing brace inside the expression does not end it.
    expect_pieces("\"v: {d['}'] }!\"", "v: {d['}'] }!", {{0, "v: ", 0, 0}, {1, "d['}'] ", 0, 5}, {0, "!", 0, 0}});
    // Nested braces and escaped quotes inside nested quotes are kept verbatim.
    expect_pieces("\"{ {1: 2}[1] }{f(\"\\\"}\")}\"", "{ {1: 2}[1] }{f(\"\\\"}\")}",
                  {{1, " {1: 2}[1] ", 0, 2}, {1, "f(\"\\\"}\")", 0, 15}});
    // Escapes in literal pieces; a piece on a later line keeps its own position.
    expect_pieces("\"a\\tb\n{x}\"", "a\tb\n{x}", {{0, "a\tb\n", 0, 0}, {1, "x", 1, 1}});
}

struct lex_error_case {
    const char* source;
    const char* title;
    const char* message;
    int line, column;  // 0-based, as stored
};

// An unclosed string, brace or comment is reported where the string or comment opens, not at the
// end of the text. Bytes are read one by one, so a two-byte letter is reported by its first byte.
// In the x[' case the inner quote is never closed and swallows the brace.
TEST(Lexer, Errors) {
    const lex_error_case cases[] = {
        {"x = !a", "Illegal Character", "'=' expected after '!'", 0, 4},
        {"a $ b", "Illegal Character", "'$'", 0, 2},
        {"a\n  & b", "Illegal Character", "'&'", 1, 2},
        {"say \xc3\xa9", "Illegal Character", "'\xc3'", 0, 4},
        {"x = 1.2.3", "Invalid Syntax", "Invalid number", 0, 4},
        {"say \"abc", "Invalid Syntax", "Unclosed string (expected \")", 0, 4},
        {"say 'abc\n\ndef", "Invalid Syntax", "Unclosed string (expected ')", 0, 4},
        {"say \"abc\\", "Invalid Syntax", "Unclosed string (expected \")", 0, 4},
        {"say \"{x", "Invalid Syntax", "Unclosed '{' in string interpolation", 0, 4},
        {"say \"{x['}", "Invalid Syntax", "Unclosed '{' in string interpolation", 0, 4},
        {"say \"{x}", "Invalid Syntax", "Unclosed string (expected \")", 0, 4},
        {"a\n /* x", "Invalid Syntax", "Unclosed block comment (expected */)", 1, 1},
        {"/* x *", "Invalid Syntax", "Unclosed block comment (expected */)", 0, 0},
    };
    for (const lex_error_case& c : cases) {
        qz_token_list tokens;
        qz_error err = qz_lex("t.qz", c.source, 0, 0, nullptr, tokens);
        // The kind is lexical even where the title reads Invalid Syntax.
        EXPECT_EQ(err.kind, QZ_ERR_LEXICAL) << c.source;
        EXPECT_EQ(err.title, c.title) << c.source;
        EXPECT_EQ(err.message, c.message) << c.source;
        EXPECT_EQ(err.pos.line, c.line) << c.source;
        EXPECT_EQ(err.pos.column, c.column) << c.source;
        EXPECT_EQ(err.pos.file(), "t.qz") << c.source;
        // Tokens read before the error, such as x and = in the first case, are not handed out.
        EXPECT_TRUE(tokens.empty()) << c.source;
    }
}

TEST(Lexer, DescribeToken) {
    qz_token_list t = lex("x;\n+");
    EXPECT_EQ(qz_token_describe(nullptr), "token");
    EXPECT_EQ(qz_token_describe(&t[0]), "x");
    EXPECT_EQ(qz_token_describe(&t[1]), "newline");  // made from ';'
    EXPECT_EQ(qz_token_describe(&t[2]), "newline");
    EXPECT_EQ(qz_token_describe(&t[3]), "+");
    EXPECT_EQ(qz_token_describe(&t[4]), "end of file");
    qz_token textless;
    textless.kind = QZ_TOK_RPAREN;
    EXPECT_EQ(qz_token_describe(&textless), "symbol");
}

}  // namespace
