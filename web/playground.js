// The playground page: the editor, the output pane, the input line and the
// window panel, around the interpreter compiled to WebAssembly (quazelle.js).
'use strict';

const $ = (id) => document.getElementById(id);
const STORAGE_KEY = 'quazelle.program';
const START_PROGRAM = 'say "Hello from Quazelle!"\nrepeat 3 times do\n  say "Hip hip hooray"\nend\n';

// ---- the editor: line numbers and colours from the interpreter's lexer ----------------

// Token kinds as the lexer numbers them (src/front/lexer.hpp).
const TOKEN_CLASS = (kind) => {
  if (kind <= 1) return 't-num';
  if (kind === 2) return 't-str';
  if (kind === 3) return 't-id';
  if (kind === 4) return 't-kw';
  return 't-op';
};

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const escapeHtml = (s) => s.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' }[c]));

let quazelle = null;  // the module, once loaded

function highlight() {
  const source = $('code').value;
  const lines = source.split('\n').length;
  $('gutter').textContent = Array.from({ length: lines }, (_, i) => i + 1).join('\n');
  if (!quazelle) {
    $('highlight').textContent = source + '\n';
    return;
  }
  // Spans come as byte offsets; slice the UTF-8 bytes and decode each piece.
  const bytes = encoder.encode(source);
  const piece = (a, b) => escapeHtml(decoder.decode(bytes.subarray(a, b)));
  const spans = quazelle.UTF8ToString(quazelle.ccall('qz_web_tokens', 'number', ['string'], [source]));
  let html = '';
  let at = 0;
  const gap = (to) => {
    if (to <= at) return;
    const text = piece(at, to);
    // What the lexer skipped that is not blank is a comment.
    html += /\S/.test(text) ? text.replace(/(\S[^\n]*)/g, '<span class="t-com">$1</span>') : text;
  };
  for (const line of spans.split('\n')) {
    if (!line) continue;
    const [kind, start, end] = line.split(' ').map(Number);
    if (start < at) continue;
    gap(start);
    html += `<span class="${TOKEN_CLASS(kind)}">${piece(start, end)}</span>`;
    at = end;
  }
  gap(bytes.length);
  $('highlight').innerHTML = html + '\n';
}

function syncScroll() {
  $('highlight').style.transform = `translate(${-$('code').scrollLeft}px, ${-$('code').scrollTop}px)`;
  $('gutter').style.transform = `translateY(${-$('code').scrollTop}px)`;
}

// ---- the output pane: bytes of standard output and error, ANSI colours rendered ---------

const ANSI_COLORS = ['#000', '#d33', '#3b3', '#cc3', '#46f', '#c4c', '#3cc', '#ddd'];
const ANSI_BRIGHT = ['#777', '#f66', '#6f6', '#ff6', '#79f', '#f7f', '#6ff', '#fff'];

