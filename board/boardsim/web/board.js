// The board page: draws what boardsim pushes and sends the operator's inputs.
// Nothing runs while nothing changes: no timers, no animation loop.
"use strict";
const $ = (id) => document.getElementById(id);
const LIT = ["#b4d25a", "#1e2a1e"], UNLIT = ["#6e7666", "#161a16"];  // ground, pixel
const lcd = $("lcd").getContext("2d");
let ws = null;
const lcdBits = new Uint8Array(1024);
let backlight = false;

function send(msg) { if (ws && ws.readyState === 1) ws.send(JSON.stringify(msg)); }

function drawLcd() {
  const [ground, pixel] = backlight ? LIT : UNLIT;
  lcd.fillStyle = ground;
  lcd.fillRect(0, 0, 512, 256);
  lcd.fillStyle = pixel;
  for (let y = 0; y < 64; y++)
    for (let x = 0; x < 128; x++)
      if (lcdBits[(y * 128 + x) >> 3] & (0x80 >> (x & 7))) lcd.fillRect(x * 4, y * 4, 4, 4);
}

// The page's picture as rows of 0/1, the form the board's /state.json uses.
window.lcdRows = () => {
  const rows = [];
  for (let y = 0; y < 64; y++) {
    let r = "";
    for (let x = 0; x < 128; x++) r += lcdBits[(y * 128 + x) >> 3] & (0x80 >> (x & 7)) ? "1" : "0";
    rows.push(r);
  }
  return rows;
};
window.lcdFrames = 0;

const leds = [];
for (let i = 0; i < 8; i++) {
  const cell = document.createElement("div");
  const led = document.createElement("div");
  led.className = "led";
  const label = document.createElement("div");
  label.className = "ledlabel";
  label.textContent = "LED " + i;
  cell.append(led, label);
  $("leds").append(cell);
  leds.push(led);
}

function log(text) { $("log").textContent = text; }

// What the board sent, and (typed) what the user sent it, in the order they came.
function appendConsole(text, typed = false) {
  const c = $("console");
  const last = c.lastChild;
  if (!typed && last && last.nodeType === Node.TEXT_NODE) {
    last.data += text;
  } else if (typed) {
    const span = document.createElement("span");
    span.className = "typed";
    span.textContent = text;
    c.append(span);
  } else {
    c.append(document.createTextNode(text));
  }
  while (c.textContent.length > 20000 && c.firstChild) c.firstChild.remove();
  c.scrollTop = c.scrollHeight;
}

function fillSelect(sel, values, chosen) {
  sel.innerHTML = "";
  for (const v of values) {
    const o = document.createElement("option");
    o.textContent = v;
    sel.append(o);
  }
  if (chosen !== undefined) sel.value = String(chosen);
}
fillSelect($("baud"), [1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400], 115200);
fillSelect($("format"), ["8N1", "8E1", "8O1", "8N2", "7E1", "7O1", "7N2"], "8N1");

function onHello(m) {
  fillSelect($("fault-name"), m.faults.map((f) => f.name));
  for (const o of $("fault-name").options) o.title = m.faults.find((f) => f.name === o.value).what;
  const lb = $("loopbacks");
  lb.innerHTML = "";
  for (const name of m.loopbacks) {
    const box = plug("loop-" + name, name, "the " + name + " loop-back plug");
    box.onchange = () => send({ t: "loopback", name, on: box.checked });
    lb.append(box.parentElement);
  }
}
// A checkbox and its name, kept together on one line.
function plug(id, text, title) {
  const label = document.createElement("label");
  label.className = "plug";
  label.title = title;
  const box = document.createElement("input");
  box.type = "checkbox";
  box.id = id;
  label.append(box, text);
  return box;
}

function onStatus(m) {
  $("status").textContent = m.text + (m.faults.length ? "; faults on: " + m.faults.join(", ") : "");
  for (const [name, on] of Object.entries(m.loopbacks)) {
    const box = $("loop-" + name);
    if (box) box.checked = on;
  }
  $("ps2-plug").value = m.ps2;
  $("kbd").disabled = m.ps2 !== "keyboard";
  $("mousepad").style.opacity = m.ps2 === "mouse" ? 1 : 0.4;
  $("baud").value = String(m.uart.baud);
  $("format").value = m.uart.format;
  if (m.run) {
    const speed = m.run.speed === "max" ? "max" : m.run.speed.replace(/x$/, "");
    if (document.activeElement !== $("run-speed")) $("run-speed").value = speed;
    $("run-state").textContent = (m.run.paused ? "paused" : "running") + " at " + (m.run.sim_us / 1e6).toFixed(3) +
      " s" + (m.run.paused ? "" : "; achieved " + m.run.achieved.toFixed(2) + "\u00d7 the wall clock");
  }
}

