// page.test.mjs - the browser build end to end in headless Chromium,
// Firefox and WebKit (drivers.mjs).
//
// Serves the built page from a local static server on 127.0.0.1 and, in
// each engine, runs every check: the canvas shows the turning model and the
// frame-rate readout, a key press ends the run with the end screen, nothing
// goes wrong on the page; the page's controls: a click or a tap on the
// picture ends the run, Run again starts a new one, the speed control and
// the stop after N frames give the recorder's frame N - 1, Save picture
// gives that picture as a 4:3 PNG, Fullscreen, and a screen in whole
// multiples of its pixels at a desktop's and a phone's size; then, with
// broken models served in place of the packed one, that the run-time error
// report appears on the page and in the console. What an engine cannot do
// here is said on a "cannot:" line, and the rest is checked.
//
//   node page.test.mjs [--engine NAME]... [WEB_DIR [RECORDER]]
//
// NAME is chromium, firefox or webkit (all three when none is given);
// WEB_DIR defaults to ../../build-wasm/web, RECORDER (vexa-record, or
// vexa-record.js for Node.js) to vexa-record.js beside WEB_DIR. With
// VEXA_PAGE_SHOTS=DIR it leaves screenshots of the page in DIR;
// VEXA_PAGE_CHECKS=checkRun,checkReports runs only the checks named.
import { execFileSync } from "node:child_process";
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { engineNames, openEngine } from "./drivers.mjs";
import * as keep from "./page_keep.checks.mjs";
import { compareWithCanvas } from "./canvas.mjs";
import { brokenModels, breakModel, checkAddresses, reportAddresses } from "./report.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const engines = [];
while (argv[0] === "--engine") engines.push(argv.splice(0, 2)[1]);
const webDir = path.resolve(argv[0] || path.join(here, "../../build-wasm/web"));
const recorder = path.resolve(argv[1] || path.join(webDir, "../vexa-record.js"));
const model = path.join(here, "../../assets/vexa.dmo");
const shots = process.env.VEXA_PAGE_SHOTS || "";
const types = {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".data": "application/octet-stream",
};

class TFailure extends Error {}

// The check's line, "ok: [engine] what"; a failure ends the engine's run.
function check(engine, condition, message) {
  if (!condition) throw new TFailure(`[${engine.name}] ${message}`);
  console.log(`ok: [${engine.name}] ${message}`);
}

// What this engine cannot do here, said, never passed silently.
function cannot(engine, what, why) {
  console.log(`cannot: [${engine.name}] ${what}: ${why}`);
}

