// SPDX-License-Identifier: MIT
// Reads Micro QR and rMQR symbols with zxing-cpp 2.x built for WebAssembly (the npm
// package zxing-wasm), for the tests: node read_family.mjs NODE_MODULES FILE...
// prints one line a file, "FILE<TAB>FORMAT<TAB>VERSION<TAB>LEVEL<TAB>HEX BYTES" for
// each symbol found, or "FILE<TAB>-" when none is. The package's WebAssembly is
// loaded from NODE_MODULES, never from the network.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [modules, ...files] = process.argv.slice(2);
const require = createRequire(join(modules, "noop.js"));
const reader = await import(pathToFileURL(require.resolve("zxing-wasm/reader")).href);
const wasmBinary = readFileSync(require.resolve("zxing-wasm/reader/zxing_reader.wasm"));
await reader.prepareZXingModule({ overrides: { wasmBinary }, fireImmediately: true });

for (const file of files) {
    const found = await reader.readBarcodes(new Uint8Array(readFileSync(file)), {
        formats: ["MicroQRCode", "rMQRCode"],
        tryHarder: true,
    });
    const valid = found.filter((r) => r.isValid);
    if (valid.length === 0) console.log(`${file}\t-`);
    for (const r of valid)
        console.log([file, r.format, r.version, r.ecLevel, Buffer.from(r.bytes).toString("hex")].join("\t"));
}
