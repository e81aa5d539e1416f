// The board page in headless Chromium (Debian's), driven over the DevTools
// protocol with puppeteer-core: what the page shows is what the board's
// models show, and the page's controls reach the board.
// Usage: node board_page.mjs BOARDSIM SD_IMAGE  (exit 77: skipped, with the reason);
// screenshots of the page at three widths go beside SD_IMAGE (web_page_WIDTH.png).
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import http from "node:http";
import net from "node:net";

const boardsim = process.argv[2];
const skip = (why) => { console.log("SKIPPED: " + why); process.exit(77); };
const chromium = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(existsSync);
if (!chromium) skip("no Chromium (scripts/setup.sh installs Debian's chromium)");
let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch {
  skip("puppeteer-core is not installed in tests/browser (scripts/setup.sh runs npm ci there)");
}

let failed = 0;
const check = (ok, what) => { console.log((ok ? "ok: " : "FAILED: ") + what); if (!ok) failed++; };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A free port: the kernel picks one, boardsim takes it right after.
const freePort = () => new Promise((resolve) => {
  const s = net.createServer();
  s.listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
});

function get(port, path, headers = {}, encoding = "utf8") {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: "127.0.0.1", port, path, headers }, (res) => {
      let body = "";
      res.setEncoding(encoding);
      res.on("data", (c) => (body += c));
      res.on("end", () => resolve({ status: res.statusCode, body }));
    });
    req.on("error", reject);
  });
}
// The WebSocket handshake with chosen headers: the status line of the answer.
function upgrade(port, headers) {
  return new Promise((resolve) => {
    const sock = net.connect(port, "127.0.0.1", () => {
      const lines = ["GET /ws HTTP/1.1", "Upgrade: websocket", "Connection: Upgrade",
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version: 13"];
      for (const [k, v] of Object.entries(headers)) lines.push(k + ": " + v);
      sock.write(lines.join("\r\n") + "\r\n\r\n");
    });
    let got = "";
    sock.on("data", (d) => { got += d; if (got.includes("\r\n")) { sock.destroy(); resolve(got.split("\r\n")[0]); } });
    sock.on("close", () => resolve(got.split("\r\n")[0] || "(closed)"));
  });
}

async function state(port) { return JSON.parse((await get(port, "/state.json")).body); }
async function waitFor(what, ms, fn, poll = 20) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > until) { check(false, what + " (waited " + ms + " ms)"); return null; }
    await sleep(poll);
  }
}
// The page's pixels equal the model's: read the model, the page, the model again
// (the status line's clock may tick in between).
async function pageEqualsModel(port, page) {
  for (let i = 0; i < 50; i++) {
    const before = (await state(port)).lcd.join("");
    const shown = (await page.evaluate(() => window.lcdRows())).join("");
    const after = (await state(port)).lcd.join("");
    if (shown === before || shown === after) return true;
    await sleep(20);
  }
  return false;
}
const seconds = (status) => Number((status.match(/simulated time: ([0-9.]+) s/) || [0, 0])[1]);

async function startBoard(args) {
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = await freePort();
    const child = spawn(boardsim, ["--web", String(port), "--realtime", "--run-for", "600s", ...args],
                        { stdio: ["ignore", "ignore", "pipe"] });
    let err = "";
    child.stderr.on("data", (d) => (err += d));
    const up = await waitFor("boardsim serves its page", 10000, async () =>
      err.includes("the board is at") || child.exitCode !== null);
    if (up && child.exitCode === null) return { port, child, err: () => err };
    if (!err.includes("cannot listen")) { console.log(err); break; }
  }
  check(false, "boardsim starts with --web");
  process.exit(1);
}

