// The sysop's page: the login, then the nodes (refreshed every few seconds),
// the calls since the board started, and the applications with their marks.
// Every change is a POST that carries the session's token in X-Sysop-Token.
'use strict';

(() => {
  const kRefreshMs = 3000;
  const byId = (id) => document.getElementById(id);
  let token = null;
  let ticker = null;
  let calls = [];
  let openKey = null;

  // One request to the board; a session that has ended shows the login again.
  // The page's own refreshes say so, and do not keep an idle session up.
  async function ask(path, method = 'GET', body = undefined, refresh = false) {
    const headers = {};
    if (refresh) headers['X-Sysop-Refresh'] = '1';
    if (method === 'POST') headers['X-Sysop-Token'] = token || '';
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const response = await fetch(path, {
      method, headers, cache: 'no-store', credentials: 'same-origin',
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    let data = null;
    try { data = await response.json(); } catch (_) { data = null; }
    if (response.status === 401 && path !== '/login') showLogin('The session has ended: log in again.');
    return { status: response.status, ok: response.ok, data };
  }

  function problem(text) {
    byId('problem').textContent = text || '';
    byId('problem').hidden = !text;
  }

  function cell(row, text, className) {
    const td = row.insertCell();
    td.textContent = text === null || text === undefined ? '' : String(text);
    if (className) td.className = className;
    return td;
  }

  function showLogin(why) {
    token = null;
    clearInterval(ticker);
    ticker = null;
    byId('console').hidden = true;
    byId('login').hidden = false;
    byId('login-error').textContent = why || '';
    byId('password').focus();
  }

  function showConsole() {
    byId('login').hidden = true;
    byId('console').hidden = false;
    showTab('nodes');
    if (!ticker) ticker = setInterval(() => refreshVisible(true), kRefreshMs);
  }

  function visibleTab() {
    return document.querySelector('.tab[aria-current="page"]')?.dataset.tab;
  }

  function showTab(name) {
    for (const tab of document.querySelectorAll('.tab')) {
      if (tab.dataset.tab === name) tab.setAttribute('aria-current', 'page');
      else tab.removeAttribute('aria-current');
      byId(tab.dataset.tab).hidden = tab.dataset.tab !== name;
    }
    refreshVisible();
  }

  // Only the tab in view; each tick is a refresh, a tab opened is the sysop's.
  function refreshVisible(refresh = false) {
    const tab = visibleTab();
    if (tab === 'nodes') refreshNodes(refresh);
    if (tab === 'calls') refreshCalls(refresh);
    if (tab === 'applications') refreshApplications(refresh);
  }

  async function refreshNodes(refresh) {
    const answer = await ask('/nodes.json', 'GET', undefined, refresh);
    if (!answer.ok) return;
    const body = byId('node-table').tBodies[0];
    body.replaceChildren();
    for (const node of answer.data) {
      const row = body.insertRow();
      row.className = node.busy ? 'busy' : 'free';
      row.dataset.node = node.number;
      cell(row, node.number);
      cell(row, node.busy ? node.caller : 'free');
      cell(row, node.line);
      cell(row, node.address);
      cell(row, node.busy ? node.minutes : '');
    }
    if (typeof window.showNodes === 'function') window.showNodes(byId('nodes'), answer.data);
  }

  async function refreshCalls(refresh) {
    const answer = await ask('/calls.json', 'GET', undefined, refresh);
    if (!answer.ok) return;
    byId('calls-kept').textContent = answer.data.kept;
    calls = answer.data.calls;
    drawCalls();
  }

  // Node and level as typed match exactly ("busy" the busy callers); the
  // address matches any part of it.
  function drawCalls() {
    const node = byId('filter-node').value.trim();
    const level = byId('filter-level').value.trim().toLowerCase();
    const address = byId('filter-address').value.trim();
    const body = byId('call-table').tBodies[0];
    body.replaceChildren();
    for (const call of calls) {
      if (node !== '' && String(call.node) !== node) continue;
      if (level === 'busy' && call.ending !== 'busy') continue;
      if (level !== '' && level !== 'busy' && String(call.level) !== level) continue;
      if (address !== '' && !call.address.includes(address)) continue;
      const row = body.insertRow();
      cell(row, call.when);
      cell(row, call.node || '');
      cell(row, call.address);
      cell(row, call.caller);
      cell(row, call.ending);
      cell(row, call.level);
      cell(row, call.duration);
    }
  }

  async function refreshApplications(refresh) {
    const answer = await ask('/applications.json', 'GET', undefined, refresh);
    if (!answer.ok) return;
    problem(answer.data.problems.join(' '));
    byId('log-name').textContent = answer.data.log;
    const body = byId('application-table').tBodies[0];
    body.replaceChildren();
    for (const one of answer.data.applications) {
      const row = body.insertRow();
      row.dataset.number = one.number;
      row.dataset.key = one.key;
      if (one.key === openKey) row.className = 'open';
      cell(row, one.number);
      cell(row, one.when || '');
      cell(row, one.node === null ? '' : one.node);
      cell(row, one.handle);
      cell(row, one.realName);
      cell(row, one.applyingFor);
      cell(row, one.torn ? one.mark + ' (torn)' : one.mark, 'mark mark-' + one.mark + (one.torn ? ' torn' : ''));
      row.addEventListener('click', () => openApplication(one.number));
    }
  }

  async function openApplication(number) {
    const answer = await ask('/applications/' + number);
    if (!answer.ok) return problem(answer.data?.error || 'That application cannot be read.');
    const one = answer.data;
    openKey = one.key;
    for (const row of byId('application-table').tBodies[0].rows)
      row.classList.toggle('open', row.dataset.key === one.key);
    let heading = 'Application ' + one.number + ': ' + one.handle + ' (' + one.realName + ')';
    if (one.own) heading += ', own file ' + one.file;
    if (one.torn) heading += ', torn: ' + one.linesWhole + ' of 59 lines whole';
    byId('application-heading').textContent = heading;
    byId('application-text').textContent = one.lines.join('\n') + (one.torn ? '\n' + one.cut + '[torn here]' : '');
    byId('mark').value = one.mark;
    byId('note').value = one.note;
    byId('mark-saved').textContent = one.changed ? 'marked ' + one.changed : '';
    byId('application').hidden = false;
  }

  async function saveMark(event) {
    event.preventDefault();
    const answer = await ask('/marks', 'POST', { key: openKey, mark: byId('mark').value, note: byId('note').value });
    if (!answer.ok) {
      byId('mark-saved').textContent = answer.data?.error || 'not saved';
      return;
    }
    byId('mark-saved').textContent = 'saved ' + answer.data.changed;
    refreshApplications();
  }

  async function logIn(event) {
    event.preventDefault();
    const button = byId('login-button');
    button.disabled = true;
    const answer = await ask('/login', 'POST', { password: byId('password').value });
    button.disabled = false;
    byId('password').value = '';
    if (!answer.ok) {
      byId('login-error').textContent = answer.data?.error || 'The board refused the login.';
      return;
    }
    token = answer.data.token;
    showConsole();
  }

  async function logOut() {
    await ask('/logout', 'POST');
    showLogin('Logged out.');
  }

  async function start() {
    byId('login-form').addEventListener('submit', logIn);
    byId('logout').addEventListener('click', logOut);
    byId('mark-form').addEventListener('submit', saveMark);
    byId('call-filter').addEventListener('input', drawCalls);
    byId('call-filter').addEventListener('submit', (event) => event.preventDefault());
    for (const tab of document.querySelectorAll('.tab'))
      tab.addEventListener('click', () => showTab(tab.dataset.tab));
    const session = await ask('/session');
    if (session.ok && session.data.token) {
      token = session.data.token;
      showConsole();
    } else {
      showLogin('');
    }
  }

  start();
})();
