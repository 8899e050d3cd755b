// images.test.mjs - the WebAssembly recorder's GIF and PNG files against
// the native recorder's, decoded by Chromium's image decoders.
//
// The two recorders write these files with different encoders (giflib and
// libpng natively; the WebAssembly build's own), so the bytes may differ;
// the pictures may not. For every .gif and .png of NATIVE_DIR the file of
// the same name in WASM_DIR must decode to the same number of frames with
// the same durations and the same pixels, and a PNG must carry the same
// palette (PLTE) and pixel aspect (pHYs).
//
//   node images.test.mjs NATIVE_DIR WASM_DIR
import { chromium } from "playwright-core";
import http from "node:http";
import fs from "node:fs";
import path from "node:path";

const [nativeDir, wasmDir] = process.argv.slice(2).map((d) => path.resolve(d));
if (!nativeDir || !wasmDir) {
  console.error("usage: node images.test.mjs NATIVE_DIR WASM_DIR");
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

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--no-first-run", "--disable-quic"],
});
let failures = 0;
try {
  const page = await browser.newPage();
  await page.goto(url);
  const names = fs.readdirSync(nativeDir).filter((n) => /\.(gif|png)$/.test(n)).sort();
  if (names.length === 0) throw new Error("no images in " + nativeDir);
  for (const name of names) {
    // Every frame, composited as a viewer shows it: its duration (us) and
    // a digest of its RGBA pixels.
    const decode = (which) => page.evaluate(async ([which, name]) => {
      const response = await fetch(`/${which}/${encodeURIComponent(name)}`);
      if (!response.ok) return { error: `${which}/${name}: ${response.status}` };
      const type = name.endsWith(".gif") ? "image/gif" : "image/png";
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
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", pixels));
        frames.push({ duration: image.duration, width: canvas.width, height: canvas.height,
                      digest: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") });
        image.close();
      }
      return { frames };
    }, [which, name]);
    const a = await decode("native");
    const b = await decode("wasm");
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
      console.error(`FAIL: ${name}: ${problem}`);
    } else {
      console.log(`ok: ${name}: ${a.frames.length} frame(s) the same`);
    }
  }
} catch (e) {
  ++failures;
  console.error("FAIL: " + e.message);
} finally {
  await browser.close();
  server.close();
}
process.exitCode = failures ? 1 : 0;
