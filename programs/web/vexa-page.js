// vexa-page.js - the page's half of the browser front end, and the page's
// controls around the demo.
//
// It draws screen memory through the DAC onto the canvas at every refresh
// the program yields for (unpaced) or at every frame (paced), keeps the key
// or tap that ends the run, shows the text screen after the mode set to 3,
// and puts the program's standard output on the page and in the console.
// Each run is a new instance of the program (vexa.js's VexaModule), which
// finds this half as Module.vexaPage; `Module` is the current run's.
//
// The page's options, read at the start of each run from the address's
// query (the speed control writes them):
//   fps=F       paced: frame k is drawn when the wall clock reaches the start
//               plus k/F, and the demo reads the virtual clock of
//               vexa-record --fps F (0.01 to 1000000, at most two decimals);
//               without it, as fast as the browser allows on the host's clock
//   frames=N    stop after N frames (1 to 4294967295): the last stays on the
//               screen until a key or a tap ends the run
//   model=NAME  the model is the file NAME beside the page (a plain name:
//               letters, digits, "_", "-", "+", "." and spaces, no "..");
//               one that cannot be read is no vexa.dmo at all, as for the
//               recorder in a folder without one
// A model dropped on the page or opened with the file control runs at once
// in place of the shipped one (and of model=), and again at Run again; it
// stays in the browser. After a run that fails, Run again goes back to the
// shipped model.
//
// Keys: a key ends the run unless it is a lone modifier, Tab or Shift+Tab
// (which move between the picture and the controls), or the focus is on a
// control (the control's own keys). On the picture (focusable) and on the
// rest of the page, a key ends the run.
//
// In vexa.html, the page in one file, window.vexaFiles holds the module and
// the packed model in base64, handed to vexa.js in place of fetching them.
"use strict";

var Module = null;

