// The nodes' screens on the sysop's page: each busy node's door drawn small
// and live from its WebSocket (/node/N), with its caller. A click opens one
// full size and takes the door's local keyboard: the keys typed and the row
// of the sysop's hot keys go to the door by name, and the board turns each
// name into the PC's key. "Give back" or Ctrl-] leaves the door to itself.
'use strict';

(() => {
  // The CGA's sixteen colours, as the attribute's four bits number them.
  const kPalette = [
    '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
  ];
  const kSmallCell = { width: 8, height: 16 };
  const kLargeCell = { width: 12, height: 24 };
  const kFont = '"DejaVu Sans Mono", "Liberation Mono", monospace';
  const kHeaderBytes = 8;
  const kCursorLine = 1;
  const kCursorBlock = 2;
  const kLeaveCode = 'BracketRight';  // Ctrl-], as varnoll-attach leaves

  // The sysop's hot keys as the door's table has them, and what each does.
  const kHotKeys = [
    ['F1', 'F1', 'status page 1'], ['F2', 'F2', 'status page 2'], ['F3', 'F3', 'status page 3'],
    ['F4', 'F4', 'status page 4'], ['F5', 'F5', 'status page 5'], ['F6', 'F6', 'status page 6'],
    ['F7', 'F7', 'status page 7'], ['F8', 'F8', 'status page 8'], ['F9', 'F9', 'status page 9'],
    ['F10', 'F10', 'hide the status rows'],
    ['Shift+PgUp', 'Level +5', 'raise the level by 5'], ['Shift+PgDn', 'Level −5', 'lower the level by 5'],
    ['Shift+Up', '+1 min', 'one minute more'], ['Shift+Down', '−1 min', 'one minute less'],
    ['Shift+Right', '+5 min', 'five minutes more'], ['Shift+Left', '−5 min', 'five minutes less'],
    ['Shift+Ins', 'VIP', 'the VIP mark on or off'], ['Shift+Del', 'Kill', 'the kill mark on or off'],
    ['Shift+Home', 'Bell', "ring the caller's bell"], ['Shift+End', 'Lines', '25, 43 or 50 lines'],
    ['Alt+C', 'Chat', 'chat with the caller (Esc ends it)'], ['Alt+H', 'Hang up', 'hang up on the caller'],
    ['Alt+L', 'Lock out', 'lock the caller out and hang up'], ['Alt+Q', 'Throw out', 'back to the board'],
    ['Alt+G', 'Garbage', 'line noise to the caller'], ['Alt+T', 'Type file', 'show the caller a file'],
    ['Alt+S', 'Clear', 'clear both screens'], ['Alt+J', 'DOS', 'a DOS shell on the board'],
    ['Esc', 'Esc', 'Esc'],
  ];

  // The browser's names of the keys that have no character, as the board names them.
  const kNamedKeys = {
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', PageUp: 'PgUp', PageDown: 'PgDn',
    Home: 'Home', End: 'End', Insert: 'Ins', Delete: 'Del', Enter: 'Enter', Backspace: 'Backspace', Tab: 'Tab',
    Escape: 'Esc',
  };
  for (let f = 1; f <= 12; ++f) kNamedKeys['F' + f] = 'F' + f;

  const decoder = new TextDecoder();
  const screens = new Map();  // node number -> NodeScreen
  let grid = null;
  let opened = null;

  // The picture frame: the monitor's header, an attribute a cell, then one
  // glyph a cell as UTF-8 (every glyph one UTF-16 unit).
  function decodePicture(buffer) {
    const bytes = new Uint8Array(buffer);
    const picture = {
      mode: bytes[1], rows: bytes[2], columns: bytes[3], cursorRow: bytes[4], cursorColumn: bytes[5],
      cursor: bytes[6], monochrome: bytes[7] === 1,
    };
    const cells = picture.rows * picture.columns;
    picture.attributes = bytes.subarray(kHeaderBytes, kHeaderBytes + cells);
    picture.glyphs = decoder.decode(bytes.subarray(kHeaderBytes + cells));
    return picture;
  }

  // Foreground and background of an attribute. Bit 7 is blink, not a bright
  // background; the monochrome adapter knows normal, bright, underline,
  // reverse and invisible.
  function coloursOf(attribute, monochrome) {
    if (!monochrome) return { fore: kPalette[attribute & 0x0f], back: kPalette[(attribute >> 4) & 0x07], underline: false };
    const bright = attribute & 0x08 ? kPalette[15] : kPalette[7];
    const colours = attribute & 0x77;
    if (colours === 0x00) return { fore: kPalette[0], back: kPalette[0], underline: false };
    if (colours === 0x70) return { fore: kPalette[0], back: bright, underline: false };
    return { fore: bright, back: kPalette[0], underline: colours === 0x01 };
  }

  function screenText(picture) {
    const rows = [];
    for (let row = 0; row < picture.rows; ++row)
      rows.push(picture.glyphs.substr(row * picture.columns, picture.columns).trimEnd());
    return rows.join('\n');
  }

  function cursorAt(picture) {
    if (picture.cursor !== kCursorLine && picture.cursor !== kCursorBlock) return -1;
    if (picture.cursorRow >= picture.rows || picture.cursorColumn >= picture.columns) return -1;
    return picture.cursorRow * picture.columns + picture.cursorColumn;
  }

  // Only the cells that changed since the picture drawn before, and the
  // cursor's old and new cells; everything when the canvas took a new size.
  function draw(canvas, picture, cell, before) {
    const width = picture.columns * cell.width;
    const height = picture.rows * cell.height;
    const resized = canvas.width !== width || canvas.height !== height;
    if (resized) {
      canvas.width = width;
      canvas.height = height;
    }
    const alike = before && !resized && before.monochrome === picture.monochrome;
    const oldCursor = alike ? cursorAt(before) : -1;
    const context = canvas.getContext('2d');
    context.font = Math.round(cell.height * 0.85) + 'px ' + kFont;
    context.textBaseline = 'middle';
    context.textAlign = 'center';
    for (let at = 0; at < picture.rows * picture.columns; ++at) {
      if (alike && at !== oldCursor && before.attributes[at] === picture.attributes[at] &&
          before.glyphs[at] === picture.glyphs[at]) continue;
      drawCell(context, picture, cell, at);
    }
    const cursor = cursorAt(picture);
    if (cursor >= 0) drawCursor(context, picture, cell, cursor);
    canvas.textContent = screenText(picture);
  }

  function drawCell(context, picture, cell, at) {
    const { fore, back, underline } = coloursOf(picture.attributes[at], picture.monochrome);
    const x = (at % picture.columns) * cell.width;
    const y = Math.floor(at / picture.columns) * cell.height;
    context.fillStyle = back;
    context.fillRect(x, y, cell.width, cell.height);
    const glyph = picture.glyphs[at];
    context.fillStyle = fore;
    if (glyph !== ' ') context.fillText(glyph, x + cell.width / 2, y + cell.height / 2);
    if (underline) context.fillRect(x, y + cell.height - 2, cell.width, 1);
  }

  function drawCursor(context, picture, cell, at) {
    const x = picture.cursorColumn * cell.width;
    const y = picture.cursorRow * cell.height;
    context.fillStyle = coloursOf(picture.attributes[at], picture.monochrome).fore;
    if (picture.cursor === kCursorLine) {
      const thickness = Math.max(2, Math.round(cell.height / 8));
      context.fillRect(x, y + cell.height - thickness - 1, cell.width, thickness);
    } else {
      context.globalCompositeOperation = 'difference';
      context.fillRect(x, y, cell.width, cell.height);
      context.globalCompositeOperation = 'source-over';
    }
  }

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  class NodeScreen {
    constructor(number) {
      this.number = number;
      this.picture = null;
      this.drawn = null;  // the picture on the canvas now
      this.socket = null;
      this.tile = element('figure', 'node-screen');
      this.tile.dataset.node = number;
      this.canvas = element('canvas');
      this.canvas.setAttribute('role', 'img');
      this.caption = element('figcaption');
      this.state = element('p', 'node-state');
      this.state.setAttribute('role', 'status');
      this.tile.append(this.canvas, this.caption, this.state);
      this.canvas.addEventListener('click', () => { if (opened !== this) openScreen(this); });
      this.connect();
    }

    connect() {
      const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
      this.socket = new WebSocket(scheme + location.host + '/node/' + this.number);
      this.socket.binaryType = 'arraybuffer';
      this.setState('live', '');
      this.socket.addEventListener('message', (event) => this.received(event.data));
      this.socket.addEventListener('close', (event) => this.closed(event));
    }

    received(data) {
      if (typeof data === 'string') return this.setState('live', data);
      this.picture = decodePicture(data);
      this.redraw();
    }

    redraw() {
      if (!this.picture) return;
      draw(this.canvas, this.picture, opened === this ? kLargeCell : kSmallCell, this.drawn);
      this.drawn = this.picture;
    }

    closed(event) {
      this.socket = null;
      this.setState('ended', event.reason || 'The screen is not live.');
      if (opened === this) giveBack();
    }

    setState(state, text) {
      this.tile.dataset.state = state;
      this.state.textContent = text;
    }

    describe(node) {
      this.caption.textContent =
        'Node ' + node.number + ': ' + node.caller + ' · ' + node.line + ' · ' + node.address + ' · ' +
        node.minutes + ' min';
      this.canvas.setAttribute('aria-label', 'the screen of node ' + node.number);
      // A new call on the node after the last one's screen closed.
      if (!this.socket) this.connect();
    }

    send(name) {
      if (this.socket && this.socket.readyState === WebSocket.OPEN) this.socket.send(name);
    }

    remove() {
      if (opened === this) giveBack();
      if (this.socket) this.socket.close();
      this.socket = null;
      this.tile.remove();
    }
  }

  // The key's name as the board knows it; null for a key the door has no use for.
  function keyName(event) {
    const named = kNamedKeys[event.key];
    const modifiers = (event.shiftKey ? 'Shift+' : '') + (event.ctrlKey ? 'Ctrl+' : '') + (event.altKey ? 'Alt+' : '');
    if (named) return modifiers + named;
    if ([...event.key].length !== 1) return null;
    // AltGr makes characters; Ctrl and Alt go with the key's own letter or digit.
    if (event.getModifierState('AltGraph') || (!event.ctrlKey && !event.altKey)) return event.key;
    const letter = /^Key([A-Z])$/.exec(event.code);
    const digit = /^Digit([0-9])$/.exec(event.code);
    const base = letter ? letter[1].toLowerCase() : digit ? digit[1] : event.key.toLowerCase();
    return (event.ctrlKey ? 'Ctrl+' : '') + (event.altKey ? 'Alt+' : '') + base;
  }

  // Keys go to the door only while its screen is open and in sight: never
  // into a login that the session's end has put in its place.
  function onKey(event) {
    if (!opened || !opened.canvas.checkVisibility()) return;
    if (event.ctrlKey && event.code === kLeaveCode) {
      event.preventDefault();
      return giveBack();
    }
    const name = keyName(event);
    if (!name) return;
    event.preventDefault();
    opened.send(name);
  }

  function keyRow() {
    const row = element('div', 'node-keys');
    row.id = 'node-keys';
    const leave = element('button', 'node-leave', 'Give back');
    leave.type = 'button';
    leave.id = 'node-leave';
    leave.title = 'Ctrl-]: stop sending keys and show every node again';
    leave.addEventListener('click', giveBack);
    row.append(leave);
    for (const [name, label, what] of kHotKeys) {
      const button = element('button', 'node-key', label);
      button.type = 'button';
      button.dataset.key = name;
      button.title = name + ': ' + what;
      button.addEventListener('click', () => { if (opened) opened.send(name); });
      row.append(button);
    }
    row.hidden = true;
    return row;
  }

  function openScreen(screen) {
    if (opened) giveBack();
    opened = screen;
    grid.classList.add('one-open');
    screen.tile.classList.add('open');
    screen.tile.append(grid.querySelector('#node-keys'));
    grid.querySelector('#node-keys').hidden = false;
    screen.redraw();
  }

  function giveBack() {
    if (!opened) return;
    const screen = opened;
    opened = null;
    const keys = grid.querySelector('#node-keys');
    keys.hidden = true;
    grid.append(keys);
    grid.classList.remove('one-open');
    screen.tile.classList.remove('open');
    screen.redraw();
  }

  function ensureGrid(section) {
    if (grid && grid.isConnected) return;
    const sheet = document.createElement('link');
    sheet.rel = 'stylesheet';
    sheet.href = '/nodes.css';
    document.head.append(sheet);
    grid = element('div', 'node-screens');
    grid.id = 'node-screens';
    grid.append(keyRow());
    section.append(grid);
    document.addEventListener('keydown', onKey);
  }

  // After each refresh of the nodes: a screen for every busy node, none for the free.
  window.showNodes = (section, nodes) => {
    ensureGrid(section);
    const busy = new Set();
    for (const node of nodes) {
      if (!node.busy) continue;
      busy.add(node.number);
      let screen = screens.get(node.number);
      if (!screen) {
        screen = new NodeScreen(node.number);
        screens.set(node.number, screen);
        grid.insertBefore(screen.tile, grid.querySelector('#node-keys'));
      }
      screen.describe(node);
    }
    for (const [number, screen] of screens) {
      if (busy.has(number)) continue;
      screen.remove();
      screens.delete(number);
    }
  };
})();
