// One call to the board per page: the terminal on the WebSocket at ./line.
import { Terminal } from './xterm.mjs';
import { WebglAddon } from './addon-webgl.mjs';

const kFont = 'Board Mono';
// The size the terminal opens at; it is fitted to the window at once.
const kFontSize = 16;
// Font sizes are tried in quarter pixels, fine enough that no cell width (whole
// device pixels) or row height (whole CSS pixels) is skipped.
const kFontStep = 0.25;
const kSmallestFont = 4;
const kLargestFont = 160;
// The CGA colours in the terminal's ANSI order (red before blue); colour 3 is
// the CGA's brown, not dark yellow.
const kTheme = {
    foreground: '#AAAAAA', background: '#000000', cursor: '#AAAAAA', cursorAccent: '#000000',
    black: '#000000', red: '#AA0000', green: '#00AA00', yellow: '#AA5500',
    blue: '#0000AA', magenta: '#AA00AA', cyan: '#00AAAA', white: '#AAAAAA',
    brightBlack: '#555555', brightRed: '#FF5555', brightGreen: '#55FF55', brightYellow: '#FFFF55',
    brightBlue: '#5555FF', brightMagenta: '#FF55FF', brightCyan: '#55FFFF', brightWhite: '#FFFFFF',
};
// The board takes a message of at most 16 KiB; a piece of this many UTF-16
// units is at most 12 KiB of UTF-8.
const kPieceUnits = 4096;
// The board's busy answer is one short line; a door's picture is longer.
const kBusyAnswerLimit = 200;
// A dropped call is held by the board for the grace its note tells; the page
// tries that long and a little more. Tries come quickly at first, then
// further apart.
const kFirstRetryMs = 250;
const kLongestRetryMs = 4000;
const kTryingPastGraceMs = 5000;
// The board's close codes: the call is over (its door ended), or the page came
// back on another connection.
const kCallOver = 1000;
const kTakenOver = 4001;

const statusText = {
    connecting: 'Connecting…',
    connected: 'Connected',
    reconnecting: 'The connection dropped: reconnecting…',
    ended: 'Call ended',
    busy: 'The board is busy: every node is taken. Call again in a while.',
    failed: 'The board cannot be reached',
};

// What each of the touch screen's keys sends: what xterm.js sends for the
// key, which the door's key decoder reads. The cursor keys' letters follow
// CSI or, in the application cursor mode, SS3.
const kKeys = { escape: '\x1b', tab: '\t', backspace: '\x7f', enter: '\r' };
const kCursorKeys = { up: 'A', down: 'B', right: 'C', left: 'D', home: 'H', end: 'F' };

const status = document.getElementById('status');
const reconnect = document.getElementById('reconnect');
const screenArea = document.getElementById('screen');
const keyRow = document.getElementById('keys');

function ShowStatus(state) {
    status.dataset.state = state;
    status.textContent = statusText[state];
    reconnect.hidden = state === 'connecting' || state === 'connected' || state === 'reconnecting';
}

function OpenTerminal() {
    const terminal = new Terminal({
        cols: 80,
        rows: 25,
        scrollback: 0,
        fontFamily: `"${kFont}", monospace`,
        fontSize: kFontSize,
        // DOS draws bold as bright only; the font's bold face would widen strokes.
        fontWeightBold: 'normal',
        cursorStyle: 'underline',
        cursorBlink: true,
        theme: kTheme,
    });
    terminal.open(document.getElementById('terminal'));
    return terminal;
}

// The WebGL renderer draws block and box glyphs solid; the DOM renderer, the
// fall-back, leaves seams between them. None when the browser has no WebGL.
function LoadWebgl(terminal) {
    try {
        const webgl = new WebglAddon();
        webgl.onContextLoss(() => webgl.dispose());
        terminal.loadAddon(webgl);
        return webgl;
    } catch (error) {
        console.warn('WebGL is not available, the terminal draws with the DOM', error);
        return null;
    }
}

// The padding of an element, in CSS pixels, both sides added up.
function Padding(element) {
    const style = getComputedStyle(element);
    return {
        width: parseFloat(style.paddingLeft) + parseFloat(style.paddingRight),
        height: parseFloat(style.paddingTop) + parseFloat(style.paddingBottom),
    };
}

