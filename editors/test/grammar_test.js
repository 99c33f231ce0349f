// Tokenises the fixtures with the Quazelle grammar and checks the scopes of the
// tricky spots, the language configuration's indentation and folding rules, and
// (given a quazelle binary) that the grammar knows every builtin name.
// Usage: node grammar_test.js [path/to/quazelle]
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const here = __dirname;
const extension = path.join(here, '..', 'vscode');
const grammarPath = path.join(extension, 'syntaxes', 'quazelle.tmLanguage.json');

// [line that contains the spot, the spot's text, its occurrence on that line (from 0),
//  a scope the spot must have, a scope it must not have]
const CASES = [
  ['# A fixture', 'fixture', 0, 'comment.line.number-sign.quazelle', null],
  ['say "not code"', 'say', 0, 'comment.block.quazelle', 'keyword.other.quazelle'],
  ['blueprint Hero', 'blueprint', 0, 'storage.type.class.quazelle', null],
  ['blueprint Hero', 'Hero', 0, 'entity.name.type.class.quazelle', null],
  ['blueprint Hero', 'Entity', 0, 'entity.other.inherited-class.quazelle', null],
  ['make level_up', 'level_up', 0, 'entity.name.function.quazelle', null],
  ['reached level', 'name', 0, 'meta.interpolation.quazelle', null],
  ['reached level', 'name', 0, 'variable.other.quazelle', null],
  ['reached level', ' reached level ', 0, 'string.quoted.double.quazelle', 'meta.interpolation.quazelle'],
  ['reached level', '+', 0, 'keyword.operator.arithmetic.quazelle', null],
  ['reached level', '1', 0, 'constant.numeric.quazelle', null],
  ['reached level', '!', 0, 'string.quoted.double.quazelle', 'meta.interpolation.quazelle'],
  ['make add', 'add', 0, 'entity.name.function.quazelle', null],
  ['make add', '=>', 0, 'keyword.operator.arrow.quazelle', null],
  ['say "if then end', 'if', 0, 'string.quoted.double.quazelle', 'keyword.control.conditional.quazelle'],
  ['say "if then end', 'end', 0, 'string.quoted.double.quazelle', 'keyword.control.flow.quazelle'],
  ["say 'single", 'x', 0, 'meta.interpolation.quazelle', null],
  ["say 'single", '\\{', 0, 'constant.character.escape.quazelle', null],
  ["say 'single", 'not', 0, 'string.quoted.single.quazelle', 'meta.interpolation.quazelle'],
  ['x = 3.5e2', '3.5e2', 0, 'constant.numeric.quazelle', null],
  ['x = 3.5e2', '# a comment', 0, 'comment.line.number-sign.quazelle', null],
  ['x = 3.5e2', 'x', 0, 'variable.other.quazelle', 'comment.line.number-sign.quazelle'],
  ['if 3 not in items', 'not in', 0, 'keyword.operator.membership.quazelle', 'keyword.operator.logical.quazelle'],
  ['if 3 not in items', 'and', 0, 'keyword.operator.logical.quazelle', null],
  ['if 3 not in items', '>=', 0, 'keyword.operator.comparison.quazelle', null],
  ['if 3 not in items', '"player"', 0, 'meta.interpolation.quazelle', null],
  ['if 3 not in items', ' is in', 0, 'string.quoted.double.quazelle', 'keyword.operator.membership.quazelle'],
  ['if 3 not in items', 'end', 0, 'keyword.control.flow.quazelle', 'string.quoted.double.quazelle'],
  ['track file', 'track file', 0, 'keyword.other.teaching.quazelle', null],
  ['fuzzy strictness', 'fuzzy strictness', 0, 'keyword.other.teaching.quazelle', null],
  ['double = make(n)', 'make', 0, 'storage.type.function.quazelle', 'entity.name.function.quazelle'],
  ['say len(items)', 'len', 0, 'support.function.builtin.quazelle', null],
  ['say len(items)', 'my_len', 0, 'variable.other.quazelle', 'support.function.builtin.quazelle'],
  ['say len(items)', 'count', 0, 'variable.other.quazelle', 'support.function.builtin.quazelle'],
  ['braces"', '"a"', 0, 'meta.interpolation.quazelle', null],
  ['braces"', ' braces', 0, 'string.quoted.double.quazelle', 'meta.interpolation.quazelle'],
];

// [line, does it indent the next line, does it go back one level, does it start a fold]
const INDENT_CASES = [
  ['if score > 10 then', true, false, true],
  ['if score > 10 then say "big" end', false, false, false],
  ['repeat 3 times', true, false, true],
  ['for i = 1 to 10 do  # count', true, false, true],
  ['make greet(name) do', true, false, true],
  ['make add(a, b) => a + b', false, false, false],
  ['blueprint Cat', true, false, true],
  ['say "I like to do"', false, false, false],
  ['else', true, true, true],
  ['elif x then', true, true, true],
  ['catch err', true, true, true],
  ['  end', false, true, false],
];

