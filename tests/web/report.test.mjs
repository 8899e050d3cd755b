// report.test.mjs - the WebAssembly recorder's run-time error report on
// broken models, against the native recorder's.
//
// For each model of report.mjs: the exit status of the native recorder and
// the report's number; the report's form with CR LF lines; code addresses
// that name the call of RunTimeError first and the start-up's call of
// VexaMain last (scripts/wasm-address); the same report in a second run.
//
//   node report.test.mjs NATIVE_RECORDER WASM_RECORDER_JS MODEL
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { brokenModels, breakModel, checkAddresses, reportAddresses } from "./report.mjs";

const [nativeRecorder, wasmRecorder, modelFile] = process.argv.slice(2).map((p) => path.resolve(p));
if (!nativeRecorder || !wasmRecorder || !modelFile) {
  console.error("usage: node report.test.mjs NATIVE_RECORDER WASM_RECORDER_JS MODEL");
  process.exit(64);
}
const wasmModule = wasmRecorder.replace(/\.js$/, ".wasm");
const model = fs.readFileSync(modelFile);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "vexa-report-"));

function record(command, args) {
  const r = spawnSync(command, [...args, "--frames", "3", "--raw", path.join(work, "frames.raw")],
                      { cwd: work, encoding: "latin1" });
  return { status: r.status, stdout: r.stdout };
}

let failed = 0;
try {
  for (const broken of brokenModels) {
    fs.writeFileSync(path.join(work, "vexa.dmo"), breakModel(model, broken));
    const native = record(nativeRecorder, []);
    const wasm = record("node", [wasmRecorder]);
    const again = record("node", [wasmRecorder]);
    try {
      if (native.status !== broken.error) throw new Error(`native status ${native.status}`);
      if (wasm.status !== native.status) throw new Error(`status ${wasm.status}, native ${native.status}`);
      reportAddresses(native.stdout, broken.error, "\r\n");
      const addresses = reportAddresses(wasm.stdout, broken.error, "\r\n");
      checkAddresses(wasmModule, addresses);
      if (again.stdout !== wasm.stdout) throw new Error("another report in a second run:\n" + again.stdout);
      console.log(`ok: ${broken.name}: status ${wasm.status}, the report at 0x${addresses[0]} ` +
                  `with ${addresses.length} chain lines, the same in a second run`);
    } catch (e) {
      console.error(`FAIL ${broken.name}: ${e.message}\n` + wasm.stdout);
      ++failed;
    }
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
