// One call to the board per page: the terminal on the WebSocket at ./line.
import { Terminal } from './xterm.mjs';
import { WebglAddon } from './addon-webgl.mjs';

const kFont = 'Board Mono';
const kFontSize = 16;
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

const statusText = {
    connecting: 'Connecting…',
    connected: 'Connected',
    ended: 'Call ended',
    busy: 'The board is busy: every node is taken. Call again in a while.',
    failed: 'The board cannot be reached',
};

const status = document.getElementById('status');
const reconnect = document.getElementById('reconnect');

function ShowStatus(state) {
    status.dataset.state = state;
    status.textContent = statusText[state];
    reconnect.hidden = state === 'connecting' || state === 'connected';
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
    // The WebGL renderer draws block and box glyphs solid; the DOM renderer,
    // the fall-back, leaves seams between them.
    try {
        const webgl = new WebglAddon();
        webgl.onContextLoss(() => webgl.dispose());
        terminal.loadAddon(webgl);
    } catch (error) {
        console.warn('WebGL is not available, the terminal draws with the DOM', error);
    }
    return terminal;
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

function Call(terminal) {
    ShowStatus('connecting');
    const url = new URL('line', location.href);
    url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const socket = new WebSocket(url);
    socket.binaryType = 'arraybuffer';
    const decoder = new TextDecoder();
    let opened = false;
    let firstText = '';
    const keys = terminal.onData((data) => {
        if (socket.readyState !== WebSocket.OPEN) return;
        for (const piece of Pieces(data)) socket.send(piece);
    });
    socket.onopen = () => {
        opened = true;
        ShowStatus('connected');
        terminal.focus();
    };
    socket.onmessage = (message) => {
        const bytes = new Uint8Array(message.data);
        if (firstText.length < kBusyAnswerLimit) firstText += decoder.decode(bytes, { stream: true });
        terminal.write(bytes);
    };
    socket.onclose = () => {
        keys.dispose();
        if (!opened) return ShowStatus('failed');
        ShowStatus(firstText.length < kBusyAnswerLimit && /busy/i.test(firstText) ? 'busy' : 'ended');
    };
}

async function Start() {
    // xterm.js measures the cell once, when it opens: the font must be there first.
    await document.fonts.load(`${kFontSize}px "${kFont}"`);
    const terminal = OpenTerminal();
    // For a curious caller's console and the board's browser test.
    window.boardTerminal = terminal;
    reconnect.addEventListener('click', () => {
        terminal.reset();
        Call(terminal);
    });
    Call(terminal);
}

Start();
