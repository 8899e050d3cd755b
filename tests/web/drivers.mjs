// drivers.mjs - one way to drive a page in three browser engines: Chromium
// (playwright-core), Firefox (puppeteer-core over WebDriver BiDi) and WebKit
// (WebKitWebDriver and its MiniBrowser, under Xvfb).
//
//   const engine = await openEngine("firefox");
//   const page = await engine.newPage({ width: 1024, height: 768 });
//   await page.goto(url); await page.evaluate(() => document.title);
//
// `engine.can` says what the engine can do here, headless: `touch` (a touch
// screen and its taps), `scale` (device pixels per CSS pixel other than 1),
// `initScript` (a script run before the page's own, newPage's `init`),
// `earlyConsole` (the console from the page's start; WebKit's is kept from
// the end of the page's load on) and `fullscreen` (asked for; the page may
// still be refused), `wasmOffsets` (its stack trace gives each WebAssembly
// frame's byte offset, not only its function). Pixels are read in the page, never from a screenshot.
// No browser is downloaded: each is Debian's.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import { chromium } from "playwright-core";
import puppeteer from "puppeteer-core";

export const engineNames = ["chromium", "firefox", "webkit"];
const miniBrowser = () =>
  ["4.1", "4.0", "6.0"].map((v) => `/usr/lib/x86_64-linux-gnu/webkit2gtk-${v}/MiniBrowser`)
    .find((p) => fs.existsSync(p));

// A TCP number on 127.0.0.1 that nothing listens on now, for WebKit's
// driver and its browser to listen on.
const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.on("error", reject);
  server.listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const keyParts = (key) => (key.length > 1 && key.includes("+") ? key.split("+") : [key]);

// ---- Chromium

