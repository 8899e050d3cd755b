// vexa-page.js - the page's half of the browser front end, and the page's
// controls around the demo.
//
// It draws screen memory through the DAC onto the canvas at every refresh
// the program yields for (unpaced) or at every frame (paced), keeps the key
// or tap that ends the run, shows the text screen after the mode set to 3,
// and puts the program's standard output on the page and in the console.
// The program (vexa.js) finds it as Module.vexaPage.
//
// The page's options, read once at the start of a run from the address's
// query (the speed control writes them; "Run again" reloads the page):
//   fps=F     paced: frame k is drawn when the wall clock reaches the start
//             plus k/F, and the demo reads the virtual clock of
//             vexa-record --fps F (0.01 to 1000000, at most two decimals);
//             without it, as fast as the browser allows on the host's clock
//   frames=N  stop after N frames (1 to 4294967295): the last stays on the
//             screen until a key or a tap ends the run
"use strict";

var Module = (function () {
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
  const context = canvas.getContext("2d", { alpha: false });
  const image = context.createImageData(320, 200);
  const pixels = new Uint32Array(image.data.buffer);
  const colours = new Uint32Array(256);

  let screen = 0;          // address of screen memory in the program's memory
  let dac = 0;             // address of the 256 DAC entries (3 bytes each)
  let mode = 3;
  let keyWaiting = false;
  let keyArrived = null;   // resolves the stop's wait when a key or tap comes
  let refreshInterval = 1000 / 60;  // measured from the display's refreshes
  let lastRefresh = 0;
  let deadline = 0;        // when the frame loop should yield again
  let refreshes = 0;       // pictures drawn on the canvas so far
  let pacedStart = 0;      // wall time of paced frame 0 (ms)
  let lastYield = 0;       // when the paced loop last let the browser in

  // --- The options -------------------------------------------------------

  const query = new URLSearchParams(location.search);
  const problems = [];

  // A rate such as 70, 29.97 or 0.01 as hundredths of a frame per second,
  // read as vexa-record reads --fps; 0 for none or a bad one.
  function readFps(text) {
    if (text === null || text === "") return 0;
    const m = /^(\d*)(?:\.(\d{0,2}))?$/.exec(text);
    if (m && (m[1] + (m[2] || "")).length > 0) {
      const hundredths = Number(m[1] || "0") * 100 + Number(((m[2] || "") + "00").slice(0, 2));
      if (hundredths >= 1 && hundredths <= 100000000) return hundredths;
    }
    problems.push(`fps=${text} is no rate from 0.01 to 1000000 with at most two decimals`);
    return 0;
  }

  function readFrames(text) {
    if (text === null || text === "") return 0;
    if (/^\d+$/.test(text) && Number(text) >= 1 && Number(text) <= 4294967295) return Number(text);
    problems.push(`frames=${text} is no count from 1 to 4294967295`);
    return 0;
  }

  const fpsHundredths = readFps(query.get("fps"));
  const stopFrames = readFrames(query.get("frames"));
  const fpsText = (h) => (h % 100 ? (h / 100).toFixed(h % 10 ? 2 : 1) : String(h / 100));
  const runningSpeed = fpsHundredths ? fpsText(fpsHundredths) : "";

  // --- The picture -------------------------------------------------------

  // Widens a 6-bit DAC component to 8 bits, as the native front ends do.
  const widen = (c) => ((c << 2) | (c >> 4)) & 255;

  function draw() {
    if (mode !== 0x13 || !screen) return;
    const heap = Module.HEAPU8;
    for (let i = 0; i < 256; ++i) {
      const p = dac + 3 * i;
      colours[i] = 0xff000000 | (widen(heap[p + 2] & 63) << 16) |
                   (widen(heap[p + 1] & 63) << 8) | widen(heap[p] & 63);
    }
    for (let i = 0; i < 64000; ++i) pixels[i] = colours[heap[screen + i]];
    context.putImageData(image, 0, 0);
    ++refreshes;
    save.disabled = false;
  }

  function showMode() {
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
    keyWaiting = true;
    if (keyArrived) keyArrived();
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
    if (modifiers.has(event.key)) return;
    // A key on a control of the page is the control's.
    if (event.target instanceof Element && event.target.closest("#controls")) return;
    keyPressed();
    // While the demo runs, the key is the demo's (no scrolling, no find);
    // once it has ended the browser's keys work again.
    if (mode === 0x13) event.preventDefault();
  });

  // A tap or click on the picture is a key: touch screens have no keys.
  picture.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    keyPressed();
    if (mode === 0x13) event.preventDefault();
  });

  if (!Array.from(speed.options).some((o) => o.value === runningSpeed)) {
    speed.add(new Option(`${runningSpeed} fps`, runningSpeed));
  }
  speed.value = runningSpeed;
  speed.addEventListener("change", () => {
    // The address keeps the choice for the next run.
    const next = new URLSearchParams(location.search);
    if (speed.value) next.set("fps", speed.value);
    else next.delete("fps");
    const search = next.toString();
    history.replaceState(null, "", location.pathname + (search ? "?" + search : "") + location.hash);
    speedNote.hidden = speed.value === runningSpeed;
  });

  // A button clicked with the mouse gives the focus back, so that the next
  // key is the demo's again.
  for (const button of [runAgain, fullscreen, save]) {
    button.addEventListener("click", (event) => { if (event.detail > 0) button.blur(); });
  }
  runAgain.addEventListener("click", () => location.reload());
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
  layout();
  document.body.dataset.run = "starting";
  if (problems.length) setHint(problems.join("; ") + ".");

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  return {
    vexaPage: {
      attach(screenAddress, dacAddress) {
        screen = screenAddress;
        dac = dacAddress;
      },
      fpsHundredths() { return fpsHundredths; },
      stopFrames() { return stopFrames; },
      async modeSet(newMode) {
        mode = newMode;
        if (mode === 3) {
          textScreen.textContent =
            "\n The demo has ended.\n\n Run again starts it anew.\n";
          document.body.dataset.run = "ended";
          setHint("");
        } else {
          document.body.dataset.run = "running";
        }
        showMode();
        // Let the page show the new mode (the end screen) at once.
        await this.refresh();
        pacedStart = lastYield = performance.now();
      },
      keyWaiting() { return keyWaiting; },
      refreshes() { return refreshes; },
      refreshDue() { return performance.now() >= deadline; },
      // Resolves once the next refresh has drawn the screen and the browser
      // has had the chance to show it; the loop then runs until shortly
      // before the refresh after it, and yields again.
      refresh() {
        return new Promise((resolve) => {
          requestAnimationFrame((time) => {
            if (lastRefresh && time - lastRefresh < 100) {
              refreshInterval = 0.9 * refreshInterval + 0.1 * (time - lastRefresh);
            }
            lastRefresh = time;
            draw();
            setTimeout(() => {
              deadline = Math.max(performance.now() + 2, time + refreshInterval - 2);
              resolve();
            }, 0);
          });
        });
      },
      // Paced: `shown` frames have been shown; draws the last and resolves
      // when frame `shown` is due. A loop that has fallen behind runs on,
      // letting the browser in at least once a refresh.
      async pace(shown) {
        draw();
        const due = pacedStart + shown * 100000 / fpsHundredths;
        let now = performance.now();
        if (now >= due && now - lastYield < refreshInterval) return;
        do {
          await sleep(Math.max(0, Math.ceil(due - now)));
          now = performance.now();
        } while (now < due);
        lastYield = now;
      },
      // The run stops after `shown` frames: the last stays on the screen
      // until a key or a tap.
      async stop(shown) {
        draw();
        document.body.dataset.run = "stopped";
        setHint(`Stopped after ${shown} frames: a key or a tap on the picture ends the run.`);
        if (!keyWaiting) await new Promise((resolve) => { keyArrived = resolve; });
        keyArrived = null;
      },
    },
    print: print,
    printErr: (text) => console.error(text),
    onExit: (status) => {
      document.body.dataset.run = "ended";
      setHint("");
      if (status !== 0) console.log("vexa ended with status " + status);
    },
    onAbort: (what) => print("vexa stopped: " + what),
  };
})();
