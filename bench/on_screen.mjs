// When a launch's frame is on the screen, from the X server's side: `frame_watch` reports every
// change of the screen's pixels (XDamage, then a read-back) with the monotonic clock that
// process.hrtime also reads. A launch is on the screen at the first frame from which the screen
// stays in its final state. The final state is what the screen shows once the page has its
// expected content and a while has passed: every state of the screen in the last `FINAL_MS` of
// a `SETTLE_MS` wait (the last frame when nothing changed in them), so a blinking caret's two
// states both count as the final screen and the caret never holds the figure back.

import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { root } from "./launch.mjs";
import { sleep } from "../tests/e2e/harness.mjs";

export const FRAME_WATCH = path.join(root, "build/bin/frame_watch");
/** A focused text field's caret shows and hides about every 0.6 s: the final window sees both. */
export const SETTLE_MS = 3000;
export const FINAL_MS = 1500;

/** Starts watching the screen of `display`; resolves once the watcher sees it. */
export async function watchScreen(display) {
  const child = spawn(FRAME_WATCH, [], { env: { ...process.env, DISPLAY: display }, stdio: ["pipe", "pipe", "inherit"] });
  const frames = [];
  const ready = new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`frame_watch ended with status ${code}`)));
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      if (line === "ready") {
        resolve();
        return;
      }
      const [ns, hash] = line.split(" ");
      frames.push({ at: BigInt(ns), hash });
    });
  });
  await ready;
  return {
    frames,
    /**
     * Milliseconds from `execAt` (process.hrtime.bigint() at exec) to the frame from which the
     * screen stayed in its final state; call once the expected content is there.
     */
    async onScreenSince(execAt) {
      await sleep(SETTLE_MS);
      const end = process.hrtime.bigint();
      const windowStart = end - BigInt(FINAL_MS * 1e6);
      const final = new Set(frames.filter((frame) => frame.at >= windowStart).map((frame) => frame.hash));
      if (final.size === 0 && frames.length > 0) final.add(frames[frames.length - 1].hash);
      let first = frames.length;
      while (first > 0 && final.has(frames[first - 1].hash)) first -= 1;
      if (process.env.QUELLOR_BENCH_FRAMES) {
        console.error(frames.map((frame, i) => `${i === first ? "*" : " "}${(Number(frame.at - execAt) / 1e6).toFixed(0)} ${frame.hash.slice(0, 6)}`).join("  "));
      }
      if (first === frames.length || frames[first].at < execAt) throw new Error("the screen never changed after the launch");
      return Number(frames[first].at - execAt) / 1e6;
    },
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await new Promise((resolve) => child.once("exit", resolve));
    },
  };
}