// Indicators of parts not every board has; each flashes while its part is busy.
const lastCounts = {};
function indicator(id, text, title) {
  let el = $(id);
  if (!el) {
    el = document.createElement("span");
    el.id = id;
    el.className = "ind";
    $("indicators").append(el);
  }
  el.textContent = text;
  el.title = title;
  return el;
}
function flash(el) {
  el.classList.add("busy");
  clearTimeout(el.busyTimer);
  el.busyTimer = setTimeout(() => el.classList.remove("busy"), 150);
}
function onParts(parts) {
  if (parts.eth) {
    const eth = parts.eth;
    const text = !eth.ready ? "ETH: PHY not ready" : eth.link ? `ETH: link up, ${eth.mbits} Mbit/s, ${eth.sent} sent`
                                                               : "ETH: link down";
    const el = indicator("ind-eth", text, "the Ethernet PHY: link, line rate, frames the board sent; lit on activity");
    el.classList.toggle("absent", !eth.ready || !eth.link);
    if (eth.activity || (lastCounts.eth !== undefined && eth.sent !== lastCounts.eth)) flash(el);
    lastCounts.eth = eth.sent;
    let box = $("link-box");
    if (!box) {
      box = plug("link-box", "Ethernet cable", "the Ethernet cable in the board's socket");
      box.onchange = () => send({ t: "link", up: box.checked });
      $("loopbacks").prepend(box.parentElement);
    }
    box.checked = eth.link;
  }
  if (parts.sd) {
    const sd = parts.sd;
    const el = indicator("ind-sd", sd.present ? `SD: ${sd.read} read, ${sd.written} written` : "SD: no card",
                         "the microSD socket: blocks the card has read and written");
    el.classList.toggle("absent", !sd.present);
    const count = sd.read + sd.written;
    if (lastCounts.sd !== undefined && count !== lastCounts.sd) flash(el);
    lastCounts.sd = count;
  }
}

function connect() {
  ws = new WebSocket("ws://" + location.host + "/ws");
  ws.onopen = () => { $("conn").textContent = "connected"; $("conn").className = "on"; };
  ws.onclose = () => {
    $("conn").textContent = "not connected (boardsim stopped?)";
    $("conn").className = "off";
    setTimeout(connect, 2000);
  };
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.t === "lcd") {
      const raw = atob(m.px);
      for (let i = 0; i < raw.length; i++) lcdBits[i] = raw.charCodeAt(i);
      backlight = m.backlight;
      drawLcd();
      window.lcdFrames++;
    } else if (m.t === "leds") {
      leds.forEach((led, i) => led.classList.toggle("on", !!(m.on & (1 << i))));
    } else if (m.t === "buzzer") {
      $("buzzer").classList.toggle("on", m.on);
    } else if (m.t === "uart") {
      appendConsole(m.text);
    } else if (m.t === "parts") {
      onParts(m.parts);
    } else if (m.t === "status") {
      onStatus(m);
    } else if (m.t === "hello") {
      onHello(m);
    } else if (m.t === "log") {
      log(m.text);
    }
  };
}

// Buttons: pressed on pointer or key down, released on up, but held at
// least MIN_PRESS_MS: a quick click is a press the program cannot miss
// however slow its main loop runs (a press spans two passes: in the
// board-functions menu, readouts and sampler, up to 550 ms). Held longer, a button stays down as long as it is held.
const MIN_PRESS_MS = 600;
const pressedAt = {}, releaseTimers = {};
function buttonDown(name) {
  if (pressedAt[name] !== undefined) return;
  clearTimeout(releaseTimers[name]);
  pressedAt[name] = Date.now();
  document.querySelector(`[data-button="${name}"]`).classList.add("held");
  send({ t: "button", name, down: true });
}
function buttonUp(name) {
  if (pressedAt[name] === undefined) return;
  const left = MIN_PRESS_MS - (Date.now() - pressedAt[name]);
  delete pressedAt[name];
  const release = () => {
    if (pressedAt[name] !== undefined) return;  // pressed again meanwhile
    document.querySelector(`[data-button="${name}"]`).classList.remove("held");
    send({ t: "button", name, down: false });
  };
  if (left > 0) releaseTimers[name] = setTimeout(release, left);
  else release();
}
for (const b of document.querySelectorAll(".btn")) {
  const name = b.dataset.button;
  b.addEventListener("pointerdown", (e) => { e.preventDefault(); buttonDown(name); });
  b.addEventListener("pointerup", () => buttonUp(name));
  b.addEventListener("pointerleave", () => buttonUp(name));
}
const keyButtons = { ArrowUp: "UP", ArrowDown: "DOWN", ArrowLeft: "LEFT", ArrowRight: "RIGHT", Enter: "SELECT" };
$("board").addEventListener("keydown", (e) => {
  if (e.target !== $("board") || !(e.key in keyButtons)) return;
  e.preventDefault();
  buttonDown(keyButtons[e.key]);  // the key's auto-repeat keeps it held
});
$("board").addEventListener("keyup", (e) => {
  if (e.key in keyButtons) buttonUp(keyButtons[e.key]);
});

