// vexa-page.js - the page's half of the browser front end.
//
// It draws screen memory through the DAC onto the canvas at every refresh
// the program yields for, keeps the key that ends the run, shows the text
// screen after the mode set to 3, and puts the program's standard output on
// the page and in the console. The program (vexa.js) finds it as
// Module.vexaPage.
"use strict";

var Module = (function () {
  const canvas = document.getElementById("canvas");
  const textScreen = document.getElementById("text-screen");
  const output = document.getElementById("output");
  const hint = document.getElementById("hint");
  const context = canvas.getContext("2d", { alpha: false });
  const image = context.createImageData(320, 200);
  const pixels = new Uint32Array(image.data.buffer);
  const colours = new Uint32Array(256);

  let screen = 0;          // address of screen memory in the program's memory
  let dac = 0;             // address of the 256 DAC entries (3 bytes each)
  let mode = 3;
  let keyWaiting = false;
  let refreshInterval = 1000 / 60;  // measured from the display's refreshes
  let lastRefresh = 0;
  let deadline = 0;        // when the frame loop should yield again
  let refreshes = 0;       // pictures drawn on the canvas so far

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
  }

  function showMode() {
    canvas.hidden = mode !== 0x13;
    textScreen.hidden = mode === 0x13;
    hint.hidden = mode !== 0x13;
  }

  function print(text) {
    text = text.replace(/\r$/, "");
    console.log(text);
    output.textContent += text + "\n";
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
    keyWaiting = true;
    // While the demo runs, the key is the demo's (no scrolling, no find);
    // once it has ended the browser's keys work again.
    if (mode === 0x13) event.preventDefault();
  });

  return {
    vexaPage: {
      attach(screenAddress, dacAddress) {
        screen = screenAddress;
        dac = dacAddress;
      },
      modeSet(newMode) {
        mode = newMode;
        if (mode === 3) {
          textScreen.textContent =
            "\n The demo has ended.\n\n Reload the page to run it again.\n";
        }
        showMode();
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
    },
    print: print,
    printErr: (text) => console.error(text),
    onExit: (status) => {
      if (status !== 0) console.log("vexa ended with status " + status);
    },
    onAbort: (what) => print("vexa stopped: " + what),
  };
})();
