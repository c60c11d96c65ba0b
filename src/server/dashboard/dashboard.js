// The dashboard: one tile per machine line, from every server on the broker (MQTT over
// WebSockets) or from this server alone (its event stream). Every message is checked field by
// field before it touches the page, and text goes in as text, never as markup.
"use strict";

const kStates = ["idle", "waiting", "sending", "held", "receiving", "error", "stopped"];
const kLongestMessage = 16 * 1024;
const tiles = new Map();  // "server/line" -> {element, status, received_ms}
const offline = new Set();  // servers whose Last Will is out
let transfers = [];
let config = {server: "", mqtt: null, prefix: "perfora", transfers: 12};

function text(value, longest = 256) {
  return typeof value === "string" ? value.slice(0, longest) : "";
}

function count(value) {
  return Number.isSafeInteger(value) ? value : 0;
}

// A line's status as the page keeps it, or null when the message is not one.
function read_status(object) {
  if (object === null || typeof object !== "object" || Array.isArray(object)) return null;
  const line = text(object.line);
  const state = text(object.state);
  if (!line || !kStates.includes(state)) return null;
  const time = Date.parse(text(object.time, 40));
  return {
    line, state,
    status: text(object.status),
    program: text(object.program),
    at_line: count(object.at_line),
    line_count: count(object.line_count),
    percent: Math.min(100, Math.max(0, count(object.percent))),
    seconds_left: Number.isSafeInteger(object.seconds_left) ? object.seconds_left : -1,
    held_seconds: count(object.held_seconds),
    last_result: text(object.last_result),
    time_ms: Number.isFinite(time) ? time : 0,
  };
}

function parse(message) {
  if (typeof message !== "string" || message.length > kLongestMessage) return null;
  try {
    return JSON.parse(message);
  } catch (e) {
    return null;
  }
}

function clock(seconds) {
  if (seconds < 0) return "–";
  const h = Math.floor(seconds / 3600), m = Math.floor(seconds / 60) % 60, s = seconds % 60;
  const two = (n) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

function element(tag, cls, parent) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (parent) parent.appendChild(e);
  return e;
}

function new_tile(key) {
  const tile = element("article", "tile");
  tile.dataset.key = key;
  const head = element("div", "head", tile);
  element("span", "name", head);
  element("span", "server", head);
  element("div", "state", tile);
  element("div", "program", tile);
  element("div", "bar", tile).appendChild(element("div"));
  const facts = element("div", "facts", tile);
  for (const name of ["at", "left", "held"]) element("span", name, facts);
  element("div", "result", tile);
  return tile;
}

function fact(span, label, value) {
  span.textContent = "";
  span.append(label + " ");
  element("b", null, span).textContent = value;
}

function draw(key) {
  const entry = tiles.get(key);
  const s = entry.status;
  const tile = entry.element;
  const server = key.slice(0, key.length - s.line.length - 1);
  const busy = s.state === "sending" || s.state === "held" || s.state === "receiving" ||
               s.state === "waiting";
  tile.dataset.state = s.state;
  tile.dataset.changed = String(s.time_ms);
  tile.classList.toggle("offline", offline.has(server));
  tile.querySelector(".name").textContent = s.line;
  tile.querySelector(".server").textContent = server;
  tile.querySelector(".state").textContent = offline.has(server) ? "offline" : s.state;
  tile.querySelector(".program").textContent = s.program || (s.state === "error" ? s.status : "");
  tile.querySelector(".bar > div").style.width = (busy ? s.percent : 0) + "%";
  const facts = tile.querySelector(".facts");
  const of = s.line_count > 0 ? `${s.at_line} of ${s.line_count}` : (s.at_line > 0 ? String(s.at_line) : "–");
  fact(facts.querySelector(".at"), "line", busy ? of : "–");
  fact(facts.querySelector(".left"), "left", busy ? clock(s.seconds_left) : "–");
  let held = s.held_seconds;
  if (s.state === "held" && s.time_ms > 0)
    held += Math.max(0, Math.floor((Date.now() - s.time_ms) / 1000));
  const held_fact = facts.querySelector(".held");
  fact(held_fact, "held", clock(held));
  held_fact.hidden = s.state !== "held";
  tile.querySelector(".result").textContent = s.last_result ? "last: " + s.last_result : "";
}

function order() {
  const box = document.getElementById("tiles");
  const keys = [...tiles.keys()].sort((a, b) => a.localeCompare(b, undefined, {numeric: true}));
  keys.forEach((key, i) => {
    const e = tiles.get(key).element;
    if (box.children[i] !== e) box.insertBefore(e, box.children[i] || null);
  });
}

function summarise() {
  const counts = {};
  for (const {status} of tiles.values()) counts[status.state] = (counts[status.state] || 0) + 1;
  const parts = kStates.filter((s) => counts[s]).map((s) => `${counts[s]} ${s}`);
  document.getElementById("summary").textContent =
      `${tiles.size} line${tiles.size === 1 ? "" : "s"}` + (parts.length ? " · " + parts.join(" · ") : "");
  document.getElementById("empty").hidden = tiles.size > 0;
}

