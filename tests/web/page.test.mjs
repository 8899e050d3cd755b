// page.test.mjs - the browser build end to end in headless Chromium.
//
// Serves the built page from a local static server on 127.0.0.1, opens it,
// and checks that the canvas shows the turning model and the frame-rate
// readout, that a key press ends the run with the end screen, and that
// nothing went wrong on the page; then the page's controls: a click or a
// tap on the picture ends the run, Run again starts a new one, the speed
// control and the stop after N frames give the recorder's frame N - 1,
// Save picture gives that picture as a 4:3 PNG, Fullscreen, and a screen
// in whole multiples of its pixels at a desktop's and a phone's size; then,
// with broken models served in place of the packed one, that the run-time
// error report appears on the page and in the console.
//
//   node page.test.mjs [WEB_DIR [RECORDER]]
//
// WEB_DIR defaults to ../../build-wasm/web, RECORDER (vexa-record, or
// vexa-record.js for Node.js) to vexa-record.js beside WEB_DIR. With
// VEXA_PAGE_SHOTS=DIR it leaves screenshots of the page in DIR.
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { brokenModels, breakModel, checkAddresses, reportAddresses } from "./report.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(process.argv[2] || path.join(here, "../../build-wasm/web"));
const recorder = path.resolve(process.argv[3] || path.join(webDir, "../vexa-record.js"));
const model = path.join(here, "../../assets/vexa.dmo");
const shots = process.env.VEXA_PAGE_SHOTS || "";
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

// Decodes a PNG (base64) in the page and compares it with the canvas's
// picture scaled to its size, each of its pixels taken from the canvas
// pixel under it; pixels of the canvas inside `skip` (x, y, w, h) are not
// compared. Answers the PNG's size and how many pixels differ.
function compareWithCanvas(page, png, skip = null) {
  return page.evaluate(async ({ png, skip }) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                           { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const { width, height } = bitmap;
    const decoded = new OffscreenCanvas(width, height).getContext("2d");
    decoded.drawImage(bitmap, 0, 0);
    const got = decoded.getImageData(0, 0, width, height).data;
    const shown = document.getElementById("canvas").getContext("2d").getImageData(0, 0, 320, 200).data;
    let differ = 0, first = "";
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) {
        const sx = Math.floor(x * 320 / width), sy = Math.floor(y * 200 / height);
        if (skip && sx >= skip[0] && sx < skip[0] + skip[2] && sy >= skip[1] && sy < skip[1] + skip[3])
          continue;
        const i = 4 * (y * width + x), j = 4 * (sy * 320 + sx);
        if (got[i] !== shown[j] || got[i + 1] !== shown[j + 1] || got[i + 2] !== shown[j + 2]) {
          if (!differ) first = ` (first at ${x},${y}: ${got[i]} against ${shown[j]})`;
          ++differ;
        }
      }
    return { width, height, differ, first };
  }, { png, skip });
}

// The picture's size on the page and the device pixels per CSS pixel.
function pictureBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, ratio: window.devicePixelRatio };
  });
}

// The picture is 4:3 and, where 1x fits, a whole multiple of 320x240
// device pixels.
function checkWholeMultiple(box, where) {
  const times = box.w * box.ratio / 320;
  check(Math.abs(times - Math.round(times)) < 1e-6 && times >= 1 &&
        Math.abs(box.h * box.ratio - 240 * times) < 1e-6,
        `${where}: the picture is ${Math.round(times)} times 320x240 device pixels (${box.w}x${box.h})`);
}

async function screenshot(page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, name) });
  console.log(`screenshot: ${path.join(shots, name)}`);
}

const refreshes = (page) => page.evaluate(() => Module.vexaPage.refreshes());

const waitForRun = (page, state) =>
  page.waitForSelector(`body[data-run=${state}]`, { timeout: 20000 });