// The page's layout at one window width: the three cards equally wide and
// nothing wider than the window; no two controls overlap; no control's text
// wraps onto a second line; each checkbox sits beside its name; the PS/2
// field's placeholder fits. Returns the problems found.
async function layoutProblems(page) {
  return page.evaluate(() => {
    const problems = [];
    const box = (e) => e.getBoundingClientRect();
    const name = (e) => e.id ? "#" + e.id : e.className ? e.tagName.toLowerCase() + "." + e.className.split(" ")[0] +
      (e.textContent.trim() ? ` "${e.textContent.trim().slice(0, 20)}"` : "") : e.tagName.toLowerCase();
    const cards = ["board", "uart-panel", "run-panel"].map((id) => box(document.getElementById(id)));
    if (cards.some((c) => Math.abs(c.width - cards[0].width) > 1))
      problems.push("the cards differ in width: " + cards.map((c) => Math.round(c.width)).join(", "));
    if (document.documentElement.scrollWidth > window.innerWidth)
      problems.push(`the page is ${document.documentElement.scrollWidth} px wide in a ${window.innerWidth} px window`);
    const controls = [...document.querySelectorAll(
      ".silk, #conn, .lcd-frame, .leds > div, #buzzer, .ind, .btn, #knob, #enc-minus, #enc-plus, .ps2 .label, #kbd, " +
      "#mousepad, .heading, #console, #uart-in, #status, .actions > *, .plugs > .label, .plug")];
    const visible = controls.filter((e) => box(e).width > 0 && box(e).height > 0);
    for (let i = 0; i < visible.length; i++)
      for (let j = i + 1; j < visible.length; j++) {
        const a = visible[i], b = visible[j];
        if (a.contains(b) || b.contains(a)) continue;
        const p = box(a), q = box(b);
        const w = Math.min(p.right, q.right) - Math.max(p.left, q.left);
        const h = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
        if (w > 0.5 && h > 0.5) problems.push(`${name(a)} and ${name(b)} overlap`);
      }
    // Text on one line: the line boxes of its text all overlap vertically.
    const single = [...document.querySelectorAll(
      ".silk, .ledlabel, #buzzer, .ind, .btn, .ps2 .label, .heading, .actions button, .plug, .plugs > .label")];
    for (const e of single) {
      const rects = [];
      const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
      for (let t = walk.nextNode(); t; t = walk.nextNode()) {
        if (t.parentElement.closest("select")) continue;  // the options' texts are not laid out
        const r = document.createRange();
        r.selectNodeContents(t);
        for (const rect of r.getClientRects()) if (rect.width > 0) rects.push(rect);
      }
      if (rects.some((a) => rects.some((b) => a.bottom <= b.top + 1)))
        problems.push(`${name(e)} wraps onto a second line`);
    }
    for (const label of document.querySelectorAll(".plug")) {
      const check = box(label.querySelector("input"));
      const r = document.createRange();
      r.selectNodeContents(label.lastChild);
      const text = r.getBoundingClientRect();
      const middle = (check.top + check.bottom) / 2;
      if (text.left - check.right > 12 || text.left < check.right - 1 || middle < text.top || middle > text.bottom)
        problems.push(`the checkbox of "${label.textContent}" is not beside its name`);
    }
    const kbd = document.getElementById("kbd");
    const style = getComputedStyle(kbd);
    const ctx = document.createElement("canvas").getContext("2d");
    ctx.font = style.font;
    const room = kbd.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    if (ctx.measureText(kbd.placeholder).width > room)
      problems.push(`the PS/2 field's placeholder (${Math.round(ctx.measureText(kbd.placeholder).width)} px) is cut at ${room} px`);
    return problems;
  });
}