// The room the terminal's grid has: the page's column less its padding, the
// terminal's own padding, and the height of what else the column shows (the
// key row, the status line) with the gaps between them.
function Room(terminal) {
    const column = screenArea.parentElement;
    const gap = parseFloat(getComputedStyle(column).rowGap) || 0;
    const others = [...column.children].filter((child) => child !== screenArea && !child.hidden);
    const othersHeight = others.reduce((sum, child) => sum + child.getBoundingClientRect().height + gap, 0);
    const outer = Padding(column), inner = Padding(terminal.element.parentElement);
    return {
        width: column.clientWidth - outer.width - inner.width,
        height: column.clientHeight - outer.height - inner.height - othersHeight,
    };
}

// The largest font whose 80x25 grid fits its room. The renderer rounds each
// cell to whole pixels, so the grid's size is measured, not worked out: a
// guess from the size it has now, then steps up while the next size fits, or
// down until one does.
function FitTerminal(terminal) {
    const { width, height } = Room(terminal);
    const grid = terminal.element.querySelector('.xterm-screen');
    if (width <= 0 || height <= 0 || grid.offsetWidth === 0 || grid.offsetHeight === 0) return;  // not drawn yet
    const fitsAt = (size) => {
        terminal.options.fontSize = size;
        const box = grid.getBoundingClientRect();
        return box.width <= width && box.height <= height;
    };
    const guess = terminal.options.fontSize * Math.min(width / grid.offsetWidth, height / grid.offsetHeight);
    let size = Math.min(kLargestFont, Math.max(kSmallestFont, Math.floor(guess / kFontStep) * kFontStep));
    if (fitsAt(size)) {
        while (size + kFontStep <= kLargestFont && fitsAt(size + kFontStep)) size += kFontStep;
    } else {
        while (size - kFontStep >= kSmallestFont && !fitsAt(size - kFontStep)) size -= kFontStep;
        size = Math.max(kSmallestFont, size - kFontStep);
    }
    terminal.options.fontSize = size;
}

// Fitted again whenever the room changes: a resized window, a phone turned,
// a soft keyboard opened, the key row shown or the status line wrapping. The
// WebGL renderer keeps drawing at the old scale when the device pixel ratio
// changes (the page zoomed, the window on another monitor), so it is loaded
// anew then.
function FitOnResize(terminal) {
    let webgl = LoadWebgl(terminal);
    let ratio = devicePixelRatio;
    let pending = false;
    const fitSoon = () => {
        if (pending) return;
        pending = true;
        requestAnimationFrame(() => {
            pending = false;
            if (webgl && devicePixelRatio !== ratio) {
                webgl.dispose();
                webgl = LoadWebgl(terminal);
            }
            ratio = devicePixelRatio;
            FitTerminal(terminal);
        });
    };
    const observer = new ResizeObserver(fitSoon);
    for (const element of [screenArea.parentElement, keyRow, document.getElementById('bar')]) observer.observe(element);
    addEventListener('resize', fitSoon);
    FitTerminal(terminal);
}