// A static server for webDir, on a free TCP number of 127.0.0.1; /broken-N/ is the
// page with broken model N of report.mjs packed in place of the shipped one.
function serve() {
  const packed = fs.readFileSync(path.join(webDir, "vexa.data"));
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const broken = /^\/broken-(\d+)(\/.*)$/.exec(name);
    if (broken) name = broken[2];
    if (broken && name === "/vexa.data") {
      res.writeHead(200, { "Content-Type": types[".data"] });
      res.end(breakModel(packed, brokenModels[Number(broken[1])]));
      return;
    }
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

// Waits until `fn` (run in the page) answers something true.
async function waitFor(page, fn, args = [], timeout = 20000, what = "the page") {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate(fn, ...args);
    if (value) return value;
    if (Date.now() > until) throw new TFailure(`${what}: not within ${timeout / 1000} s`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Pixel statistics of the canvas: bright pixels in the model's middle area,
// in the frame-rate readout's corner, and a checksum of the whole picture.
const canvasStats = (page) => page.evaluate(() => {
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

// Frame `frames - 1` of `vexa-record --fps FPS --frames FRAMES` as a PNG
// file's bytes, in base64.
function recorderFrame(fps, frames) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vexa-page-"));
  try {
    fs.copyFileSync(model, path.join(dir, "vexa.dmo"));
    const args = ["--fps", String(fps), "--frames", String(frames), "--png", "frames",
                  "--every", String(Math.max(1, frames - 1))];
    if (recorder.endsWith(".js")) execFileSync(process.execPath, [recorder, ...args], { cwd: dir });
    else execFileSync(recorder, args, { cwd: dir });
    const name = `frame_${String(frames - 1).padStart(6, "0")}.png`;
    return fs.readFileSync(path.join(dir, "frames", name)).toString("base64");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The picture's size on the page and the device pixels per CSS pixel.
const pictureBox = (page) => page.evaluate(() => {
  const r = document.getElementById("canvas").getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height, ratio: window.devicePixelRatio };
});

// The picture is 4:3 and, where 1x fits, a whole multiple of 320x240
// device pixels.
function checkWholeMultiple(engine, box, where) {
  const times = box.w * box.ratio / 320;
  check(engine, Math.abs(times - Math.round(times)) < 1e-6 && times >= 1 &&
        Math.abs(box.h * box.ratio - 240 * times) < 1e-6,
        `${where}: the picture is ${Math.round(times)} times 320x240 device pixels (${box.w}x${box.h})`);
}

async function screenshot(engine, page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  const file = path.join(shots, `${engine.name}-${name}`);
  await page.screenshotPng(file);
  console.log(`screenshot: ${file}`);
}

const refreshes = (page) => page.evaluate(() => Module.vexaPage.refreshes());
const waitForRun = (page, state) =>
  waitFor(page, (state) => document.body.dataset.run === state, [state], 20000, `the run ${state}`);

// The model is on the canvas.
const waitForModel = (page) => waitFor(page, () => {
  const c = document.getElementById("canvas");
  if (c.hidden) return false;
  const d = c.getContext("2d").getImageData(120, 60, 80, 80).data;
  for (let i = 0; i < d.length; i += 4) if (d[i] > 16) return true;
  return false;
}, [], 20000, "the model on the canvas");

// The run has ended with the end screen.
async function checkEnded(engine, page, how) {
  await waitForRun(page, "ended");
  const end = await page.evaluate(() => ({
    text: document.getElementById("text-screen").textContent,
    textHidden: document.getElementById("text-screen").hidden,
    canvasHidden: document.getElementById("canvas").hidden,
  }));
  check(engine, !end.textHidden && end.canvasHidden && /demo has ended/.test(end.text),
        `${how} ends the run with the end screen`);
}

// Nothing went wrong on the page: no error in its console, no page error.
async function checkNoProblems(engine, page) {
  const problems = page.consoleMessages().filter((m) => /^(page|console) error: /.test(m));
  check(engine, problems.length === 0,
        "no errors on the page" + (problems.length ? ": " + problems.join("; ") : ""));
}

// ---- The checks, each run in every engine.

// The model turns, the readout is drawn, a key ends the run.
async function checkRun(engine, context) {
  const page = await engine.newPage({ width: 1024, height: 768 });
  try {
    await page.goto(context.url);
    await waitForModel(page);
    await pause(1500);
    const before = await refreshes(page);
    const first = await canvasStats(page);
    await pause(1000);
    const second = await canvasStats(page);
    const perSecond = (await refreshes(page)) - before;
    check(engine, first.width === 320 && first.height === 200, "the canvas is 320x200");
    check(engine, first.model > 2000 && second.model > 2000, `the model is drawn (${first.model} lit pixels)`);
    check(engine, first.readout > 20, `the frame-rate readout is drawn (${first.readout} lit pixels)`);
    check(engine, first.sum !== second.sum, "the picture changes from refresh to refresh");
    check(engine, perSecond >= 30, `the canvas is redrawn at the display's refresh (${perSecond} in a second)`);

    const box = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      const r = c.getBoundingClientRect();
      return { w: r.width, h: r.height, rendering: getComputedStyle(c).imageRendering };
    });
    check(engine, Math.abs(box.w / box.h - 4 / 3) < 0.01, `the canvas is shown at 4:3 (${box.w}x${box.h})`);
    check(engine, box.rendering === "pixelated" || box.rendering === "crisp-edges", "pixels are crisp");

    // A lone modifier is no keystroke; a key ends the run, and the mode set
    // to 3 shows the text screen.
    await page.press("Shift");
    await pause(300);
    check(engine, await page.evaluate(() => document.getElementById("text-screen").hidden),
          "a lone Shift does not end the run");
    await page.press("x");
    await waitFor(page, () => !document.getElementById("text-screen").hidden, [], 10000, "the text screen");
    const end = await page.evaluate(() => ({
      text: document.getElementById("text-screen").textContent,
      canvasHidden: document.getElementById("canvas").hidden,
      output: document.getElementById("output").textContent,
    }));
    check(engine, /demo has ended/.test(end.text), "the end screen says the demo has ended");
    check(engine, end.canvasHidden, "the canvas gives way to the text screen");
    check(engine, end.output === "", "a normal run writes nothing to standard output");
    await checkNoProblems(engine, page);
  } finally {
    await page.close();
  }
}

// At a desktop's size: the controls, a screen in whole multiples, the
// screen in fullscreen, a click on the picture, Run again.
async function checkDesktop(engine, context) {
  const page = await engine.newPage({ width: 1280, height: 800 });
  try {
    await page.goto(context.url);
    await waitForModel(page);
    const controls = await page.evaluate(() => ({
      about: document.getElementById("about").textContent,
      speeds: Array.from(document.getElementById("speed").options).map((o) => o.value),
      speed: document.getElementById("speed").value,
      buttons: ["run-again", "fullscreen", "save"].map((id) => {
        const b = document.getElementById(id);
        return b && !b.hidden && !b.disabled;
      }),
    }));
    check(engine, /^vexa: /.test(controls.about), "a line says what the demo is");
    check(engine, controls.speed === "" && ["", "70", "35"].every((v) => controls.speeds.includes(v)),
          "the speed control offers the unpaced demo (chosen), 70 and 35 fps");
    check(engine, controls.buttons.every(Boolean), "Run again, Fullscreen and Save picture are there");
    checkWholeMultiple(engine, await pictureBox(page), "1280x800");
    await screenshot(engine, page, "desktop.png");

    await page.click("#fullscreen");
    await waitFor(page, () => document.fullscreenElement, [], 5000).catch(() => {});
    const full = await page.evaluate(() => ({
      element: document.fullscreenElement && document.fullscreenElement.id,
      hint: document.getElementById("hint").textContent,
    }));
    check(engine, full.element === "screen" || full.element === null && !/not available/.test(full.hint),
          `Fullscreen asks for the screen in fullscreen (${full.element ? "granted" : "not granted"})`);
    if (full.element) {
      checkWholeMultiple(engine, await pictureBox(page), "fullscreen");
      await screenshot(engine, page, "fullscreen.png");
      await page.evaluate(() => document.exitFullscreen());
      await waitFor(page, () => !document.fullscreenElement);
    } else {
      cannot(engine, "the screen in fullscreen in whole multiples",
             "this headless browser grants no fullscreen");
    }

    await page.click("#canvas");
    await checkEnded(engine, page, "a click on the picture");
    await page.click("#run-again");
    await waitForRun(page, "running");
    await waitForModel(page);
    const again = await refreshes(page);
    await pause(200);
    check(engine, (await refreshes(page)) > again, "Run again starts a new run");
    await checkNoProblems(engine, page);
  } finally {
    await page.close();
  }
}

// The stop after N frames, unpaced and then at 35 fps chosen with the
// speed control and Run again: the recorder's frame N - 1 (unpaced but for
// the readout, read from the host's clock); Save picture gives it at
// 1600x1200; a key ends the run. Where the engine runs a script before the
// page's own, the host's time of day stands still on this page (the
// display's refreshes and the wall clock of the pacing go on), so that only
// the virtual clock can give the recorder's readout.
async function checkPaced(engine, context) {
  const frames = 120;
  const init = () => {
    const RealDate = Date;
    const noon = new RealDate(2024, 0, 1, 12, 0, 0, 500).getTime();
    window.Date = class extends RealDate {
      constructor(...args) { super(...(args.length ? args : [noon])); }
      static now() { return noon; }
    };
  };
  if (!engine.can.initScript) {
    cannot(engine, "the time of day standing still on the page",
           "no script runs before the page's own here; the frames are compared with the clock going");
  }
  const page = await engine.newPage({ width: 1024, height: 768, init });
  try {
    const speeds = [
      { name: "as fast as the browser allows", choose: null, fps: 70, skip: [255, 182, 65, 8] },
      { name: "35 fps", choose: "35", fps: 35, skip: null },
    ];
    await page.goto(context.url + `?frames=${frames}`);
    for (const speed of speeds) {
      if (speed.choose) {
        await page.evaluate((value) => {
          const select = document.getElementById("speed");
          select.value = value;
          select.dispatchEvent(new Event("input", { bubbles: true }));
          select.dispatchEvent(new Event("change", { bubbles: true }));
        }, speed.choose);
        const chosen = await page.evaluate(() => ({
          fps: new URL(location.href).searchParams.get("fps"),
          note: !document.getElementById("speed-note").hidden,
        }));
        check(engine, chosen.fps === speed.choose && chosen.note, `${speed.name}: the choice waits for the next run`);
        await page.click("#run-again");
      }
      await waitForRun(page, "stopped");
      const shown = await compareWithCanvas(page, recorderFrame(speed.fps, frames), speed.skip);
      check(engine, shown.differ === 0, `${speed.name}: stopped after ${frames} frames, the picture is ` +
            `vexa-record --fps ${speed.fps} --frames ${frames}'s last` +
            (speed.skip ? " but for the readout" : "") + shown.first);
    }
    // Save picture: the link it follows is kept in the page, its file read.
    await page.evaluate(() => {
      window.__vexaSaved = null;
      HTMLAnchorElement.prototype.click = function () {
        window.__vexaSaved = { href: this.href, name: this.download };
      };
    });
    await page.click("#save");
    const saved = await waitFor(page, async () => {
      if (!window.__vexaSaved) return null;
      const bytes = new Uint8Array(await (await fetch(window.__vexaSaved.href)).arrayBuffer());
      let text = "";
      for (const b of bytes) text += String.fromCharCode(b);
      return { name: window.__vexaSaved.name, png: btoa(text) };
    }, [], 10000, "Save picture");
    const file = Buffer.from(saved.png, "base64");
    check(engine, file.subarray(1, 4).toString() === "PNG", `Save picture gives a PNG (${saved.name})`);
    const picture = await compareWithCanvas(page, saved.png);
    check(engine, picture.width * 3 === picture.height * 4 && picture.differ === 0,
          `the saved picture is the screen at ${picture.width}x${picture.height}${picture.first}`);
    await page.press("Enter");
    await checkEnded(engine, page, "a key after the stop");
    await checkNoProblems(engine, page);
  } finally {
    await page.close();
  }
}

// At a phone's size, with a touch screen where the engine has one: the
// page fits its width, the controls are on the screen, and a tap on the
// picture ends the run.
async function checkPhone(engine, context) {
  if (!engine.can.scale) cannot(engine, "a phone's 3 device pixels per CSS pixel", "its pages are at 1 here");
  const page = await engine.newPage({ width: 390, height: 844, scale: 3, touch: true });
  try {
    await page.goto(context.url);
    await waitForModel(page);
    const fits = await page.evaluate(() => {
      const bottom = Math.max(...["speed", "run-again", "save"].map((id) =>
        document.getElementById(id).getBoundingClientRect().bottom));
      return { width: document.documentElement.scrollWidth, bottom,
               innerWidth: window.innerWidth, innerHeight: window.innerHeight };
    });
    const size = `${fits.innerWidth}x${fits.innerHeight}`;
    if (size !== "390x844") cannot(engine, "a page of 390x844", `its window gives ${size} at the least`);
    check(engine, fits.width <= fits.innerWidth && fits.bottom <= fits.innerHeight,
          `${size}: the page fits (${fits.width} wide, controls down to ${Math.round(fits.bottom)})`);
    checkWholeMultiple(engine, await pictureBox(page), size);
    await screenshot(engine, page, "phone.png");
    if (engine.can.touch && page.tap) {
      await page.evaluate(() => document.getElementById("canvas").addEventListener("pointerdown",
        (event) => { window.__vexaPointer = event.pointerType; }, { once: true }));
      await page.tap("#canvas");
      await checkEnded(engine, page, "a tap on the picture");
      const pointer = await page.evaluate(() => window.__vexaPointer);
      check(engine, pointer === "touch", `the tap is a touch (${pointer})`);
    } else {
      cannot(engine, "a tap on the picture", "this driver gives the page no touch pointer; a click instead");
      await page.click("#canvas");
      await checkEnded(engine, page, "a click on the picture at a phone's size");
    }
    await checkNoProblems(engine, page);
  } finally {
    await page.close();
  }
}

// Broken models served in place of the packed one (report.mjs): the report
// on the page, one line for each line of the program's output, with code
// addresses that name the call of RunTimeError first and the start-up's
// call of VexaMain last (where the engine's stack trace gives no offsets,
// the start of the function making the first call and of main); its first
// line and the status in the console.
async function checkReports(engine, context) {
  for (const [n, broken] of brokenModels.entries()) {
    const page = await engine.newPage({ width: 800, height: 600 });
    try {
      await page.goto(`${context.url}broken-${n}/`);
      await waitForRun(page, "ended");
      const report = await page.evaluate(() => document.getElementById("output").textContent);
      let addresses = [], said = [], problem = "";
      try {
        addresses = reportAddresses(report, broken.error, "\n");
        said = checkAddresses(path.join(webDir, "vexa.wasm"), addresses, !engine.can.wasmOffsets);
      } catch (e) {
        problem = `: ${e.message}\n${report}`;
      }
      check(engine, !problem, `${broken.name}: the report on the page` +
            (problem || ` at 0x${addresses[0]}, ${addresses.length} chain lines (${said[0].replace(/^\S+\s+/, "")})`));
      const messages = page.consoleMessages();
      const logged = messages.includes(report.split("\n")[0]) &&
                     messages.includes(`vexa ended with status ${broken.error}`);
      if (engine.can.earlyConsole || logged) {
        check(engine, logged, `${broken.name}: the report and status ${broken.error} in the console`);
      } else {
        cannot(engine, `${broken.name}: the report in the console`,
               "its console is kept from the end of the page's load on, after the report");
      }
    } finally {
      await page.close();
    }
  }
}

// The checks of page_keep.checks.mjs (the page in one file, a model of
// one's own, keyboard users and small screens), each on a new page of
// 1024x768.
const keepChecks = Object.entries(keep).map(([name, keepCheck]) => {
  const run = async (engine, context) => {
    const page = await engine.newPage({ width: 1024, height: 768 });
    try {
      const keepContext = { ...context.keep, wasmOffsets: engine.can.wasmOffsets };
      for (const line of [].concat(await keepCheck(engine.name, page, keepContext)))
        console.log(`ok: [${engine.name}] ${line}`);
    } catch (e) {
      const messages = page.consoleMessages();
      throw new TFailure(`[${engine.name}] ${name}: ${e.message}` +
                         (messages.length ? "\nconsole:\n  " + messages.join("\n  ") : ""));
    } finally {
      await page.close();
    }
  };
  Object.defineProperty(run, "name", { value: name });
  return run;
});

const checks = [checkRun, checkDesktop, checkPaced, checkPhone, checkReports, ...keepChecks]
  .filter((c) => !process.env.VEXA_PAGE_CHECKS || process.env.VEXA_PAGE_CHECKS.split(",").includes(c.name));

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vexa-page-"));
const context = {
  url, webDir,
  keep: { webUrl: url, webDir, pageFile: path.join(webDir, "../vexa.html"), recorder, model, scratch },
};
let failed = false;
try {
  for (const name of engines.length ? engines : engineNames) {
    const started = Date.now();
    let engine = null;
    try {
      engine = await openEngine(name);
      for (const run of checks) await run(engine, context);
      console.log(`ok: [${name}] every check, in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    } catch (e) {
      failed = true;
      console.error(`FAIL: ${e instanceof TFailure ? e.message : `[${name}] ${e.stack || e}`}`);
    } finally {
      if (engine) await engine.close();
    }
    if (failed) break;
  }
} finally {
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