const browser = await puppeteer.launch({ executablePath: chromium, headless: true,
                                         args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"] });
const { port, child } = await startBoard(["--sd", process.argv[3]]);
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 900 });
  await page.goto(`http://127.0.0.1:${port}/`);
  if (process.env.DEBUG) {
    page.on("console", (m) => console.log("page:", m.text()));
    await page.evaluate(() => { const o = ws.send.bind(ws); ws.send = (m) => { console.log("send " + m); o(m); }; });
  }
  // Start-up: two logos (about 3 s), then the main menu.
  await waitFor("the main menu is up", 15000, async () => (await state(port)).text[0]?.includes(">"));
  await sleep(1000);  // the buttons are read once the main loop runs
  check(await pageEqualsModel(port, page), "after start-up the page's LCD pixels equal the LCD model's");
  const menu = (await state(port)).lcd.join("");

  // One board layout at every width from 800 px (screenshots beside the SD image).
  for (const width of [800, 1280, 1920]) {
    await page.setViewport({ width, height: 1100 });
    await sleep(200);
    const shot = path.join(path.dirname(process.argv[3]), `web_page_${width}.png`);
    await page.screenshot({ path: shot, fullPage: true });
    const problems = await layoutProblems(page);
    check(problems.length === 0, `at ${width} px the layout holds (${shot})` +
          (problems.length ? ":\n  " + problems.join("\n  ") : ""));
  }
  await page.setViewport({ width: 1000, height: 900 });

  // /state.json names the LEDs and the buzzer as the page shows them.
  const lit = await waitFor("the page's LEDs equal the model's", 3000, async () => {
    const s = await state(port);
    const shown = await page.$$eval(".led", (l) => l.map((e) => e.classList.contains("on")));
    return s.leds.length === 8 && JSON.stringify(s.leds) === JSON.stringify(shown) ? s.leds : null;
  });
  check(!!lit, "/state.json's eight LEDs are what the page shows (" + JSON.stringify(lit) + ")");

  // DOWN, then SELECT: "Настр.UART" opens.
  // A quick click (50 ms) is still a press the program sees; the key click sounds meanwhile.
  await page.click('[data-button="DOWN"]', { delay: 50 });
  const [beeped, shownOn] = await Promise.all([
    waitFor("/state.json shows the buzzer", 2000, async () => (await state(port)).buzzer, 5),
    waitFor("the page shows the buzzer", 2000, () => page.$eval("#buzzer", (b) => b.classList.contains("on")), 5)]);
  check(!!beeped && !!shownOn, "/state.json and the page show the buzzer sounding for the key click");
  const moved = await waitFor("the marker moves down", 3000, async () =>
    (await state(port)).text[1].startsWith("2>Настр.UART"));
  check(!!moved && (await state(port)).lcd.join("") !== menu, "DOWN moves the marker to \"2>Настр.UART\"");
  check(await pageEqualsModel(port, page), "after the menu move the page's LCD pixels equal the LCD model's");
  await sleep(1000);  // DOWN is held 600 ms at least, and its release must be seen
  await page.click('[data-button="SELECT"]', { delay: 150 });
  const uart = await waitFor("the UART settings window opens", 3000, async () => {
    const t = (await state(port)).text;
    return t.join("\n").includes("Скорость: 115200") ? t : null;
  });
  check(uart !== null, "SELECT opens \"Настр.UART\" (it shows \"Скорость: 115200\")");
  check(await pageEqualsModel(port, page), "the page shows the settings window as the model does");

  // The console: each line typed and Enter gets the terminal's answer.
  for (const [line, reply] of [["help", "session is not exists!"], ["connect", "hello: >"], ["help", "help function!"]]) {
    const before = (await page.$eval("#console", (c) => c.textContent)).length;
    await page.type("#uart-in", line);
    await page.keyboard.press("Enter");
    const answer = await waitFor("the terminal answers " + line, 5000, async () =>
      (await page.$eval("#console", (c) => c.textContent)).slice(before).includes(reply));
    check(!!answer, `typing ${line} and Enter in the console shows "${reply}"`);
    const typed = await page.$$eval("#console .typed", (t) => t.map((e) => e.textContent));
    const text = await page.$eval("#console", (c) => c.textContent);
    check(typed.at(-1) === line + "\n" && text.indexOf(line + "\n", before) < text.indexOf(reply, before),
          `the console shows the typed "${line}" before the answer`);
  }

  // A fault from the page: in the failure window after a reset.
  // hse: after the reset the 16 MHz crystal never gets ready; the CPU runs from a slower clock, so the
  // buttons are held longer.
  await page.select("#fault-name", "hse");
  await page.click("#fault");
  await page.click("#reset");
  await waitFor("the status counts the reset", 3000, async () => (await state(port)).status.includes("reset pin"));
  await waitFor("the main menu is up again", 30000, async () => (await state(port)).text[0]?.includes("1>"));
  await sleep(1000);
  for (let i = 0; i < 10; i++) {
    await page.click('[data-button="DOWN"]', { delay: 300 });
    await sleep(900);  // held 600 ms, then a release the main loop sees
  }
  // Entries are numbered 1-9, 0, 1, 2: the eleventh shows "1>".
  await waitFor("the menu reaches \"Отказы\"", 5000, async () =>
    (await state(port)).text.some((r) => r.includes("1>Отказы")));
  await page.click('[data-button="SELECT"]', { delay: 300 });
  const shown = await waitFor("the failure window lists HSE_ERROR", 5000, async () =>
    (await state(port)).text.some((r) => r.includes("HSE_ERROR")));
  if (!shown) console.log((await state(port)).text.join("\n"));
  check(!!shown, "the fault injected from the page appears in the failure window after a reset");
  check(await pageEqualsModel(port, page), "the page shows the failure window as the model does");

  // The SD card's socket: the page counts the blocks the card model has read and written.
  const sd = await waitFor("the page shows the SD card", 3000, async () => {
    const p = (await state(port)).parts.sd;
    const shown = await page.$eval("#ind-sd", (e) => e.textContent).catch(() => "");
    return p && shown === `SD: ${p.read} read, ${p.written} written` ? shown : null;
  });
  check(!!sd, "the SD card's indicator shows the card model's traffic (" + sd + ")");

  // Ethernet: the PHY's link on the page, and the cable pulled and plugged from it.
  const eth = await waitFor("the page shows the Ethernet link", 5000, async () => {
    const e = (await state(port)).parts.eth;
    const shown = await page.$eval("#ind-eth", (el) => el.textContent).catch(() => "");
    return e && e.ready && e.link && shown.startsWith(`ETH: link up, ${e.mbits} Mbit/s`) ? shown : null;
  });
  check(!!eth, "the Ethernet indicator shows the PHY's link and rate (" + eth + ")");
  await page.click("#link-box");
  const down = await waitFor("the cable is pulled", 3000, async () => (await state(port)).parts.eth.link === false &&
    (await page.$eval("#ind-eth", (el) => el.textContent)) === "ETH: link down");
  check(!!down, "unticking \"Ethernet cable\" takes the PHY's link down, and the page shows it");
  await page.click("#link-box");
  const up = await waitFor("the cable is plugged", 3000, async () => (await state(port)).parts.eth.link === true);
  check(!!up, "ticking it again brings the link up");

  // Screenshot download: a PNG of the screen.
  const png = await get(port, "/screenshot.png", {}, "latin1");
  check(png.status === 200 && png.body.startsWith("\x89PNG"), "the screenshot is a PNG");

  // Foreign pages are refused.
  const foreign = await get(port, "/", { Origin: "http://evil.example" });
  check(foreign.status === 403, "a request with a foreign Origin is refused (403), got " + foreign.status);
  const rebound = await get(port, "/", { Host: "evil.example:" + port });
  check(rebound.status === 403, "a request for a foreign Host is refused (403), got " + rebound.status);
  const ws = await upgrade(port, { Host: "127.0.0.1:" + port, Origin: "http://evil.example" });
  check(!ws.includes(" 101 "), "a WebSocket from a foreign Origin is refused, got \"" + ws + "\"");
  const own = await upgrade(port, { Host: "127.0.0.1:" + port, Origin: "http://127.0.0.1:" + port });
  check(own.includes(" 101 "), "the page's own WebSocket is accepted, got \"" + own + "\"");
  const outside = await get(port, "/../../etc/passwd");
  check(outside.status === 404 && !outside.body.includes("root:"), "files outside the page are not served");

  // Malformed messages are dropped and the run goes on.
  await page.evaluate(() => { ws.send("not json"); ws.send('{"t":"turn","n":"x"}'); ws.send('{"t":"nope"}'); });
  const t0 = seconds((await state(port)).status);
  await sleep(1500);
  check(seconds((await state(port)).status) > t0 && child.exitCode === null, "malformed messages do not stop the run");

  // Run control: paused, simulated time stands still over 2 s of wall time; a step of 100 ms moves it by
  // 100 ms and holds again; a speed runs the board at that multiple of the wall clock.
  await page.click("#run-pause");
  const paused = await waitFor("the run holds", 3000, async () => (await state(port)).paused);
  const held = (await state(port)).sim_us;
  await sleep(2000);
  const still = (await state(port)).sim_us;
  check(!!paused && still === held, `paused, simulated time stands still over 2 s (${held} us, then ${still} us)`);
  const pausedText = await waitFor("the page says paused", 3000, async () =>
    (await page.$eval("#run-state", (e) => e.textContent)).startsWith("paused"));
  check(!!pausedText, "the page shows the run paused");
  await page.click('[data-step="100"]');
  const stepped = await waitFor("the step ends", 5000, async () => {
    const s = await state(port);
    return s.paused && s.sim_us !== held ? s.sim_us : null;
  });
  check(stepped === held + 100000, `Step 100 ms moves simulated time by 100 ms and holds (${held} -> ${stepped} us)`);
  await page.select("#run-speed", "10");
  await page.click("#run-continue");
  await sleep(2500);
  const fast = await page.$eval("#run-state", (e) => e.textContent);
  const ratio = Number((fast.match(/achieved ([0-9.]+)/) || [0, 0])[1]);
  check(fast.startsWith("running") && ratio > 5 && ratio < 11, `at 10x the page shows the achieved ratio near 10 (${fast})`);
  await page.select("#run-speed", "1");
  await sleep(500);

  // Benchmarks (reported, not asserted): update latency and idle CPU.
  const latencies = [];
  for (let i = 0; i < 8; i++) {
    const before = (await state(port)).lcd.join("");
    const frames = await page.evaluate(() => window.lcdFrames);
    await page.click(`[data-button="${i % 2 ? "UP" : "DOWN"}"]`, { delay: 150 });
    // Until the model's LCD has changed and the page has drawn a frame after it.
    let changed = 0;
    const drawn = await waitFor("the page draws the key's change", 3000, async () => {
      if (!changed && (await state(port)).lcd.join("") !== before) changed = Date.now();
      return changed && (await page.evaluate((f) => window.lcdFrames > f, frames));
    }, 2);
    if (!drawn) break;
    latencies.push(Date.now() - changed);
    await sleep(900);
  }
  latencies.sort((a, b) => a - b);
  console.log(`benchmark: LCD change to page, median ${latencies[latencies.length >> 1]} ms, max ${latencies.at(-1)} ms`);
  const ticks = () => readFileSync(`/proc/${child.pid}/stat`, "utf8").split(") ")[1].split(" ").slice(11, 13).map(Number);
  await sleep(11000);  // the backlight goes off: nothing changes on the screen
  const [u0, s0] = ticks();
  await sleep(5000);
  const [u1, s1] = ticks();
  console.log(`benchmark: idle boardsim with one page open: ${((u1 + s1 - u0 - s0) / 100 / 5 * 100).toFixed(1)} % of one core`);
} finally {
  child.kill("SIGTERM");
  await browser.close();
}
console.log(failed ? `${failed} check(s) failed` : "all checks held");
process.exit(failed ? 1 : 0);
