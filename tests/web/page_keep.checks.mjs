// page_keep.checks.mjs - checks of the page in one file (vexa.html from
// disk), of a model of one's own on the page, and of the page for keyboard
// users and small screens, written against the driven page of drivers.mjs
// (goto, evaluate, press, click, setFiles, setViewport, consoleMessages,
// requests) so that each runs the same in every engine: pixels are read in
// the page, files are given through the file control.
//
// Each check is `async function checkX(engine, page, context)` on a new
// page, with context = { webUrl (the served page, ending in "/"), webDir,
// pageFile (build-wasm/vexa.html), recorder (vexa-record or vexa-record.js),
// model (the shipped vexa.dmo), scratch (a folder the caller removes),
// wasmOffsets (whether the engine's stack gives code offsets: else the
// report's addresses are the starts of functions) }.
// Each throws on a failure and returns what it checked.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { compareWithCanvas } from "./canvas.mjs";
import { breakModel, brokenModels, checkAddresses, reportAddresses } from "./report.mjs";

function expect(condition, message) {
  if (!condition) throw new Error(message);
  return message;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `fn` (run in the page) answers something true; answers it.
async function waitFor(page, what, fn, ...args) {
  for (const until = Date.now() + 20000; Date.now() < until; await sleep(50)) {
    const value = await page.evaluate(fn, ...args);
    if (value) return value;
  }
  throw new Error("timed out waiting for " + what);
}

const runState = (page) => page.evaluate(() => document.body.dataset.run);
const waitForRun = (page, state) =>
  waitFor(page, `the run to be ${state}`, (s) => document.body.dataset.run === s, state);

// The shipped model on the canvas (lit pixels in its middle).
const waitForModel = (page) => waitFor(page, "the model on the canvas", () => {
  const c = document.getElementById("canvas");
  if (c.hidden) return false;
  const d = c.getContext("2d").getImageData(120, 60, 80, 80).data;
  for (let i = 0; i < d.length; i += 4) if (d[i] > 16) return true;
  return false;
});

// The shipped model with vertex 10 moved: another model of the same form,
// which shows other frames.
function movedModel(context) {
  const file = path.join(context.scratch, "moved.dmo");
  const text = fs.readFileSync(context.model, "latin1");
  const moved = text.replace(/^10 30\.955648 /m, "10 40.955648 ");
  expect(moved !== text, "the shipped model's vertex 10 is where the check moves it from");
  fs.writeFileSync(file, moved, "latin1");
  return file;
}

// Runs the recorder in a folder of its own holding `model` (none: no
// vexa.dmo); answers its status and output, and frame `frames - 1` as a
// PNG file's bytes in base64 when it got that far.
function record(context, model, args, frames) {
  const dir = fs.mkdtempSync(path.join(context.scratch, "record-"));
  if (model) fs.copyFileSync(model, path.join(dir, "vexa.dmo"));
  const all = [...args, "--frames", String(frames), "--png", "frames", "--every",
               String(Math.max(1, frames - 1))];
  const run = context.recorder.endsWith(".js")
    ? spawnSync(process.execPath, [context.recorder, ...all], { cwd: dir, encoding: "latin1" })
    : spawnSync(context.recorder, all, { cwd: dir, encoding: "latin1" });
  const png = path.join(dir, "frames", `frame_${String(frames - 1).padStart(6, "0")}.png`);
  return { status: run.status, stdout: run.stdout,
           png: fs.existsSync(png) ? fs.readFileSync(png).toString("base64") : null };
}

// The pixels where the canvas, scaled to the PNG's size, differs from it.
const differFromCanvas = async (page, png) => (await compareWithCanvas(page, png)).differ;

// The run stopped after `frames` frames at `fps` shows the recorder's last
// frame for `model`.
async function expectRecorderFrame(page, context, model, fps, frames, what) {
  await waitForRun(page, "stopped");
  const recorded = record(context, model, ["--fps", String(fps)], frames);
  expect(recorded.status === 0 && recorded.png, `the recorder ran ${model}: status ${recorded.status}`);
  const differ = await differFromCanvas(page, recorded.png);
  expect(differ === 0, `${what}: stopped after ${frames} frames at ${fps} fps, the picture is not ` +
         `vexa-record --fps ${fps} --frames ${frames}'s last (${differ} pixels differ)`);
  // Another model than the shipped one shows another picture.
  const shipped = model === context.model ? 0
    : await differFromCanvas(page, record(context, context.model, ["--fps", String(fps)], frames).png);
  return expect(model === context.model || shipped > 0,
                `${what}: stopped after ${frames} frames at ${fps} fps, the picture is ` +
                `vexa-record --fps ${fps} --frames ${frames}'s last` +
                (shipped ? ` (${shipped} pixels from the shipped model's)` : ""));
}

// Every request of the page was for one of the page's own files, or a
// data: or blob: address, which never leaves the browser (a driver's first
// blank page is one: Firefox's "data:,").
function expectOnlyPageFiles(page, context, extra = []) {
  const own = ["", "index.html", "style.css", "vexa-page.js", "vexa.js", "vexa.wasm", "vexa.data",
               ...extra].map((name) => context.webUrl + name);
  const other = page.requests().filter((url) =>
    !own.includes(url.replace(/[?#].*$/, "")) && !/^(data|blob):/.test(url));
  return expect(other.length === 0, "no request but for the page's own files" +
                (other.length ? ": " + other.join(", ") : ""));
}

// Gives the page the file `file` on its file control or dropped on the
// picture; answers once a new run has started.
async function giveModel(page, how, file) {
  await page.evaluate(() => { window.vexaRunBefore = Module; });
  if (how === "file control") {
    await page.setFiles("#model-file", [file]);
  } else {
    await page.evaluate((name, base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      document.getElementById("canvas").dispatchEvent(
        new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, path.basename(file), fs.readFileSync(file).toString("base64"));
  }
  await waitFor(page, "a new run", () => Module !== window.vexaRunBefore);
}

const models = ["file control", "drop"];

// --- The page in one file --------------------------------------------------

export async function checkPageInOneFile(engine, page, context) {
  const file = pathToFileURL(context.pageFile).href;
  await page.goto(file + "?fps=35&frames=120");
  const said = [await expectRecorderFrame(page, context, context.model, 35, 120, "vexa.html from disk")];
  const other = page.requests().filter((url) =>
    url.replace(/[?#].*$/, "") !== file && !/^(data|blob):/.test(url));
  said.push(expect(other.length === 0, "vexa.html asks for nothing outside itself" +
                   (other.length ? ": " + other.join(", ") : "")));
  const failed = page.consoleMessages().filter((m) => /fail|error/i.test(m));
  said.push(expect(failed.length === 0, "nothing failed on it" + (failed.length ? ": " + failed.join("; ") : "")));
  return said;
}

// --- A model of one's own ----------------------------------------------------

export async function checkModelByAddress(engine, page, context) {
  const name = `moved-${engine}.dmo`;
  const beside = path.join(context.webDir, name);
  fs.copyFileSync(movedModel(context), beside);
  try {
    await page.goto(context.webUrl + `?model=${name}&fps=35&frames=30`);
    return [await expectRecorderFrame(page, context, beside, 35, 30, `model=${name}`),
            expectOnlyPageFiles(page, context, [name])];
  } finally {
    fs.rmSync(beside, { force: true });
  }
}

export async function checkModelGiven(engine, page, context) {
  const moved = movedModel(context);
  const said = [];
  await page.goto(context.webUrl + "?fps=35&frames=30");
  for (const how of models) {
    await waitForModel(page);
    await giveModel(page, how, moved);
    said.push(await expectRecorderFrame(page, context, moved, 35, 30, `a model by ${how}`));
    // Run again runs it again.
    await page.evaluate(() => { window.vexaRunBefore = Module; });
    await page.click("#run-again");
    await waitFor(page, "a new run", () => Module !== window.vexaRunBefore);
    said.push(await expectRecorderFrame(page, context, moved, 35, 30, `Run again after ${how}`));
  }
  said.push(expectOnlyPageFiles(page, context));
  return said;
}

// A broken model: the report with the recorder's number, code addresses
// that scripts/wasm-address names from the map kept beside web/; then Run
// again runs the shipped model.
export async function checkBrokenModel(engine, page, context) {
  const broken = brokenModels[0];
  const file = path.join(context.scratch, "broken.dmo");
  fs.writeFileSync(file, breakModel(fs.readFileSync(context.model), broken));
  const recorded = record(context, file, [], 3);
  const said = [];
  await page.goto(context.webUrl + "?fps=35&frames=30");
  for (const how of models) {
    await waitForModel(page);
    await giveModel(page, how, file);
    await waitForRun(page, "ended");
    const report = await page.evaluate(() => document.getElementById("output").textContent);
    const addresses = reportAddresses(report, recorded.status, "\n");
    checkAddresses(path.join(context.webDir, "vexa.wasm"), addresses, !context.wasmOffsets);
    said.push(expect(recorded.stdout.startsWith(`Runtime error ${recorded.status} at 0x`) &&
                     report.startsWith(`Runtime error ${recorded.status} at 0x`),
                     `${broken.name} by ${how}: the report on the page, error ${recorded.status} ` +
                     "as from the recorder, its addresses named"));
    await page.click("#run-again");
    said.push(await expectRecorderFrame(page, context, context.model, 35, 30,
                                        `Run again after the broken model by ${how}`));
  }
  return said;
}

export async function checkModelRefused(engine, page, context) {
  const said = [];
  for (const name of ["../x", "http://127.0.0.1:9/vexa.dmo", "a/vexa.dmo", "%2e%2e%2fx", "x\\y"]) {
    await page.goto(context.webUrl + "?model=" + encodeURIComponent(name));
    await waitForModel(page);
    const hint = await page.evaluate(() => document.getElementById("hint").textContent);
    said.push(expect(hint.includes("is refused") && hint.includes("the shipped model runs"),
                     `model=${name} is refused on the page, the shipped model runs ("${hint}")`));
  }
  said.push(expectOnlyPageFiles(page, context));
  return said;
}

// --- The page for everyone ----------------------------------------------------

// Tab and Shift+Tab go through the picture and the controls and the run
// goes on; a key on a control is the control's; a key on the picture ends
// the run.
export async function checkKeyboard(engine, page, context) {
  await page.goto(context.webUrl);
  await waitForModel(page);
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return e && e !== document.body ? e.id || e.tagName : "";
  });
  const visited = [];
  for (let i = 0; i < 6; ++i) {
    await page.press("Tab");
    visited.push(await focused());
  }
  const said = [expect(await runState(page) === "running" && visited.includes("canvas") &&
                       visited.includes("speed") && visited.includes("run-again") &&
                       visited.includes("model-file"),
                       `Tab goes through the picture and the controls, the run goes on (${visited.join(" ")})`)];
  const back = [];
  for (let i = 0; i < 2; ++i) {
    await page.press("Shift+Tab");
    back.push(await focused());
  }
  said.push(expect(await runState(page) === "running" && back[0] === visited[4] && back[1] === visited[3],
                   `Shift+Tab goes back (${back.join(" ")}), the run goes on`));
  await page.evaluate(() => document.getElementById("run-again").focus());
  await page.press("x");
  await sleep(300);
  said.push(expect(await runState(page) === "running", "x on a button is the button's: the run goes on"));
  await page.evaluate(() => document.getElementById("canvas").focus());
  await page.press("x");
  await waitForRun(page, "ended");
  said.push("x on the picture ends the run");
  return said;
}

// The controls stay where they are from the run to its stop and its end.
export async function checkControlsStay(engine, page, context) {
  await page.goto(context.webUrl + "?fps=35&frames=40");
  const places = () => page.evaluate(() => ["speed", "run-again", "fullscreen", "save", "model-pick"]
    .map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return `${id} ${Math.round(r.x)},${Math.round(r.y)}`;
    }).join("; "));
  await waitForRun(page, "running");
  const running = await places();
  await waitForRun(page, "stopped");
  const stopped = await places();
  await page.evaluate(() => document.getElementById("canvas").focus());
  await page.press("Enter");
  await waitForRun(page, "ended");
  const ended = await places();
  return expect(running === stopped && stopped === ended,
                `the controls stay where they are: running ${running}; stopped ${stopped}; ended ${ended}`);
}

export async function checkStoppedAfterOneFrame(engine, page, context) {
  await page.goto(context.webUrl + "?fps=35&frames=1");
  await waitForRun(page, "stopped");
  const hint = await page.evaluate(() => document.getElementById("hint").textContent);
  return expect(/^Stopped after 1 frame: /.test(hint), `the stop after one frame: "${hint}"`);
}

// At a phone's size, long values in the address wrap on the page.
export async function checkLongValues(engine, page, context) {
  await page.setViewport(390, 844);
  const said = [];
  for (const query of ["fps=" + "9".repeat(300), "frames=" + "x".repeat(300),
                       "model=" + "..".repeat(150)]) {
    await page.goto(context.webUrl + "?" + query);
    await waitForModel(page);
    // The window's width: 390, or an engine's narrowest window (WebKit's
    // is 447 wide).
    const [width, window] = await page.evaluate(() => [
      Math.max(document.documentElement.scrollWidth, document.body.scrollWidth), window.innerWidth]);
    said.push(expect(width <= window, `${window} wide, ${query.slice(0, 12)}... (300 characters): ` +
                     `the page is ${width} wide`));
  }
  return said;
}

// The symbol map is no file of the served page, and scripts/wasm-address
// still names the page's functions (checkBrokenModel).
export async function checkNoSymbolMap(engine, page, context) {
  const maps = fs.readdirSync(context.webDir).filter((f) => f.endsWith(".symbols"));
  return expect(maps.length === 0 && fs.existsSync(path.join(context.webDir, "../vexa.js.symbols")),
                `the page serves no symbol map (${maps.join(" ") || "none in web/"}; ` +
                "vexa.js.symbols beside web/)");
}
