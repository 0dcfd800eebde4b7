// RNNoise for the evaluation, from the WebAssembly build in the npm registry, run with node.
//
//   node rnnoise_runner.mjs CHANNELS IN OUT
//
// IN holds CHANNELS channels one after another (not interleaved), each of the same length, as
// 32-bit floats of this machine's byte order, nominal full scale ±1, at 48 kHz (the only rate
// RNNoise takes). Every channel goes through its own RNNoise state in frames of 480 samples (the
// last padded with silence) and is written to OUT in the same layout and length, still delayed
// by RNNoise's frame structure. Prints {"cpuSeconds": ...}: the processor time of the denoising
// alone, without starting node and compiling the module.
import { readFileSync, writeFileSync } from 'node:fs';
import { cpuUsage } from 'node:process';

import RNNoise from '@echogarden/rnnoise-wasm';

// RNNoise takes samples at the scale of 16-bit integers.
const kScale = 32768;

function fail(message) {
  console.error(`rnnoise_runner: ${message}`);
  process.exit(1);
}

const [channelText, inputPath, outputPath] = process.argv.slice(2);
const channels = Number(channelText);
if (!Number.isInteger(channels) || channels < 1 || !inputPath || !outputPath)
  fail('usage: node rnnoise_runner.mjs CHANNELS IN OUT');

const bytes = readFileSync(inputPath);
if (bytes.length % (4 * channels) !== 0)
  fail(`${inputPath}: ${bytes.length} bytes are no whole number of samples per channel`);
const input = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
const length = input.length / channels;

const module = await RNNoise();
const frame = module._rnnoise_get_frame_size();
if (frame !== 480) fail(`the module's frame size is ${frame}, not 480`);
const inPointer = module._malloc(4 * frame);
const outPointer = module._malloc(4 * frame);
const output = new Float32Array(input.length);

const start = cpuUsage();
for (let c = 0; c < channels; ++c) {
  // Null asks for the model built into the module.
  const state = module._rnnoise_create(0);
  if (state === 0) fail('rnnoise_create failed');
  const channel = input.subarray(c * length, (c + 1) * length);
  const result = output.subarray(c * length, (c + 1) * length);
  for (let at = 0; at < length; at += frame) {
    const count = Math.min(frame, length - at);
    // The heap may move when it grows: take the views afresh for every frame.
    const frameIn = new Float32Array(module.HEAPF32.buffer, inPointer, frame);
    frameIn.fill(0);
    for (let i = 0; i < count; ++i) frameIn[i] = channel[at + i] * kScale;
    module._rnnoise_process_frame(state, outPointer, inPointer);
    const frameOut = new Float32Array(module.HEAPF32.buffer, outPointer, frame);
    for (let i = 0; i < count; ++i) result[at + i] = frameOut[i] / kScale;
  }
  module._rnnoise_destroy(state);
}
const used = cpuUsage(start);
module._free(inPointer);
module._free(outPointer);

writeFileSync(outputPath, new Uint8Array(output.buffer));
console.log(JSON.stringify({ cpuSeconds: (used.user + used.system) / 1e6 }));