function KeySequence(terminal, name) {
    if (name in kKeys) return kKeys[name];
    return (terminal.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + kCursorKeys[name];
}

function IsTouchScreen() {
    return navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
}

// On a touch screen: a tap on the terminal opens the soft keyboard, and the
// row of keys a soft keyboard lacks sits under the terminal. A key of the row
// keeps the focus where it was, so the soft keyboard stays open.
function TouchKeys(terminal) {
    const showRow = () => { keyRow.hidden = !IsTouchScreen(); };
    showRow();
    matchMedia('(any-pointer: coarse)').addEventListener('change', showRow);
    addEventListener('touchstart', () => { keyRow.hidden = false; }, { once: true, passive: true });
    screenArea.addEventListener('click', () => terminal.focus());
    keyRow.addEventListener('pointerdown', (event) => event.preventDefault());
    keyRow.addEventListener('mousedown', (event) => event.preventDefault());
    keyRow.addEventListener('click', (event) => {
        const key = event.target.closest('button');
        if (key) terminal.input(KeySequence(terminal, key.dataset.key), true);
    });
}

// Pieces that never split a surrogate pair.
function* Pieces(text) {
    for (let start = 0; start < text.length;) {
        let end = Math.min(start + kPieceUnits, text.length);
        const last = text.charCodeAt(end - 1);
        if (end < text.length && last >= 0xD800 && last <= 0xDBFF) end -= 1;
        yield text.slice(start, end);
        start = end;
    }
}

function LineUrl(resume) {
    const url = new URL(resume ? 'line?resume' : 'line', location.href);
    url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
    return url;
}

// One call, on as many connections as it takes: a connection that drops
// without the board's word is opened again with the token the board gave,
// which takes the call up where it was. The board's notes are text frames
// (the token, and whether the connection took the call up or began a new
// one); the door's output comes as binary frames.
function Call(terminal) {
    let socket = null;
    let token = '';
    let droppedAt = 0;
    let delay = kFirstRetryMs;
    let retry = 0;
    let graceMs = 0;
    let firstText = '';
    const decoder = new TextDecoder();
    const keys = terminal.onData((data) => {
        if (!socket || socket.readyState !== WebSocket.OPEN) return;
        for (const piece of Pieces(data)) socket.send(piece);
    });
    const end = (state) => {
        keys.dispose();
        removeEventListener('online', tryNow);
        removeEventListener('pagehide', goodbye);
        ShowStatus(state);
    };
    // Leaving the page hangs up at once instead of holding the node.
    const goodbye = (event) => { if (!event.persisted && socket) socket.close(kCallOver); };
    const tryNow = () => {
        if (!droppedAt || socket) return;
        clearTimeout(retry);
        open();
    };
    const open = () => {
        const resume = token !== '';
        const current = new WebSocket(LineUrl(resume));
        socket = current;
        current.binaryType = 'arraybuffer';
        let opened = false;
        let heard = false;
        current.onopen = () => {
            opened = true;
            if (resume) current.send(token);
            if (!resume) ShowStatus('connected');
            terminal.focus();
        };
        current.onmessage = (message) => {
            if (typeof message.data === 'string') {
                const note = JSON.parse(message.data);
                token = note.token;
                graceMs = note.grace * 1000;
                // A token no longer good got a new call: its screen starts clean.
                if (resume && note.call === 'new') {
                    terminal.reset();
                    firstText = '';
                }
                droppedAt = 0;
                delay = kFirstRetryMs;
                ShowStatus('connected');
                heard = true;
                return;
            }
            const bytes = new Uint8Array(message.data);
            if (resume && !heard) {
                // No node for the new call: the board's busy line.
                terminal.reset();
                token = '';
                firstText = '';
                heard = true;
            }
            if (firstText.length < kBusyAnswerLimit) firstText += decoder.decode(bytes, { stream: true });
            terminal.write(bytes);
        };
        current.onclose = (event) => {
            if (current !== socket) return;
            socket = null;
            if (event.code === kTakenOver) return;
            const dropped = event.code !== kCallOver && token !== '';
            if (!dropped) {
                if (!opened && !resume) return end('failed');
                return end(firstText.length < kBusyAnswerLimit && /busy/i.test(firstText) ? 'busy' : 'ended');
            }
            if (!droppedAt) droppedAt = Date.now();
            if (Date.now() - droppedAt > graceMs + kTryingPastGraceMs) return end('ended');
            ShowStatus('reconnecting');
            retry = setTimeout(open, delay);
            delay = Math.min(delay * 2, kLongestRetryMs);
        };
    };
    addEventListener('online', tryNow);
    addEventListener('pagehide', goodbye);
    ShowStatus('connecting');
    open();
}

async function Start() {
    // xterm.js measures the cell once, when it opens: the font must be there first.
    await document.fonts.load(`${kFontSize}px "${kFont}"`);
    const terminal = OpenTerminal();
    TouchKeys(terminal);
    FitOnResize(terminal);
    // For a curious caller's console and the board's browser test.
    window.boardTerminal = terminal;
    reconnect.addEventListener('click', () => {
        terminal.reset();
        Call(terminal);
    });
    Call(terminal);
}

Start();