// Encoder: the wheel over the knob, or the two buttons.
let angle = 0;
function turn(n) {
  send({ t: "turn", n });
  angle += n * 18;
  $("knob").style.transform = "rotate(" + angle + "deg)";
}
$("knob").addEventListener("wheel", (e) => { e.preventDefault(); turn(e.deltaY < 0 ? 1 : -1); }, { passive: false });
$("enc-plus").onclick = () => turn(1);
$("enc-minus").onclick = () => turn(-1);

// PS/2 keyboard: keys typed in the field.
const ps2Keys = { Enter: "ENTER", Escape: "ESC", Backspace: "BACKSPACE", ArrowUp: "UP", ArrowDown: "DOWN",
                  ArrowLeft: "LEFT", ArrowRight: "RIGHT", Delete: "DELETE", Tab: "TAB" };
$("kbd").addEventListener("keydown", (e) => {
  if (e.key in ps2Keys) send({ t: "key", name: ps2Keys[e.key] });
  else if (e.key.length === 1) send({ t: "type", text: e.key });
  else return;
  e.preventDefault();
});
$("ps2-plug").onchange = () => send({ t: "ps2", plug: $("ps2-plug").value });

// PS/2 mouse: pointer moves and buttons over the pad, one packet per event.
const pad = $("mousepad");
let mouseButtons = { l: false, r: false, m: false };
let last = null;
pad.addEventListener("contextmenu", (e) => e.preventDefault());
pad.addEventListener("pointerdown", (e) => {
  mouseButtons = { l: !!(e.buttons & 1), r: !!(e.buttons & 2), m: !!(e.buttons & 4) };
  send({ t: "mouse", dx: 0, dy: 0, ...mouseButtons });
});
pad.addEventListener("pointerup", (e) => {
  mouseButtons = { l: !!(e.buttons & 1), r: !!(e.buttons & 2), m: !!(e.buttons & 4) };
  send({ t: "mouse", dx: 0, dy: 0, ...mouseButtons });
});
pad.addEventListener("pointerleave", () => { last = null; });
pad.addEventListener("pointermove", (e) => {
  if (last) {
    const dx = Math.round((e.clientX - last.x) / 4), dy = Math.round((last.y - e.clientY) / 4);
    if (dx || dy) {
      send({ t: "mouse", dx: Math.max(-255, Math.min(255, dx)), dy: Math.max(-255, Math.min(255, dy)), ...mouseButtons });
      last = { x: e.clientX, y: e.clientY };
    }
  } else {
    last = { x: e.clientX, y: e.clientY };
  }
});

// UART1 console: Enter sends the line with LF.
$("uart-in").addEventListener("keydown", (e) => {
  if (e.key !== "Enter") return;
  e.preventDefault();
  const line = $("uart-in").value + "\n";
  send({ t: "uart", text: line });
  appendConsole(line, true);
  $("uart-in").value = "";
});
const setLine = () => send({ t: "uart-line", baud: Number($("baud").value), format: $("format").value });
$("baud").onchange = setLine;
$("format").onchange = setLine;

$("reset").onclick = () => send({ t: "reset" });
$("power").onclick = () => send({ t: "power-cycle" });
$("fault").onclick = () => send({ t: "fault", name: $("fault-name").value });
$("run-pause").onclick = () => send({ t: "run", do: "pause" });
$("run-continue").onclick = () => send({ t: "run", do: "continue" });
for (const b of document.querySelectorAll("[data-step]")) b.onclick = () => send({ t: "run", do: "step", ms: Number(b.dataset.step) });
$("run-speed").onchange = () => send({ t: "run", do: "speed", x: $("run-speed").value });

drawLcd();
connect();