const output = {
  style: {},
  streams: { 1: [], 2: [] },  // the run's raw bytes per stream, for the tests
  decoders: { 1: new TextDecoder(), 2: new TextDecoder() },

  clear() {
    $('output').textContent = '';
    this.style = {};
    this.chunks = [];
    this.carry = '';
    this.streams = { 1: [], 2: [] };
  },
  carry: '',
  chunks: [],  // bytes not shown yet, as [stream, bytes] in the order written
  byte(stream, b) {
    this.streams[stream].push(b);
    const last = this.chunks[this.chunks.length - 1];
    if (last && last[0] === stream) last[1].push(b); else this.chunks.push([stream, [b]]);
    if (!this.timer) this.timer = setTimeout(() => this.flush(), 0);
  },
  flush() {
    this.timer = null;
    let text = '';
    for (const [stream, bytes] of this.chunks)
      text += this.decoders[stream].decode(new Uint8Array(bytes), { stream: true });
    this.chunks = [];
    // An escape sequence cut at the end waits for the rest.
    text = this.carry + text;
    const cut = /\x1b(\[[0-9;]*)?$/.exec(text);
    this.carry = cut ? cut[0] : '';
    if (cut) text = text.slice(0, cut.index);
    const pane = $('output');
    // Split at SGR sequences; each run of text gets the style in force.
    for (const part of text.split(/(\x1b\[[0-9;]*m)/)) {
      const sgr = /^\x1b\[([0-9;]*)m$/.exec(part);
      if (sgr) { this.apply(sgr[1]); continue; }
      if (!part) continue;
      const span = document.createElement('span');
      span.textContent = part.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '');
      Object.assign(span.style, this.style);
      pane.appendChild(span);
    }
    pane.scrollTop = pane.scrollHeight;
  },
  apply(codes) {
    for (const c of (codes || '0').split(';').map(Number)) {
      if (c === 0) this.style = {};
      else if (c === 1) this.style.fontWeight = 'bold';
      else if (c === 2) this.style.opacity = '0.7';
      else if (c === 3) this.style.fontStyle = 'italic';
      else if (c === 4) this.style.textDecoration = 'underline';
      else if (c >= 30 && c <= 37) this.style.color = ANSI_COLORS[c - 30];
      else if (c >= 90 && c <= 97) this.style.color = ANSI_BRIGHT[c - 90];
      else if (c >= 40 && c <= 47) this.style.backgroundColor = ANSI_COLORS[c - 40];
      else if (c >= 100 && c <= 107) this.style.backgroundColor = ANSI_BRIGHT[c - 100];
      else if (c === 39) delete this.style.color;
      else if (c === 49) delete this.style.backgroundColor;
    }
  },
  text(stream) { return new TextDecoder().decode(new Uint8Array(this.streams[stream])); },
};

// ---- the input line for ask and input ------------------------------------------------------

const inputs = [];  // lines typed, waiting for the program

function wantInput(on) {
  $('input-form').hidden = !on;
  if (on) $('input-line').focus();
}

function takeInput() {
  if (!inputs.length) return 0;
  const line = inputs.shift();
  const size = quazelle.lengthBytesUTF8(line) + 1;
  const ptr = quazelle._malloc(size);
  quazelle.stringToUTF8(line, ptr, size);
  return ptr;
}

$('input-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const line = $('input-line').value;
  $('input-line').value = '';
  for (const b of encoder.encode(line + '\n')) output.byte(1, b);  // echoed, as a console does
  inputs.push(line + '\n');
});

// ---- the window panel: the canvas and the controls above it ---------------------------------

const css = (c) => `rgb(${c & 255},${(c >> 8) & 255},${(c >> 16) & 255})`;

const gui = {
  nextHandle: 1,
  live: new Map(),   // handle -> element (the window and canvas too)
  window: 0,
  events: [],
  timers: new Map(),

  openWindow(title, w, h) {
    this.closeWindow();
    const panel = $('window-panel');
    panel.hidden = false;
    $('window-caption').textContent = title;
    const client = $('window-client');
    client.style.width = w + 'px';
    client.style.height = h + 'px';
    for (const el of client.querySelectorAll('.qz-control')) el.remove();
    this.window = this.nextHandle;
    this.nextHandle += 2;
    this.live.set(this.window, panel);
    this.live.set(this.window + 1, $('canvas'));
    this.placeCanvas(0, 0, w, h);
    this.events = [];
    panel.focus();
    return this.window;
  },
  closeWindow() {
    if (!this.window) return;
    $('window-panel').hidden = true;
    for (const el of $('window-client').querySelectorAll('.qz-control')) el.remove();
    for (const t of this.timers.values()) clearTimeout(t);
    this.timers.clear();
    this.live.clear();
    this.window = 0;
  },
  placeCanvas(x, y, w, h) {
    const canvas = $('canvas');
    Object.assign(canvas.style, { left: x + 'px', top: y + 'px' });
    canvas.width = Math.max(0, w);
    canvas.height = Math.max(0, h);
  },
  focus() { $('window-panel').focus(); },
  createControl(kind, text, x, y, w, h, id) {
    const el = document.createElement(['span', 'input', 'button'][kind]);
    el.className = 'qz-control';
    if (kind === 1) el.value = text; else el.textContent = text;
    Object.assign(el.style, { left: x + 'px', top: y + 'px', width: w + 'px', height: h + 'px' });
    // Buttons leave the keyboard with the window, as key handlers expect.
    if (kind === 2) {
      el.tabIndex = -1;
      el.addEventListener('mousedown', (e) => e.preventDefault());
      el.addEventListener('click', () => this.events.push([4, id]));
    }
    $('window-client').appendChild(el);
    const handle = this.nextHandle++;
    this.live.set(handle, el);
    return handle;
  },
  raiseControl(handle) {
    const el = this.live.get(handle);
    if (el) $('window-client').appendChild(el);
  },
  alive(handle) { return this.live.has(handle); },
  getText(handle) {
    const el = this.live.get(handle);
    if (!el) return null;
    if (handle === this.window) return $('window-caption').textContent;
    if (handle === this.window + 1) return '';
    return el.tagName === 'INPUT' ? el.value : el.textContent;
  },
  setText(handle, text) {
    const el = this.live.get(handle);
    if (!el) return false;
    if (handle === this.window) $('window-caption').textContent = text;
    else if (handle === this.window + 1) { /* the canvas shows no text of its own */ }
    else if (el.tagName === 'INPUT') el.value = text;
    else el.textContent = text;
    return true;
  },
  startTimer(id, ms) {
    if (!this.window) return false;
    this.killTimer(id);
    this.timers.set(id, setTimeout(() => { this.timers.delete(id); this.events.push([5, id]); }, ms));
    return true;
  },
  killTimer(id) {
    clearTimeout(this.timers.get(id));
    this.timers.delete(id);
  },
  nextEvent() { return this.events.shift(); },

  beginPaint(background) {
    const canvas = $('canvas');
    this.ctx = canvas.getContext('2d');
    this.ctx.fillStyle = css(background);
    this.ctx.fillRect(0, 0, canvas.width, canvas.height);
  },
  paintShape(kind, x1, y1, x2, y2, fill, outline, hasFill, pen, text) {
    const ctx = this.ctx;
    const left = Math.min(x1, x2), top = Math.min(y1, y2);
    const w = Math.abs(x2 - x1), h = Math.abs(y2 - y1);
    ctx.lineWidth = pen;
    ctx.strokeStyle = css(outline);
    ctx.fillStyle = css(fill);
    ctx.lineCap = kind === 2 ? 'round' : 'butt';
    if (kind === 0) {
      if (hasFill) ctx.fillRect(left, top, w, h);
      ctx.strokeRect(left + pen / 2, top + pen / 2, Math.max(0, w - pen), Math.max(0, h - pen));
    } else if (kind === 1) {
      ctx.beginPath();
      ctx.ellipse(left + w / 2, top + h / 2, w / 2, h / 2, 0, 0, 2 * Math.PI);
      if (hasFill) ctx.fill();
      ctx.stroke();
    } else if (kind === 2) {
      ctx.beginPath();
      ctx.moveTo(x1 + 0.5, y1 + 0.5);
      ctx.lineTo(x2 + 0.5, y2 + 0.5);
      ctx.stroke();
    } else if (kind === 3) {
      ctx.fillStyle = css(outline);
      ctx.font = '14px sans-serif';
      ctx.textBaseline = 'top';
      ctx.fillText(text, x1, y1);
    }
  },
};

const panel = $('window-panel');
const keyEvent = (kind) => (e) => {
  if (e.target.tagName === 'INPUT' || !gui.window) return;
  if (e.repeat) { e.preventDefault(); return; }  // only the first press of a held key
  // keyCode is the Windows virtual-key code the scripts' handlers expect.
  if (e.keyCode) gui.events.push([kind, e.keyCode]);
  e.preventDefault();
};
panel.addEventListener('keydown', keyEvent(1));
panel.addEventListener('keyup', keyEvent(2));
$('canvas').addEventListener('mousedown', (e) => {
  if (e.button !== 0 || !gui.window) return;
  gui.events.push([3, e.offsetX, e.offsetY]);
  panel.focus();
  e.preventDefault();
});
$('window-close').addEventListener('click', () => {
  if (!gui.window) return;
  gui.closeWindow();
  gui.events.push([7]);
});

// ---- running ----------------------------------------------------------------------------------

let running = null;

// Runs `source` as the file `name` in the folder `dir`; resolves to the exit status.
async function runProgram(source, name = 'main.qz', dir = '/examples') {
  if (running) return null;
  output.clear();
  inputs.length = 0;
  $('run').disabled = true;
  $('stop').disabled = false;
  $('status').textContent = 'Running…';
  quazelle.FS.chdir(dir);
  let status;
  try {
    // The call itself throws when the program traps before it first waits.
    running = quazelle.ccall('qz_web_run', 'number', ['string', 'string'], [name, source], { async: true });
    status = await running;
  } catch (e) {
    // A trap (the browser's stack running out) leaves the module unusable:
    // report it as the console would, then load a fresh one.
    for (const b of encoder.encode(`Runtime Error: ${e.message}\n`)) output.byte(2, b);
    status = 1;
    gui.closeWindow();
    await loadModule();
  } finally {
    running = null;
    output.flush();
    wantInput(false);
    $('run').disabled = false;
    $('stop').disabled = true;
  }
  $('status').textContent = status === 0 ? 'Finished' : `Finished with status ${status}`;
  return status;
}

function stopProgram() {
  if (running) quazelle._qz_web_set_stop(1);
}

// The example programs in the page's file system, folder by folder.
function listExamples(dir = '/examples', found = []) {
  for (const name of quazelle.FS.readdir(dir).sort()) {
    if (name === '.' || name === '..') continue;
    const path = `${dir}/${name}`;
    if (quazelle.FS.isDir(quazelle.FS.stat(path).mode)) listExamples(path, found);
    else if (name.endsWith('.qz')) found.push(path);
  }
  return found;
}

let programFile = '/examples/main.qz';

function runEditor() {
  const slash = programFile.lastIndexOf('/');
  const dir = programFile.slice(0, slash);
  // A project's entry file runs with the project's other files, as its folder.
  if (quazelle.FS.analyzePath(`${dir}/quazelle.json`).exists) {
    quazelle.FS.writeFile(programFile, $('code').value);
    return runProgram(`run_project("${dir}")\n`, '<playground>', dir);
  }
  return runProgram($('code').value, programFile.slice(slash + 1), dir);
}

$('run').addEventListener('click', runEditor);
$('stop').addEventListener('click', stopProgram);
$('code').addEventListener('input', () => {
  localStorage.setItem(STORAGE_KEY, $('code').value);
  highlight();
});
$('code').addEventListener('scroll', syncScroll);
$('code').addEventListener('keydown', (e) => {
  if (e.key === 'Tab') {  // indents instead of leaving the editor
    e.preventDefault();
    document.execCommand('insertText', false, '  ');
  } else if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    runEditor();
  }
});
$('examples').addEventListener('change', () => {
  const path = $('examples').value;
  if (!path) return;
  $('code').value = quazelle.FS.readFile(path, { encoding: 'utf8' });
  programFile = path;
  localStorage.setItem(STORAGE_KEY, $('code').value);
  highlight();
});

const loadStart = performance.now();
$('code').value = localStorage.getItem(STORAGE_KEY) ?? START_PROGRAM;
highlight();

// Standard output and error reach the pane byte by byte; there is no standard
// input stream: ask and input wait for the input line instead.
const loadModule = () => createQuazelle({
  preRun: [(m) => m.FS.init(() => null, (b) => output.byte(1, b), (b) => output.byte(2, b))],
  qzGui: gui,
  qzTakeInput: takeInput,
  qzWantInput: wantInput,
}).then((m) => { quazelle = m; return m; });

const ready = loadModule().then((m) => {
  for (const path of listExamples()) {
    const option = document.createElement('option');
    option.value = path;
    option.textContent = path.replace('/examples/', '');
    $('examples').appendChild(option);
  }
  highlight();
  $('run').disabled = false;
  $('status').textContent = `Ready in ${Math.round(performance.now() - loadStart)} ms`;
  return m;
});

// For the browser tests: run a program and read what it wrote.
window.playground = {
  ready, runProgram, stopProgram, gui,
  stdout: () => output.text(1),
  stderr: () => output.text(2),
};
