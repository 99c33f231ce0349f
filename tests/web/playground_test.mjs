// Browser tests of the web playground: the built site folder is served on the
// loopback address and driven in the system's headless Chromium.
//
//   node tests/web/playground_test.mjs build-web/site
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, resolve, dirname, basename } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const site = resolve(process.argv[2] || 'build-web/site');
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

function serve(folder) {
  const server = createServer((req, res) => {
    const path = join(folder, decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/\/$/, '/index.html'));
    if (!path.startsWith(folder) || !existsSync(path)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(path)] || 'application/octet-stream' });
    res.end(readFileSync(path));
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

let passed = 0, failed = 0;
async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}\n     ${String(e.stack || e).split('\n').join('\n     ')}`);
  }
}
function expectEqual(actual, expected, what) {
  if (actual !== expected)
    throw new Error(`${what}:\n--- expected\n${expected}\n--- actual\n${actual}`);
}

const plain = (s) => s.replace(/\x1b\[[0-9;]*m/g, '');

// The golden scripts that need nothing outside the interpreter: no input, no
// arguments, environment or fixture files, and none of the file, shell or
// window folders.
// The page allows 1000 nested calls, not 10000: the browser's stack is smaller.
const DEEPER_THAN_THE_PAGE = new Set(['calls/functions.qz', 'calls/runaway_recursion.qz']);
// Running out of memory is caught as a C++ exception, which the web build leaves
// out: the page reports the failure and starts a fresh interpreter instead.
const NEEDS_EXCEPTIONS = new Set(['robust/number_limits.qz']);

function goldenCases() {
  const SKIP_FOLDERS = new Set(['builtins_files', 'gui', 'projects', 'runner', 'runners', 'shell']);
  const root = join(repo, 'tests/scripts');
  const cases = [];
  for (const folder of readdirSync(root).sort()) {
    if (SKIP_FOLDERS.has(folder)) continue;
    for (const file of readdirSync(join(root, folder)).sort()) {
      if (!file.endsWith('.qz')) continue;
      const base = join(root, folder, file.slice(0, -3));
      if (['.in', '.args', '.env', '.files'].some((ext) => existsSync(base + ext))) continue;
      const source = readFileSync(base + '.qz', 'utf8');
      if (DEEPER_THAN_THE_PAGE.has(`${folder}/${file}`) || NEEDS_EXCEPTIONS.has(`${folder}/${file}`)) continue;
      cases.push({ name: `${folder}/${file}`, file, source, path: base + '.qz' });
    }
  }
  // The desktop runner reads each case's expectations (inline or in files).
  const expected = JSON.parse(execFileSync('python3', [join(repo, 'tests/golden.py'), '--expected',
                                                       ...cases.map((c) => c.path)], { encoding: 'utf8' }));
  for (const c of cases) {
    const e = expected[c.path];
    Object.assign(c, { out: e.out, err: e.err, status: Number(e.status.trim()) });
  }
  return cases;
}

const server = await serve(site);
const url = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(join(tmpdir(), 'qzweb'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

try {
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await page.goto(url);
  // Informational: from the start of navigation to the end of a first run.
  const firstRunMs = await page.evaluate(async () => {
    await window.playground.ready;
    await window.playground.runProgram('say "warm-up"\n');
    return performance.now();
  });
  console.log(`first run done ${Math.round(firstRunMs)} ms after navigation started`);

  // Runs a program through the page; its status and the two streams as text.
  const run = (source, name = 'main.qz') => page.evaluate(async (source, name) => {
    const status = await window.playground.runProgram(source, name);
    return { status, out: window.playground.stdout(), err: window.playground.stderr() };
  }, source, name);

  await check('say prints to the output pane', async () => {
    await page.evaluate(() => { document.getElementById('code').value = 'say "Hello"\nsay 1 + 2\n'; });
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Finished'));
    expectEqual(await page.$eval('#output', (e) => e.textContent), 'Hello\n3\n', 'output pane');
  });

  await check('colours become styled text', async () => {
    const r = await run('say color_text("warm", "red")\n');
    const style = await page.$eval('#output span', (e) => [e.textContent, e.style.color]);
    expectEqual(plain(r.out), 'warm\n', 'text');
    expectEqual(style.join('|'), 'warm|rgb(221, 51, 51)', 'span');
  });

  await check('an error reports its excerpt and caret', async () => {
    const r = await run('x = 1\nsay x + nothing_here\n');
    expectEqual(r.status, 1, 'status');
    const shown = await page.$eval('#output', (e) => e.textContent);
    if (!/line 2/.test(shown) || !shown.includes('say x + nothing_here') || !/\^/.test(shown))
      throw new Error(`no excerpt with caret in:\n${shown}`);
  });

  await check('ask waits for the input line', async () => {
    const done = page.evaluate(() => window.playground.runProgram('name = ask("Name? ")\nsay "Hi " + name\n'));
    await page.waitForSelector('#input-form:not([hidden])');
    await page.type('#input-line', 'Ada');
    await page.keyboard.press('Enter');
    expectEqual(await done, 0, 'status');
    expectEqual(await page.$eval('#output', (e) => e.textContent), 'Name? Ada\nHi Ada\n', 'output pane');
  });

  // Starts a program, presses Stop after a moment; its status, or 'still running'.
  const runAndStop = async (source) => {
    const done = page.evaluate((s) => window.playground.runProgram(s), source);
    await new Promise((ok) => setTimeout(ok, 300));
    await page.click('#stop');
    return Promise.race([done, new Promise((ok) => setTimeout(() => ok('still running'), 5000))]);
  };

  await check('Stop ends a runaway loop, a long wait and an unanswered ask', async () => {
    for (const source of ['while true do end\n', 'n = 0\nwhile true do\n  n += 1\nend\n', 'wait 60 seconds\n',
                          'x = ask("never? ")\n']) {
      expectEqual(await runAndStop(source), 130, `status after Stop of ${JSON.stringify(source)}`);
      const report = plain(await page.evaluate(() => window.playground.stderr()));
      if (report.trim() !== 'Interrupted') throw new Error(`no Interrupted report but:\n${report}`);
    }
  });

  await check('a button reads an input box; a timer fires', async () => {
    const done = page.evaluate(() => window.playground.runProgram([
      'gui_window("Form", 300, 150)',
      'box = gui_input("")',
      'make greet() do',
      '  say "Hello, " + gui_get(box)',
      '  gui_close()',
      'end',
      'gui_button("Greet", greet)',
      'make tick() do',
      '  say "tick"',
      'end',
      'after(30, tick)',
      'gui_start()',
      'say "closed"',
      '',
    ].join('\n')));
    await page.waitForSelector('#window-client input.qz-control');
    await page.waitForFunction(() => window.playground.stdout().includes('tick'));
    await page.type('#window-client input.qz-control', 'Ada');
    await page.click('#window-client button.qz-control');
    expectEqual(await done, 0, 'status');
    expectEqual(plain(await page.evaluate(() => window.playground.stdout())), 'tick\nHello, Ada\nclosed\n', 'output');
    expectEqual(await page.$eval('#window-panel', (e) => e.hidden), true, 'panel hidden after gui_close');
  });

  await check('a drawing paints the canvas in its colours', async () => {
    const r = await run([
      'gui_window("Art", 200, 100)',
      'draw_rect(10, 10, 50, 40, "#FF0000")',
      'draw_circle(150, 50, 20, "#0000FF")',
      'wait 50 ms',
      '',
    ].join('\n'));
    expectEqual(r.status, 0, 'status');
    const px = await page.evaluate(() => {
      const ctx = document.getElementById('canvas').getContext('2d');
      const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3)).join(',');
      return [at(30, 30), at(150, 50), at(100, 90)];
    });
    expectEqual(px[0], '255,0,0', 'inside the rectangle');
    expectEqual(px[1], '0,0,255', 'inside the circle');
    if (px[2] === px[0] || px[2] === px[1]) throw new Error(`background painted over: ${px[2]}`);
  });

  await check('a key press moves a shape', async () => {
    const done = page.evaluate(() => window.playground.runProgram([
      'gui_window("Keys", 200, 100)',
      'x = 10',
      'make draw() do',
      '  clear_canvas()',
      '  draw_rect(x, 10, 20, 20, "green")',
      'end',
      'make pressed(key) do',
      '  if key == "Right" then',
      '    global x = x + 100',
      '  end',
      '  draw()',
      'end',
      'on_key(pressed)',
      'draw()',
      'gui_start()',
      'say x',
      '',
    ].join('\n')));
    await page.waitForSelector('#window-panel:not([hidden])');
    const green = (x) => page.evaluate((x) => {
      const d = document.getElementById('canvas').getContext('2d').getImageData(x, 20, 1, 1).data;
      return d[1] > 100 && d[0] < 50 && d[2] < 50;
    }, x);
    await page.waitForFunction(() => {
      const d = document.getElementById('canvas').getContext('2d').getImageData(20, 20, 1, 1).data;
      return d[1] > 100 && d[0] < 50;
    });
    await page.focus('#window-panel');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => {
      const d = document.getElementById('canvas').getContext('2d').getImageData(120, 20, 1, 1).data;
      return d[1] > 100 && d[0] < 50;
    }, { timeout: 3000 });
    if (await green(20)) throw new Error('the old square is still there');
    await page.click('#window-close');
    expectEqual(await done, 0, 'status');
    expectEqual(plain(await page.evaluate(() => window.playground.stdout())), '110\n', 'gui_start returned after the close');
  });

  const cases = goldenCases();
  await check(`golden scripts through the page (${cases.length})`, async () => {
    const failures = [];
    for (const c of cases) {
      let r;
      try {
        r = await run(c.source, c.file);
      } catch (e) {
        failures.push(`${c.name}: ${String(e).split('\n')[0]}`);
        await page.reload();
        await page.evaluate(() => window.playground.ready);
        continue;
      }
      const got = { out: plain(r.out), err: plain(r.err), status: r.status };
      for (const key of ['out', 'err', 'status'])
        if (got[key] !== c[key]) failures.push(`${c.name}: ${key} differs\n--- expected\n${c[key]}\n--- actual\n${got[key]}`);
    }
    if (failures.length) throw new Error(`${failures.length} of ${cases.length} differ:\n${failures.join('\n')}`);
  });

  // Calls nested below the limit can still outgrow the browser's stack (each
  // call of a function of statements takes several frames): the page reports
  // it as a runtime error and goes on with a fresh interpreter.
  await check('a recursion too deep for the browser is reported, and the page goes on', async () => {
    const r = await run('make f(n) do\n  if n == 0 then return 0 end\n  return 1 + f(n - 1)\nend\nsay f(999)\n');
    const out = plain(r.out + r.err);
    if (out !== '999\n' && !(r.status === 1 && out.startsWith('Runtime Error: ')))
      throw new Error(`neither the result nor a runtime error: status ${r.status}\n${out}`);
    expectEqual(plain((await run('say "after"\n')).out), 'after\n', 'next run');
  });

  await check('recursion past the limit is a runtime error, and the page goes on', async () => {
    const r = await run('make down(n) => down(n + 1)\ntry down(0) catch e say e end\nsay "after"\n');
    expectEqual(plain(r.out), 'Too much recursion: more than 1000 calls are nested (does a function keep calling itself?)\nafter\n', 'output');
  });

  await check('no script errors on the page', async () => expectEqual(pageErrors.join('\n'), '', 'page errors'));
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}

console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
