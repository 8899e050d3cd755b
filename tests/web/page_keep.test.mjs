// page_keep.test.mjs - runs the checks of page_keep.checks.mjs (the page
// in one file, a model of one's own, the page for keyboard users and small
// screens) in headless Chromium, each on a new page, through a small
// driven page of the form drivers.mjs gives for every engine.
//
//   node page_keep.test.mjs [WEB_DIR [RECORDER]]
//
// WEB_DIR defaults to ../../build-wasm/web (vexa.html beside it), RECORDER
// (vexa-record, or vexa-record.js for Node.js) to vexa-record.js beside
// WEB_DIR.
import { chromium } from "playwright-core";
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as checks from "./page_keep.checks.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(process.argv[2] || path.join(here, "../../build-wasm/web"));
const recorder = path.resolve(process.argv[3] || path.join(webDir, "../vexa-record.js"));
const types = {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".data": "application/octet-stream",
};

// A static server for webDir, on a free 127.0.0.1 port.
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(webDir, name === "/" ? "index.html" : name);
    if (!file.startsWith(webDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The driven page over a Playwright page.
async function newPage(browser, width, height) {
  const page = await browser.newPage({ viewport: { width, height } });
  const messages = [], requests = [];
  page.on("console", (m) => messages.push(m.text()));
  page.on("pageerror", (e) => messages.push("page error: " + e.message));
  page.on("request", (r) => requests.push(r.url()));
  return {
    goto: (url) => page.goto(url),
    evaluate: (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`),
    press: (key) => page.keyboard.press(key),
    click: (selector) => page.click(selector),
    setFiles: (selector, paths) => page.setInputFiles(selector, paths),
    setViewport: (w, h) => page.setViewportSize({ width: w, height: h }),
    screenshotPng: (file) => page.screenshot({ path: file }),
    consoleMessages: () => messages.slice(),
    requests: () => requests.slice(),
    close: () => page.close(),
  };
}

const server = await serve();
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--no-first-run", "--disable-quic"],
});
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vexa-page-keep-"));
const context = {
  webUrl: `http://127.0.0.1:${server.address().port}/`,
  webDir,
  pageFile: path.join(webDir, "../vexa.html"),
  recorder,
  model: path.join(here, "../../assets/vexa.dmo"),
  scratch,
};
const engine = "chromium";
try {
  console.log(`vexa.html: ${fs.statSync(context.pageFile).size} bytes`);
  for (const [name, check] of Object.entries(checks)) {
    const page = await newPage(browser, 1024, 768);
    try {
      for (const line of [].concat(await check(engine, page, context))) console.log(`ok: [${engine}] ${line}`);
    } catch (e) {
      console.error(`FAIL: [${engine}] ${name}: ${e.message}`);
      const messages = page.consoleMessages();
      if (messages.length) console.error("console:\n  " + messages.join("\n  "));
      process.exitCode = 1;
      break;
    } finally {
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