let failures = 0;
function fail(message) {
  failures++;
  console.log('FAIL ' + message);
}

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
  await oniguruma.loadWASM(wasm);
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scopeName) => scopeName === 'source.quazelle'
      ? vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath) : null,
  });
  return registry.loadGrammar('source.quazelle');
}

function tokenise(grammar, text) {
  let stack = vsctm.INITIAL;
  return text.split('\n').map((line) => {
    const result = grammar.tokenizeLine(line, stack);
    stack = result.ruleStack;
    return { line, tokens: result.tokens };
  });
}

// The scopes of every token that the spot covers, so a spot split over tokens is checked whole.
function scopesAt(tokens, start, length) {
  return tokens.filter((t) => t.startIndex < start + length && t.endIndex > start).map((t) => t.scopes);
}

function checkScopes(lines) {
  for (const [lineMark, spot, occurrence, want, avoid] of CASES) {
    const entry = lines.find((l) => l.line.includes(lineMark));
    if (!entry) { fail(`no fixture line contains ${lineMark}`); continue; }
    let at = -1;
    for (let i = 0; i <= occurrence; i++) at = entry.line.indexOf(spot, at + 1);
    if (at < 0) { fail(`"${spot}" not found in: ${entry.line}`); continue; }
    for (const scopes of scopesAt(entry.tokens, at, spot.length)) {
      if (want && !scopes.includes(want)) fail(`"${spot}" in "${entry.line}" lacks ${want}: ${scopes.join(' ')}`);
      if (avoid && scopes.includes(avoid)) fail(`"${spot}" in "${entry.line}" has ${avoid}: ${scopes.join(' ')}`);
    }
  }
}

function checkLanguageConfiguration() {
  const config = JSON.parse(fs.readFileSync(path.join(extension, 'language-configuration.json'), 'utf8'));
  const increase = new RegExp(config.indentationRules.increaseIndentPattern);
  const decrease = new RegExp(config.indentationRules.decreaseIndentPattern);
  const foldStart = new RegExp(config.folding.markers.start);
  const foldEnd = new RegExp(config.folding.markers.end);
  for (const [line, indents, dedents, folds] of INDENT_CASES) {
    if (increase.test(line) !== indents) fail(`increaseIndentPattern on "${line}" should be ${indents}`);
    if (decrease.test(line) !== dedents) fail(`decreaseIndentPattern on "${line}" should be ${dedents}`);
    if (foldStart.test(line) !== folds) fail(`folding start on "${line}" should be ${folds}`);
  }
  if (!foldEnd.test('  end')) fail('folding end should match end');
  const pairs = config.autoClosingPairs.map((p) => p.open + p.close);
  for (const pair of ['""', "''", '()', '[]', '{}']) {
    if (!pairs.includes(pair)) fail(`autoClosingPairs lacks ${pair}`);
  }
}

// Every builtin the interpreter defines is highlighted, except the turtle names that only
// exist to say what to use instead.
function checkBuiltins(binary, grammar) {
  const inspected = execFileSync(binary, ['-c', 'inspect'], { env: { ...process.env, NO_COLOR: '1' } }).toString();
  const names = [...inspected.matchAll(/^ {2}(\S+) \(function\) = <builtin /gm)].map((m) => m[1]);
  if (names.length < 50) fail(`inspect listed only ${names.length} builtins`);
  const turtle = new Set(['window', 'move', 'backward', 'turn', 'left', 'color', 'fillcolor', 'begin_fill',
    'end_fill', 'pensize', 'speed', 'home', 'turtle_clear', 'setheading', 'hideturtle', 'showturtle', 'penup',
    'pendown', 'goto', 'circle']);
  for (const name of names) {
    if (turtle.has(name)) continue;
    const [{ tokens }] = tokenise(grammar, `${name}(1)`);
    if (!tokens[0].scopes.includes('support.function.builtin.quazelle') || tokens[0].endIndex !== name.length) {
      fail(`builtin ${name} is not highlighted as one`);
    }
  }
}

async function main() {
  const grammar = await loadGrammar();
  checkScopes(tokenise(grammar, fs.readFileSync(path.join(here, 'fixtures', 'tricky.qz'), 'utf8')));
  checkLanguageConfiguration();
  if (process.argv[2]) checkBuiltins(process.argv[2], grammar);
  console.log(failures ? `${failures} failed` : 'grammar tests passed');
  process.exit(failures ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