(function () {
  const canvas = document.getElementById("canvas");
  const textScreen = document.getElementById("text-screen");
  const output = document.getElementById("output");
  const hint = document.getElementById("hint");
  const screenBox = document.getElementById("screen");
  const picture = document.getElementById("picture");
  const about = document.getElementById("about");
  const bar = document.getElementById("bar");
  const speed = document.getElementById("speed");
  const speedNote = document.getElementById("speed-note");
  const runAgain = document.getElementById("run-again");
  const fullscreen = document.getElementById("fullscreen");
  const save = document.getElementById("save");
  const modelFile = document.getElementById("model-file");
  const context = canvas.getContext("2d", { alpha: false });
  const image = context.createImageData(320, 200);
  const pixels = new Uint32Array(image.data.buffer);
  const colours = new Uint32Array(256);

  let refreshInterval = 1000 / 60;  // measured from the display's refreshes
  let lastRefresh = 0;
  let deadline = 0;        // when the frame loop should yield again
  let refreshes = 0;       // pictures drawn on the canvas so far
  let run = null;          // the current run (see Start)
  let chosen = null;       // a model dropped or opened: { name, bytes }
  const runningHint = hint.textContent;

  // --- The options -------------------------------------------------------

  // A value as the page quotes it back: long ones cut short.
  const quoted = (text) => (text.length > 40 ? text.slice(0, 40) + "\u2026" : text);

  // A rate such as 70, 29.97 or 0.01 as hundredths of a frame per second,
  // read as vexa-record reads --fps; 0 for none or a bad one.
  function readFps(text, problems) {
    if (text === null || text === "") return 0;
    const m = /^(\d*)(?:\.(\d{0,2}))?$/.exec(text);
    if (m && (m[1] + (m[2] || "")).length > 0) {
      const hundredths = Number(m[1] || "0") * 100 + Number(((m[2] || "") + "00").slice(0, 2));
      if (hundredths >= 1 && hundredths <= 100000000) return hundredths;
    }
    problems.push(`fps=${quoted(text)} is no rate from 0.01 to 1000000 with at most two decimals`);
    return 0;
  }

  function readFrames(text, problems) {
    if (text === null || text === "") return 0;
    if (/^\d+$/.test(text) && Number(text) >= 1 && Number(text) <= 4294967295) return Number(text);
    problems.push(`frames=${quoted(text)} is no count from 1 to 4294967295`);
    return 0;
  }

  // model=NAME: a file beside the page, named plainly (no scheme, no
  // folder, no ".."), so that it can only be the page's own origin's.
  const plainName = (name) => /^[A-Za-z0-9_][A-Za-z0-9_ +.-]*$/.test(name) && !name.includes("..");

  const fpsText = (h) => (h % 100 ? (h / 100).toFixed(h % 10 ? 2 : 1) : String(h / 100));

  // Rewrites the address's query (kept for the next run and for links).
  function setQuery(name, value) {
    const next = new URLSearchParams(location.search);
    if (value) next.set(name, value);
    else next.delete(name);
    const search = next.toString();
    try {
      history.replaceState(null, "", location.pathname + (search ? "?" + search : "") + location.hash);
    } catch (e) {
      // Some browsers keep the address of a page opened from disk as it is.
    }
  }

  // --- The picture -------------------------------------------------------

  // Widens a 6-bit DAC component to 8 bits, as the native front ends do.
  const widen = (c) => ((c << 2) | (c >> 4)) & 255;

  function draw(r) {
    if (r !== run || r.mode !== 0x13 || !r.screen) return;
    const heap = r.module.HEAPU8;
    for (let i = 0; i < 256; ++i) {
      const p = r.dac + 3 * i;
      colours[i] = 0xff000000 | (widen(heap[p + 2] & 63) << 16) |
                   (widen(heap[p + 1] & 63) << 8) | widen(heap[p] & 63);
    }
    for (let i = 0; i < 64000; ++i) pixels[i] = colours[heap[r.screen + i]];
    context.putImageData(image, 0, 0);
    ++refreshes;
    save.disabled = false;
  }

  function showMode(mode) {
    canvas.hidden = mode !== 0x13;
    textScreen.hidden = mode === 0x13;
  }

  function setHint(text) {
    hint.textContent = text;
    hint.style.visibility = text ? "visible" : "hidden";
  }

  // The screen as large as the room allows in whole multiples of 320x240
  // device pixels (every column as wide as the next), 4:3; smaller than 1x,
  // scaled down smoothly. The page's own lines keep their room outside
  // fullscreen.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    let width, height;
    if (document.fullscreenElement === screenBox) {
      width = screenBox.clientWidth;
      height = screenBox.clientHeight;
    } else {
      const style = getComputedStyle(bar);
      width = document.documentElement.clientWidth - 16;
      height = window.innerHeight - about.offsetHeight - bar.offsetHeight - 4 -
               parseFloat(getComputedStyle(about).marginTop) -
               parseFloat(getComputedStyle(about).marginBottom) -
               parseFloat(style.marginTop) - parseFloat(style.marginBottom);
    }
    const times = Math.floor(Math.min(width * ratio / 320, height * ratio / 240));
    let w, h;
    if (times >= 1) {
      w = 320 * times / ratio;
      h = 240 * times / ratio;
    } else {
      w = Math.max(1, Math.min(width, height * 4 / 3));
      h = w * 3 / 4;
    }
    picture.style.setProperty("--w", w + "px");
    picture.style.setProperty("--h", h + "px");
  }

  // The current picture as a 1600x1200 PNG: each pixel 5 across and 6 down,
  // 4:3 exactly, downloaded as vexa.png.
  function savePicture() {
    const out = document.createElement("canvas");
    out.width = 1600;
    out.height = 1200;
    const outContext = out.getContext("2d", { alpha: false });
    const big = outContext.createImageData(1600, 1200);
    const bigPixels = new Uint32Array(big.data.buffer);
    for (let y = 0; y < 1200; ++y) {
      const from = ((y / 6) | 0) * 320;
      for (let x = 0; x < 1600; ++x) bigPixels[y * 1600 + x] = pixels[from + ((x / 5) | 0)];
    }
    outContext.putImageData(big, 0, 0);
    out.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = "vexa.png";
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }, "image/png");
  }

  function print(text) {
    text = text.replace(/\r$/, "");
    console.log(text);
    output.textContent += text + "\n";
  }

  // --- Keys, taps and the controls ----------------------------------------

  function keyPressed() {
    if (!run) return;
    run.keyWaiting = true;
    if (run.keyArrived) run.keyArrived();
  }

  // The end of the run (exit) unwinds the program with an ExitStatus; after
  // a yield to the browser it arrives here, and is no error.
  window.addEventListener("unhandledrejection", (event) => {
    if (event.reason && event.reason.name === "ExitStatus") event.preventDefault();
  });

  // Keys that put no keystroke into the keyboard buffer on their own.
  const modifiers = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS",
                             "CapsLock", "NumLock", "ScrollLock", "Fn"]);

  window.addEventListener("keydown", (event) => {
    if (modifiers.has(event.key) || event.key === "Tab") return;
    // A key on a control of the page is the control's.
    if (event.target instanceof Element && event.target.closest("#controls")) return;
    keyPressed();
    // While the demo runs, the key is the demo's (no scrolling, no find);
    // once it has ended the browser's keys work again.
    if (run && run.mode === 0x13) event.preventDefault();
  });

  // A tap or click on the picture is a key: touch screens have no keys.
  picture.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    keyPressed();
    if (run && run.mode === 0x13) event.preventDefault();
  });

  speed.addEventListener("change", () => {
    // The address keeps the choice for the next run.
    setQuery("fps", speed.value);
    speedNote.hidden = speed.value === run.speed;
  });

  // A button clicked with the mouse gives the focus back, so that the next
  // key is the demo's again.
  for (const button of [runAgain, fullscreen, save]) {
    button.addEventListener("click", (event) => { if (event.detail > 0) button.blur(); });
  }
  runAgain.addEventListener("click", () => Start());
  save.addEventListener("click", savePicture);

  if (!document.fullscreenEnabled || !screenBox.requestFullscreen) fullscreen.hidden = true;
  fullscreen.addEventListener("click", () => {
    const asked = document.fullscreenElement ? document.exitFullscreen()
                                             : screenBox.requestFullscreen({ navigationUI: "hide" });
    asked.catch((e) => setHint("Fullscreen is not available here: " + e.message));
  });
  document.addEventListener("fullscreenchange", () => {
    fullscreen.textContent = document.fullscreenElement ? "Leave fullscreen" : "Fullscreen";
    layout();
  });
  window.addEventListener("resize", layout);

  // A model from this machine, read here: nothing of it leaves the browser.
  async function runFile(file) {
    if (!file) return;
    chosen = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    Start();
  }
  modelFile.addEventListener("change", () => {
    runFile(modelFile.files[0]);
    modelFile.value = "";
  });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    if (event.dataTransfer && event.dataTransfer.files.length) runFile(event.dataTransfer.files[0]);
  });

  // --- A run -------------------------------------------------------------

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const never = () => new Promise(() => {});
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const embedded = window.vexaFiles || null;
  const embeddedWasm = embedded && fromBase64(embedded.wasm);

  // The page's half for run `r`: once another run has started, its waits
  // never end, and the old program stays still until it is dropped.
  function pageHalf(r) {
    return {
      attach(screenAddress, dacAddress) {
        r.screen = screenAddress;
        r.dac = dacAddress;
      },
      fpsHundredths() { return r.fpsHundredths; },
      stopFrames() { return r.stopFrames; },
      async modeSet(newMode) {
        if (r !== run) return never();
        r.mode = newMode;
        if (r.mode === 3) {
          textScreen.textContent =
            "\n The demo has ended.\n\n Run again starts it anew.\n";
          document.body.dataset.run = "ended";
          setHint("");
        } else {
          document.body.dataset.run = "running";
        }
        showMode(r.mode);
        // Let the page show the new mode (the end screen) at once.
        await this.refresh();
        r.pacedStart = r.lastYield = performance.now();
      },
      keyWaiting() { return r.keyWaiting; },
      refreshes() { return refreshes; },
      refreshDue() { return performance.now() >= deadline; },
      // Resolves once the next refresh has drawn the screen and the browser
      // has had the chance to show it; the loop then runs until shortly
      // before the refresh after it, and yields again.
      refresh() {
        if (r !== run) return never();
        return new Promise((resolve) => {
          requestAnimationFrame((time) => {
            if (lastRefresh && time - lastRefresh < 100) {
              refreshInterval = 0.9 * refreshInterval + 0.1 * (time - lastRefresh);
            }
            lastRefresh = time;
            draw(r);
            setTimeout(() => {
              deadline = Math.max(performance.now() + 2, time + refreshInterval - 2);
              if (r === run) resolve();
            }, 0);
          });
        });
      },
      // Paced: `shown` frames have been shown; draws the last and resolves
      // when frame `shown` is due. A loop that has fallen behind runs on,
      // letting the browser in at least once a refresh.
      async pace(shown) {
        if (r !== run) return never();
        draw(r);
        const due = r.pacedStart + shown * 100000 / r.fpsHundredths;
        let now = performance.now();
        if (now >= due && now - r.lastYield < refreshInterval) return;
        do {
          await sleep(Math.max(0, Math.ceil(due - now)));
          if (r !== run) return never();
          now = performance.now();
        } while (now < due);
        r.lastYield = now;
      },
      // The run stops after `shown` frames: the last stays on the screen
      // until a key or a tap.
      async stop(shown) {
        if (r !== run) return never();
        draw(r);
        document.body.dataset.run = "stopped";
        setHint(`Stopped after ${shown} ${shown === 1 ? "frame" : "frames"}: ` +
                "a key or a tap on the picture ends the run.");
        if (!r.keyWaiting) await new Promise((resolve) => { r.keyArrived = resolve; });
        r.keyArrived = null;
        if (r !== run) return never();
      },
    };
  }

  // The model of the next run: a chosen one, model=NAME, or the shipped
  // one (null). Bytes null: no vexa.dmo at all.
  async function modelToRun(query, problems) {
    if (chosen) return chosen;
    const name = query.get("model");
    if (name === null || name === "") return null;
    if (!plainName(name)) {
      problems.push(`model=${quoted(name)} is refused: a model is a plain file name beside the page ` +
                    "(no scheme, no slash, no \"..\"); the shipped model runs");
      return null;
    }
    try {
      const response = await fetch(name, { credentials: "same-origin" });
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
      return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
    } catch (e) {
      problems.push(`model=${quoted(name)} could not be read here (${e.message})`);
      return { name, bytes: null };
    }
  }

  // Starts a run anew: the options from the address, the model, and a new
  // instance of the program; a run still going is left behind.
  async function Start() {
    const r = { mode: 3, keyWaiting: false, keyArrived: null, screen: 0, dac: 0, pacedStart: 0,
                lastYield: 0, failed: false };
    run = r;
    document.body.dataset.run = "starting";
    output.textContent = "";
    const query = new URLSearchParams(location.search);
    const problems = [];
    r.fpsHundredths = readFps(query.get("fps"), problems);
    r.stopFrames = readFrames(query.get("frames"), problems);
    r.speed = r.fpsHundredths ? fpsText(r.fpsHundredths) : "";
    if (!Array.from(speed.options).some((o) => o.value === r.speed)) {
      speed.add(new Option(`${r.speed} fps`, r.speed));
    }
    speed.value = r.speed;
    speedNote.hidden = true;
    const model = await modelToRun(query, problems);
    if (r !== run) return;
    setHint(problems.length ? problems.join("; ") + "." : runningHint);
    r.model = model;
    const module = {
      vexaPage: pageHalf(r),
      print: (text) => { if (r === run) print(text); },
      printErr: (text) => console.error(text),
      onRuntimeInitialized() {
        // The program opens vexa.dmo in its current directory, "/".
        if (!model) return;
        module.FS_unlink("/vexa.dmo");
        if (model.bytes) module.FS_createDataFile("/", "vexa.dmo", model.bytes, true, true, true);
      },
      onExit: (status) => {
        if (r !== run) return;
        document.body.dataset.run = "ended";
        setHint("");
        if (status === 0) return;
        console.log("vexa ended with status " + status);
        // Run again goes back to the shipped model.
        r.failed = true;
        if (model) {
          chosen = null;
          setQuery("model", "");
          setHint(`The model ${quoted(model.name)} ended the run with status ${status}; ` +
                  "Run again runs the shipped model.");
        }
      },
      onAbort: (what) => { if (r === run) print("vexa stopped: " + what); },
    };
    if (embedded) {
      module.wasmBinary = embeddedWasm;
      module.getPreloadedPackage = () => fromBase64(embedded.data).buffer;
    }
    Module = r.module = module;
    VexaModule(module).catch(() => {});
  }

  layout();
  Start();
})();