function line_changed(server, status) {
  const key = server + "/" + status.line;
  let entry = tiles.get(key);
  if (!entry) {
    entry = {element: new_tile(key)};
    tiles.set(key, entry);
    document.getElementById("tiles").appendChild(entry.element);
    order();
  }
  entry.status = status;
  draw(key);
  summarise();
}

function line_removed(server, line) {
  const key = server + "/" + line;
  const entry = tiles.get(key);
  if (!entry) return;
  entry.element.remove();
  tiles.delete(key);
  summarise();
}

function transfer_ended(server, line, record) {
  if (record === null || typeof record !== "object" || Array.isArray(record)) return;
  transfers.unshift({
    server, line,
    end: text(record.end_time, 40),
    file: text(record.file),
    direction: text(record.direction, 40),
    result: text(record.result),
    lines: count(record.lines),
    duration_ms: count(record.duration_ms),
  });
  transfers = transfers.slice(0, Math.max(1, count(config.transfers) || 12));
  const body = document.querySelector("#transfers tbody");
  body.textContent = "";
  for (const t of transfers) {
    const row = element("tr", null, body);
    const ended = Date.parse(t.end);
    element("td", null, row).textContent =
        Number.isFinite(ended) ? new Date(ended).toLocaleTimeString() : t.end;
    element("td", null, row).textContent = `${t.line} (${t.server})`;
    const base = t.file.split(/[\\/]/).pop();
    element("td", null, row).textContent = (t.direction ? t.direction + " " : "") + base;
    const result = element("td", null, row);
    result.textContent = t.result;
    if (!t.result.startsWith("Finished")) result.classList.add("bad");
    element("td", "num", row).textContent = String(t.lines);
    element("td", "num", row).textContent = clock(Math.round(t.duration_ms / 1000));
  }
}

function set_link(up, words) {
  const link = document.getElementById("link");
  link.className = "link " + (up ? "up" : "down");
  link.textContent = words;
}

function server_online(server, word) {
  if (word === "offline") offline.add(server); else if (word === "online") offline.delete(server);
  else return;
  for (const key of tiles.keys()) if (key.startsWith(server + "/")) draw(key);
}

// MQTT: <prefix>/<server>/<line>/state, .../transfer, <prefix>/<server>/online.
function from_broker(topic, message) {
  const levels = topic.split("/");
  if (levels[0] !== config.prefix) return;
  if (levels.length === 3 && levels[2] === "online") return server_online(levels[1], message);
  if (levels.length !== 4) return;
  const [, server, line, leaf] = levels;
  if (leaf === "state") {
    if (message === "") return line_removed(server, line);
    const status = read_status(parse(message));
    if (status && status.line === line) line_changed(server, status);
  } else if (leaf === "transfer") {
    transfer_ended(server, line, parse(message));
  }
}

function from_server() {
  const events = new EventSource("events");
  const server = text(config.server) || "this server";
  events.onopen = () => set_link(true, "live");
  events.onerror = () => set_link(false, "reconnecting");
  events.addEventListener("snapshot", (e) => {
    const snapshot = parse(e.data);
    if (!snapshot || !Array.isArray(snapshot.lines)) return;
    for (const key of [...tiles.keys()]) line_removed(server, tiles.get(key).status.line);
    transfers = [];
    for (const object of snapshot.lines) {
      const status = read_status(object);
      if (status) line_changed(server, status);
    }
    if (Array.isArray(snapshot.transfers))
      for (const t of snapshot.transfers) if (t && typeof t === "object") transfer_ended(server, text(t.line), t.record);
  });
  events.addEventListener("line", (e) => {
    const status = read_status(parse(e.data));
    if (status) line_changed(server, status);
  });
  events.addEventListener("removed", (e) => {
    const object = parse(e.data);
    if (object && typeof object.line === "string") line_removed(server, object.line);
  });
  events.addEventListener("transfer", (e) => {
    const object = parse(e.data);
    if (object && typeof object === "object") transfer_ended(server, text(object.line), object.record);
  });
}

async function start() {
  try {
    const answer = await fetch("config.json", {cache: "no-store"});
    const object = await answer.json();
    if (object && typeof object === "object") {
      config.server = text(object.server);
      config.mqtt = typeof object.mqtt === "string" && /^wss?:\/\//.test(object.mqtt) ? object.mqtt : null;
      config.prefix = text(object.prefix) || "perfora";
      config.transfers = count(object.transfers) || 12;
    }
  } catch (e) {
    // The defaults: this server's own event stream.
  }
  summarise();
  if (config.mqtt) {
    const p = config.prefix;
    new MqttSocket(config.mqtt, [`${p}/+/+/state`, `${p}/+/+/transfer`, `${p}/+/online`], {
      message: from_broker,
      up: () => set_link(true, "live"),
      down: () => set_link(false, "reconnecting"),
    });
  } else {
    from_server();
  }
  // Held time counts on between messages.
  setInterval(() => {
    for (const [key, entry] of tiles) if (entry.status.state === "held") draw(key);
  }, 1000);
}

start();