// The model is on the canvas.
const waitForModel = (page) => page.waitForFunction(() => {
  const c = document.getElementById("canvas");
  if (c.hidden) return false;
  const d = c.getContext("2d").getImageData(120, 60, 80, 80).data;
  for (let i = 0; i < d.length; i += 4) if (d[i] > 16) return true;
  return false;
}, null, { timeout: 20000 });

// The run has ended with the end screen.
async function checkEnded(page, how) {
  await waitForRun(page, "ended");
  const end = await page.evaluate(() => ({
    text: document.getElementById("text-screen").textContent,
    textHidden: document.getElementById("text-screen").hidden,
    canvasHidden: document.getElementById("canvas").hidden,
  }));
  check(!end.textHidden && end.canvasHidden && /demo has ended/.test(end.text),
        `${how} ends the run with the end screen`);
}

// A new page that keeps what went wrong on it in `problems`.
async function openPage(browser, options, problems) {
  const page = await browser.newPage(options);
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("console", (m) => {
    if (m.type() === "error") problems.push("console error: " + m.text());
  });
  page.on("requestfailed", (r) => problems.push("request failed: " + r.url()));
  return page;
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
  const before = await refreshes(page);
  const first = await canvasStats(page);
  await page.waitForTimeout(1000);
  const second = await canvasStats(page);
  const perSecond = (await refreshes(page)) - before;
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

  // At a desktop's size: the controls, a screen in whole multiples, the
  // screen in fullscreen, a click on the picture, Run again.
  const desktopProblems = [];
  const desktop = await openPage(browser, { viewport: { width: 1280, height: 800 } }, desktopProblems);
  await desktop.goto(url);
  await waitForModel(desktop);
  const controls = await desktop.evaluate(() => ({
    about: document.getElementById("about").textContent,
    speeds: Array.from(document.getElementById("speed").options).map((o) => o.value),
    speed: document.getElementById("speed").value,
    buttons: ["run-again", "fullscreen", "save"].map((id) => {
      const b = document.getElementById(id);
      return b && !b.hidden && !b.disabled;
    }),
  }));
  check(/^vexa: /.test(controls.about), "a line says what the demo is");
  check(controls.speed === "" && ["", "70", "35"].every((v) => controls.speeds.includes(v)),
        "the speed control offers the unpaced demo (chosen), 70 and 35 fps");
  check(controls.buttons.every(Boolean), "Run again, Fullscreen and Save picture are there");
  checkWholeMultiple(await pictureBox(desktop), "1280x800");
  await screenshot(desktop, "desktop.png");

  await desktop.click("#fullscreen");
  await desktop.waitForFunction(() => document.fullscreenElement, null, { timeout: 5000 })
    .catch(() => {});
  const full = await desktop.evaluate(() => ({
    element: document.fullscreenElement && document.fullscreenElement.id,
    hint: document.getElementById("hint").textContent,
  }));
  check(full.element === "screen" || full.element === null && !/not available/.test(full.hint),
        `Fullscreen asks for the screen in fullscreen (${full.element ? "granted" : "not granted"})`);
  if (full.element) {
    checkWholeMultiple(await pictureBox(desktop), "fullscreen");
    await screenshot(desktop, "fullscreen.png");
    await desktop.evaluate(() => document.exitFullscreen());
    await desktop.waitForFunction(() => !document.fullscreenElement);
  }

  const box1280 = await pictureBox(desktop);
  await desktop.mouse.click(box1280.x + box1280.w / 2, box1280.y + box1280.h / 2);
  await checkEnded(desktop, "a click on the picture");
  await desktop.click("#run-again");
  await waitForRun(desktop, "running");
  await waitForModel(desktop);
  const again = await refreshes(desktop);
  await desktop.waitForTimeout(200);
  check((await refreshes(desktop)) > again, "Run again starts a new run");
  check(desktopProblems.length === 0, "no errors on the page" +
        (desktopProblems.length ? ": " + desktopProblems.join("; ") : ""));
  await desktop.close();

  // The stop after N frames, unpaced and then at 35 fps chosen with the
  // speed control and Run again: the recorder's frame N - 1 (unpaced but
  // for the readout, read from the host's clock); Save picture gives it at
  // 1600x1200; a key ends the run. The host's time of day stands still on
  // this page (the display's refreshes and the wall clock of the pacing go
  // on), so that only the virtual clock can give the recorder's readout.
  const frames = 120;
  const pacedProblems = [];
  const paced = await openPage(browser, { viewport: { width: 1024, height: 768 } }, pacedProblems);
  await paced.addInitScript(() => {
    const RealDate = Date;
    const noon = new RealDate(2024, 0, 1, 12, 0, 0, 500).getTime();
    window.Date = class extends RealDate {
      constructor(...args) { super(...(args.length ? args : [noon])); }
      static now() { return noon; }
    };
  });
  const speeds = [
    { name: "as fast as the browser allows", choose: null, fps: 70, skip: [255, 182, 65, 8] },
    { name: "35 fps", choose: "35", fps: 35, skip: null },
  ];
  await paced.goto(url + `?frames=${frames}`);
  for (const speed of speeds) {
    if (speed.choose) {
      await paced.selectOption("#speed", speed.choose);
      check(new URL(paced.url()).searchParams.get("fps") === speed.choose &&
            await paced.evaluate(() => !document.getElementById("speed-note").hidden),
            `${speed.name}: the choice waits for the next run`);
      await paced.click("#run-again");
    }
    await waitForRun(paced, "stopped");
    const shown = await compareWithCanvas(paced, recorderFrame(speed.fps, frames), speed.skip);
    check(shown.differ === 0, `${speed.name}: stopped after ${frames} frames, the picture is ` +
          `vexa-record --fps ${speed.fps} --frames ${frames}'s last` +
          (speed.skip ? " but for the readout" : "") + shown.first);
  }
  const [download] = await Promise.all([paced.waitForEvent("download"), paced.click("#save")]);
  const saved = fs.readFileSync(await download.path());
  await download.delete();
  check(saved.subarray(1, 4).toString() === "PNG", `Save picture gives a PNG (${download.suggestedFilename()})`);
  const picture = await compareWithCanvas(paced, saved.toString("base64"));
  check(picture.width * 3 === picture.height * 4 && picture.differ === 0,
        `the saved picture is the screen at ${picture.width}x${picture.height}${picture.first}`);
  await paced.keyboard.press("Enter");
  await checkEnded(paced, "a key after the stop");
  check(pacedProblems.length === 0, "no errors on the page" +
        (pacedProblems.length ? ": " + pacedProblems.join("; ") : ""));
  await paced.close();

  // At a phone's size, with a touch screen: the page fits its width, the
  // controls are on the screen, and a tap on the picture ends the run.
  const phoneProblems = [];
  const phone = await openPage(browser, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                          isMobile: true, hasTouch: true }, phoneProblems);
  await phone.goto(url);
  await waitForModel(phone);
  const fits = await phone.evaluate(() => {
    const bottom = Math.max(...["speed", "run-again", "save"].map((id) =>
      document.getElementById(id).getBoundingClientRect().bottom));
    return { width: document.documentElement.scrollWidth, bottom };
  });
  check(fits.width <= 390 && fits.bottom <= 844,
        `390x844: the page fits (${fits.width} wide, controls down to ${Math.round(fits.bottom)})`);
  const box390 = await pictureBox(phone);
  checkWholeMultiple(box390, "390x844");
  await screenshot(phone, "phone.png");
  await phone.touchscreen.tap(box390.x + box390.w / 2, box390.y + box390.h / 2);
  await checkEnded(phone, "a tap on the picture");
  check(phoneProblems.length === 0, "no errors on the page" +
        (phoneProblems.length ? ": " + phoneProblems.join("; ") : ""));
  await phone.close();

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
