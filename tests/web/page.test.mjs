// page.test.mjs - the browser build end to end in headless Chromium.
//
// Serves the built page from a local static server on 127.0.0.1, opens it,
// and checks that the canvas shows the turning model and the frame-rate
// readout, that a key press ends the run with the end screen, and that
// nothing went wrong on the page; then, with broken models served in place
// of the packed one, that the run-time error report appears on the page and
// in the console.
//
//   node page.test.mjs [WEB_DIR]     (default: ../../build-wasm/web)
import { chromium } from "playwright-core";
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { brokenModels, breakModel, checkAddresses, reportAddresses } from "./report.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(process.argv[2] || path.join(here, "../../build-wasm/web"));
const types = {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".data": "application/octet-stream",
};

function fail(message) {
  console.error("FAIL: " + message);
  process.exitCode = 1;
  throw new Error(message);
}

function check(condition, message) {
  if (!condition) fail(message);
  console.log("ok: " + message);
}

// A static server for webDir, on a free 127.0.0.1 port.
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(webDir, name === "/" ? "index.html" : name);
    if (!file.startsWith(webDir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Pixel statistics of the canvas: bright pixels in the model's middle area,
// in the frame-rate readout's corner, and a checksum of the whole picture.
function canvasStats(page) {
  return page.evaluate(() => {
    const c = document.getElementById("canvas");
    const d = c.getContext("2d").getImageData(0, 0, 320, 200).data;
    let model = 0, readout = 0, sum = 0;
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 320; ++x) {
        const i = 4 * (y * 320 + x);
        const v = d[i];
        sum = (sum * 31 + v) >>> 0;
        if (x >= 60 && x < 260 && y >= 20 && y < 175 && v > 16) ++model;
        if (x >= 250 && y >= 180 && y < 191 && v > 60) ++readout;
      }
    return { model, readout, sum, width: c.width, height: c.height };
  });
}

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--no-first-run", "--disable-quic"],
});
const problems = [];
const consoleLines = [];
try {
  const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("console", (m) => {
    consoleLines.push(m.text());
    if (m.type() === "error") problems.push("console error: " + m.text());
  });
  page.on("requestfailed", (r) => problems.push("request failed: " + r.url()));
  await page.goto(url);

  // The model turns and the readout is drawn.
  await page.waitForFunction(() => {
    const c = document.getElementById("canvas");
    const d = c.getContext("2d").getImageData(120, 60, 80, 80).data;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 16) return true;
    return false;
  }, null, { timeout: 20000 });
  await page.waitForTimeout(1500);
  const refreshes = () => page.evaluate(() => Module.vexaPage.refreshes());
  const before = await refreshes();
  const first = await canvasStats(page);
  await page.waitForTimeout(1000);
  const second = await canvasStats(page);
  const perSecond = (await refreshes()) - before;
  check(first.width === 320 && first.height === 200, "the canvas is 320x200");
  check(first.model > 2000 && second.model > 2000, `the model is drawn (${first.model} lit pixels)`);
  check(first.readout > 20, `the frame-rate readout is drawn (${first.readout} lit pixels)`);
  check(first.sum !== second.sum, "the picture changes from refresh to refresh");
  check(perSecond >= 30, `the canvas is redrawn at the display's refresh (${perSecond} in a second)`);

  // Shown at 4:3 with crisp pixels.
  const box = await page.evaluate(() => {
    const c = document.getElementById("canvas");
    const r = c.getBoundingClientRect();
    return { w: r.width, h: r.height, rendering: getComputedStyle(c).imageRendering };
  });
  check(Math.abs(box.w / box.h - 4 / 3) < 0.01, `the canvas is shown at 4:3 (${box.w}x${box.h})`);
  check(box.rendering === "pixelated" || box.rendering === "crisp-edges", "pixels are crisp");

  // A lone modifier is no keystroke; a key ends the run, and the mode set
  // to 3 shows the text screen.
  await page.keyboard.press("Shift");
  await page.waitForTimeout(300);
  check(await page.evaluate(() => document.getElementById("text-screen").hidden),
        "a lone Shift does not end the run");
  await page.keyboard.press("x");
  await page.waitForSelector("#text-screen:not([hidden])", { timeout: 10000 });
  const end = await page.evaluate(() => ({
    text: document.getElementById("text-screen").textContent,
    canvasHidden: document.getElementById("canvas").hidden,
    output: document.getElementById("output").textContent,
  }));
  check(/demo has ended/.test(end.text), "the end screen says the demo has ended");
  check(end.canvasHidden, "the canvas gives way to the text screen");
  check(end.output === "", "a normal run writes nothing to standard output");
  check(problems.length === 0, "no errors on the page" + (problems.length ? ": " + problems.join("; ") : ""));
  await page.close();

  // Broken models served in place of the packed one (report.mjs): the
  // report on the page, one line for each line of the program's output,
  // with code addresses that name the call of RunTimeError first and the
  // start-up's call of VexaMain last; its first line and the status in the
  // console.
  const packed = fs.readFileSync(path.join(webDir, "vexa.data"));
  for (const model of brokenModels) {
    const broken = await browser.newPage();
    const brokenConsole = [];
    broken.on("console", (m) => brokenConsole.push(m.text()));
    await broken.route("**/vexa.data", (route) =>
      route.fulfill({ body: breakModel(packed, model), contentType: "application/octet-stream" }));
    const ended = broken.waitForEvent("console", {
      predicate: (m) => /^vexa ended with status/.test(m.text()), timeout: 20000 });
    await broken.goto(url);
    await ended;
    const report = await broken.evaluate(() => document.getElementById("output").textContent);
    let addresses = [], problem = "";
    try {
      addresses = reportAddresses(report, model.error, "\n");
      checkAddresses(path.join(webDir, "vexa.wasm"), addresses);
    } catch (e) {
      problem = `: ${e.message}\n${report}`;
    }
    check(!problem, `${model.name}: the report on the page` +
          (problem || ` at 0x${addresses[0]}, ${addresses.length} chain lines`));
    check(brokenConsole.includes(report.split("\n")[0]) &&
          brokenConsole.includes(`vexa ended with status ${model.error}`),
          `${model.name}: the report and status ${model.error} in the console`);
    await broken.close();
  }
} catch (e) {
  if (!process.exitCode) {
    console.error("FAIL: " + e.message);
    process.exitCode = 1;
  }
  if (consoleLines.length) console.error("console:\n  " + consoleLines.join("\n  "));
} finally {
  await browser.close();
  server.close();
}