async function openChromium() {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run", "--disable-quic"],
  });
  return {
    name: "chromium",
    can: { touch: true, scale: true, initScript: true, earlyConsole: true, fullscreen: true,
           wasmOffsets: true },
    async newPage({ width, height, scale = 1, touch = false, init = null }) {
      const context = await browser.newContext({
        viewport: { width, height }, deviceScaleFactor: scale, isMobile: touch, hasTouch: touch,
        acceptDownloads: true,
      });
      const page = await context.newPage();
      const messages = [], urls = [];
      page.on("console", (m) => messages.push((m.type() === "error" ? "console error: " : "") + m.text()));
      page.on("pageerror", (e) => messages.push("page error: " + e.message));
      page.on("request", (r) => urls.push(r.url()));
      if (init) await page.addInitScript(init);
      return {
        goto: (url) => page.goto(url),
        evaluate: (fn, ...args) => page.evaluate(([source, args]) =>
          (0, eval)(`(${source})`)(...args), [fn.toString(), args]),
        press: (key) => page.keyboard.press(key),
        click: (selector) => page.click(selector),
        tap: async (selector) => {
          const box = await page.locator(selector).boundingBox();
          await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
        },
        setFiles: (selector, paths) => page.setInputFiles(selector, paths),
        setViewport: (w, h) => page.setViewportSize({ width: w, height: h }),
        screenshotPng: (path) => page.screenshot({ path }),
        consoleMessages: () => messages.slice(),
        requests: () => urls.slice(),
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// ---- Firefox

async function openFirefox() {
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: "/usr/bin/firefox-esr", protocol: "webDriverBiDi",
    headless: true,
    extraPrefsFirefox: { "app.update.enabled": false, "browser.shell.checkDefaultBrowser": false },
  });
  return {
    name: "firefox",
    can: { touch: true, scale: true, initScript: true, earlyConsole: true, fullscreen: true,
           wasmOffsets: true },
    async newPage({ width, height, scale = 1, init = null }) {
      const page = await browser.newPage();
      const messages = [], urls = [];
      page.on("console", (m) => messages.push((m.type() === "error" ? "console error: " : "") + m.text()));
      // Firefox logs a rejected promise as an uncaught exception even when
      // the page's own unhandledrejection listener has handled it
      // (preventDefault): the page says so on a line of its own, and each
      // such line drops one.
      const handledMark = "vexa-driver: a rejection handled";
      page.on("pageerror", (e) => messages.push("page error: " + e.message));
      page.on("request", (r) => urls.push(r.url()));
      await page.evaluateOnNewDocument((mark) => {
        window.addEventListener("unhandledrejection", (event) =>
          setTimeout(() => event.defaultPrevented && console.debug(mark)));
      }, handledMark);
      const pageMessages = () => {
        const out = messages.filter((m) => m !== handledMark);
        for (let n = messages.length - out.length; n > 0; --n) {
          const at = out.findIndex((m) => m.startsWith("page error: uncaught exception: "));
          if (at >= 0) out.splice(at, 1);
        }
        return out;
      };
      await page.setViewport({ width, height, deviceScaleFactor: scale });
      if (init) await page.evaluateOnNewDocument(init);
      return {
        goto: (url) => page.goto(url),
        evaluate: (fn, ...args) => page.evaluate(fn, ...args),
        async press(key) {
          const parts = keyParts(key);
          for (const k of parts.slice(0, -1)) await page.keyboard.down(k);
          await page.keyboard.press(parts.at(-1));
          for (const k of parts.slice(0, -1).reverse()) await page.keyboard.up(k);
        },
        click: (selector) => page.click(selector),
        async tap(selector) {
          const box = await (await page.$(selector)).boundingBox();
          await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
        },
        setFiles: async (selector, paths) => (await page.$(selector)).uploadFile(...paths),
        setViewport: (w, h) => page.setViewport({ width: w, height: h, deviceScaleFactor: scale }),
        screenshotPng: (path) => page.screenshot({ path }),
        consoleMessages: pageMessages,
        requests: () => urls.slice(),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

// ---- WebKit: WebKitWebDriver's HTTP protocol, its MiniBrowser started
// here on a display of its own (Xvfb) and reached as the driver's target.

function spawnXvfb() {
  const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                  { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  return new Promise((resolve, reject) => {
    let text = "";
    x.on("error", reject);
    x.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve({ process: x, display: ":" + text.trim() });
    });
  });
}

const webdriverKeys = { Tab: "\uE004", Enter: "\uE007", Shift: "\uE008", Control: "\uE009",
                        Alt: "\uE00A", Escape: "\uE00C", " ": " ", Space: "\uE00D" };

// Answers the page's console lines (errors as "console error: " lines)
// and requested URLs; installed after
// each load (WebDriver classic has no events).
function keepConsole() {
  if (!window.__vexaKept) {
    window.__vexaKept = [];
    for (const level of ["log", "info", "warn", "error"]) {
      const real = console[level].bind(console);
      console[level] = (...args) => {
        window.__vexaKept.push((level === "error" ? "console error: " : "") + args.map(String).join(" "));
        real(...args);
      };
    }
    window.addEventListener("error", (e) => window.__vexaKept.push("page error: " + e.message));
  }
  return { messages: window.__vexaKept,
           urls: performance.getEntriesByType("resource").map((e) => e.name) };
}

async function openWebKit() {
  const binary = miniBrowser();
  if (!binary) throw new Error("no MiniBrowser of webkit2gtk (Debian's webkit2gtk-driver)");
  const screen = await spawnXvfb();
  const env = { ...process.env, DISPLAY: screen.display };
  const children = [screen.process];
  const started = (p) => (children.push(p), p);
  const engine = {
    name: "webkit",
    can: { touch: false, scale: false, initScript: false, earlyConsole: false, fullscreen: true,
           wasmOffsets: false },
    async newPage({ width, height }) {
      // One MiniBrowser and one driver for each page: a new session of a
      // running MiniBrowser is refused.
      const inspector = await freePort();
      const own = { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` };
      const browserProcess = started(spawn(binary, ["--automation"], { env: own, stdio: "ignore" }));
      const driverPort = await freePort();
      const driverProcess = started(spawn("/usr/bin/WebKitWebDriver",
        [`--port=${driverPort}`, `--target=127.0.0.1:${inspector}`], { env, stdio: "ignore" }));
      const at = `http://127.0.0.1:${driverPort}`;
      // A command waits at most 90 s (a script in the page 60 s), never for ever.
      const send = async (method, where, body, wait = 90000) => {
        const r = await fetch(at + where, {
          method, headers: { "Content-Type": "application/json" },
          body: body === undefined ? undefined : JSON.stringify(body),
          signal: AbortSignal.timeout(wait),
        });
        const j = await r.json();
        if (!r.ok) throw new Error(`webdriver ${where}: ${j.value && j.value.message || r.status}`);
        return j.value;
      };
      let session = null;
      for (let i = 0; i < 100 && !session; ++i) {
        try {
          session = (await send("POST", "/session", { capabilities: { alwaysMatch: {} } }, 10000)).sessionId;
        } catch {
          await sleep(100);
        }
      }
      if (!session) throw new Error("WebKitWebDriver gives no session");
      const s = (where) => `/session/${session}${where}`;
      const kept = { messages: [], urls: [] };
      const evaluate = async (fn, ...args) => {
        const script = `const done = arguments[arguments.length - 1];
          Promise.resolve().then(() => (${fn.toString()})(...arguments[0]))
            .then((v) => done({ value: v === undefined ? null : v }), (e) => done({ error: String(e) }));`;
        const r = await send("POST", s("/execute/async"), { script, args: [args] });
        if (r && r.error) throw new Error("in the page: " + r.error);
        return r.value;
      };
      const keep = async () => {
        try {
          Object.assign(kept, await evaluate(keepConsole));
        } catch { /* a page being replaced */ }
      };
      const element = async (selector) =>
        Object.values(await send("POST", s("/element"), { using: "css selector", value: selector }))[0];
      const setViewport = async (w, h) => {
        // The window's outer size, corrected once by what the page got.
        await send("POST", s("/window/rect"), { width: w, height: h });
        const inner = await send("POST", s("/execute/sync"),
                                 { script: "return [innerWidth, innerHeight]", args: [] });
        await send("POST", s("/window/rect"), { width: 2 * w - inner[0], height: 2 * h - inner[1] });
      };
      await send("POST", s("/timeouts"), { script: 60000 });
      await setViewport(width, height);
      const page = {
        async goto(url) {
          await send("POST", s("/url"), { url });
          await keep();
        },
        async evaluate(fn, ...args) {
          const value = await evaluate(fn, ...args);
          await keep();
          return value;
        },
        async press(key) {
          const parts = keyParts(key).map((k) => webdriverKeys[k] || k);
          const actions = [...parts.map((value) => ({ type: "keyDown", value })),
                           ...parts.slice().reverse().map((value) => ({ type: "keyUp", value }))];
          await send("POST", s("/actions"), { actions: [{ type: "key", id: "keys", actions }] });
          await send("DELETE", s("/actions"));
        },
        click: async (selector) => send("POST", s(`/element/${await element(selector)}/click`), {}),
        tap: null,  // WebKitWebDriver's touch actions reach the page as the mouse's
        setFiles: async (selector, paths) =>
          send("POST", s(`/element/${await element(selector)}/value`), { text: paths.join("\n") }),
        setViewport,
        async screenshotPng(path) {
          fs.writeFileSync(path, Buffer.from(await send("GET", s("/screenshot")), "base64"));
        },
        consoleMessages: () => kept.messages.slice(),
        requests: () => kept.urls.slice(),
        async close() {
          await send("DELETE", s("")).catch(() => {});
          driverProcess.kill();
          browserProcess.kill();
        },
      };
      return page;
    },
    async close() {
      for (const p of children.reverse()) p.kill();
    },
  };
  return engine;
}

// Opens one of engineNames.
export async function openEngine(engine, options = {}) {
  void options;
  if (engine === "chromium") return openChromium();
  if (engine === "firefox") return openFirefox();
  if (engine === "webkit") return openWebKit();
  throw new Error(`no engine "${engine}" (${engineNames.join(", ")})`);
}
