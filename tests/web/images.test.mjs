// images.test.mjs - the WebAssembly recorder's GIF and PNG files against
// the native recorder's, decoded by the image decoders of Chromium, Firefox
// and WebKit (drivers.mjs).
//
// The two recorders write these files with different encoders (giflib and
// libpng natively; the WebAssembly build's own), so the bytes may differ;
// the pictures may not. For every .gif and .png of NATIVE_DIR the file of
// the same name in WASM_DIR must decode to the same number of frames with
// the same durations and the same pixels, and a PNG must carry the same
// palette (PLTE) and pixel aspect (pHYs). An engine without ImageDecoder
// (WebKit) decodes a PNG as a picture (createImageBitmap) and says it
// cannot decode a GIF's frames.
//
//   node images.test.mjs [--engine NAME]... NATIVE_DIR WASM_DIR
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { engineNames, openEngine } from "./drivers.mjs";

const argv = process.argv.slice(2);
const engines = [];
while (argv[0] === "--engine") engines.push(argv.splice(0, 2)[1]);
const [nativeDir, wasmDir] = argv.map((d) => path.resolve(d));
if (!nativeDir || !wasmDir) {
  console.error("usage: node images.test.mjs [--engine NAME]... NATIVE_DIR WASM_DIR");
  process.exit(64);
}

// The chunks of a PNG file, by type (the first of each).
function pngChunks(file) {
  const data = fs.readFileSync(file);
  const chunks = {};
  for (let at = 8; at + 8 <= data.length;) {
    const length = data.readUInt32BE(at);
    const type = data.toString("latin1", at + 4, at + 8);
    if (!(type in chunks)) chunks[type] = data.subarray(at + 8, at + 8 + length).toString("hex");
    at += 12 + length;
  }
  return chunks;
}

// Serves both folders: /native/NAME and /wasm/NAME, and an empty page.
const server = http.createServer((req, res) => {
  const m = /^\/(native|wasm)\/([^/]+)$/.exec(req.url);
  if (req.url === "/") {
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end("<!DOCTYPE html><title>images</title>");
    return;
  }
  const file = m && path.join(m[1] === "native" ? nativeDir : wasmDir, decodeURIComponent(m[2]));
  if (!file || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { "Content-Type": file.endsWith(".gif") ? "image/gif" : "image/png" });
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

let failures = 0;
const names = fs.readdirSync(nativeDir).filter((n) => /\.(gif|png)$/.test(n)).sort();
if (names.length === 0) {
  console.error("FAIL: no images in " + nativeDir);
  process.exit(1);
}
// Every picture of `names` decoded in one engine.
async function checkImages(engineName) {
  let engine = null;
  try {
    engine = await openEngine(engineName);
    const page = await engine.newPage({ width: 800, height: 600 });
    await page.goto(url);
    for (const name of names) {
      // Every frame, composited as a viewer shows it: its duration (us) and
      // a digest of its RGBA pixels.
      const decode = (which) => page.evaluate(async (which, name) => {
        const response = await fetch(`/${which}/${encodeURIComponent(name)}`);
        if (!response.ok) return { error: `${which}/${name}: ${response.status}` };
        const type = name.endsWith(".gif") ? "image/gif" : "image/png";
        const digestOf = async (pixels) => Array.from(
          new Uint8Array(await crypto.subtle.digest("SHA-256", pixels)),
          (b) => b.toString(16).padStart(2, "0")).join("");
        if (typeof ImageDecoder === "undefined") {
          if (type === "image/gif") return { cannot: "no ImageDecoder for a GIF's frames" };
          const image = await createImageBitmap(await response.blob(),
            { colorSpaceConversion: "none", premultiplyAlpha: "none" });
          const canvas = document.createElement("canvas");
          canvas.width = image.width;
          canvas.height = image.height;
          const context = canvas.getContext("2d");
          context.drawImage(image, 0, 0);
          const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
          return { frames: [{ duration: null, width: canvas.width, height: canvas.height,
                              digest: await digestOf(pixels) }] };
        }
        const decoder = new ImageDecoder({ data: response.body, type });
        await decoder.tracks.ready;
        await decoder.completed;
        const count = decoder.tracks.selectedTrack.frameCount;
        const frames = [];
        for (let i = 0; i < count; ++i) {
          const { image } = await decoder.decode({ frameIndex: i });
          const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
          const context = canvas.getContext("2d");
          context.drawImage(image, 0, 0);
          const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
          frames.push({ duration: image.duration, width: canvas.width, height: canvas.height,
                        digest: await digestOf(pixels) });
          image.close();
        }
        return { frames };
      }, which, name);
      const a = await decode("native");
      const b = await decode("wasm");
      if (a.cannot) {
        console.log(`cannot: [${engine.name}] ${name}: ${a.cannot}`);
        continue;
      }
      let problem = a.error || b.error || "";
      if (!problem && a.frames.length !== b.frames.length) {
        problem = `${a.frames.length} frames natively, ${b.frames.length} in wasm`;
      }
      for (let i = 0; !problem && i < a.frames.length; ++i) {
        const x = a.frames[i], y = b.frames[i];
        if (x.width !== y.width || x.height !== y.height) problem = `frame ${i}: size differs`;
        else if (x.duration !== y.duration) problem = `frame ${i}: duration ${x.duration} vs ${y.duration}`;
        else if (x.digest !== y.digest) problem = `frame ${i}: pixels differ`;
      }
      if (!problem && name.endsWith(".png")) {
        const x = pngChunks(path.join(nativeDir, name)), y = pngChunks(path.join(wasmDir, name));
        for (const type of ["IHDR", "PLTE", "pHYs"]) {
          if (!x[type] || x[type] !== y[type]) problem = `${type} differs or is missing`;
        }
      }
      if (problem) {
        ++failures;
        console.error(`FAIL: [${engine.name}] ${name}: ${problem}`);
      } else {
        console.log(`ok: [${engine.name}] ${name}: ${a.frames.length} frame(s) the same`);
      }
    }
  } catch (e) {
    ++failures;
    console.error(`FAIL: [${engineName}] ${e.message}`);
  } finally {
    if (engine) await engine.close();
  }
}

for (const name of engines.length ? engines : engineNames) await checkImages(name);
server.close();
process.exitCode = failures ? 1 : 0;
