// The main window on screens smaller than its usual size, as on many shop counters: with no
// window manager to move it, the whole window (the sidebar with every tab included) must be
// on the screen, and it never gets smaller than its minimum size.

import assert from "node:assert/strict";
import { test } from "node:test";
import { Driver, freshHome, startDisplay, windowId, x11 } from "./harness.mjs";

for (const [screen, expected] of [
  ["1024x768", [1024, 768]],
  ["1366x768", [1280, 768]],
  ["1920x1080", [1280, 820]],
  ["800x560", [940, 600]],
]) {
  test(`on a ${screen} screen the main window's inner size is ${expected.join(" x ")}`, async () => {
    const display = await startDisplay({ screen });
    const home = freshHome();
    let driver;
    try {
      driver = await Driver.start({ display: display.display, home: home.home });
      assert.deepEqual(await driver.eval("[window.innerWidth, window.innerHeight]"), expected);
      const id = await windowId(display.display, "Quellor");
      const geometry = await x11(display.display, "xdotool", ["getwindowgeometry", "--shell", id]);
      const { X, Y, WIDTH, HEIGHT } = Object.fromEntries(geometry.split("\n").map((line) => line.split("=")).map(([k, v]) => [k, Number(v)]));
      const [screenWidth, screenHeight] = screen.split("x").map(Number);
      if (expected[0] <= screenWidth && expected[1] <= screenHeight) {
        // Whole on the screen.
        assert.ok(X >= 0 && Y >= 0 && X + WIDTH <= screenWidth && Y + HEIGHT <= screenHeight, geometry);
      }
    } finally {
      try {
        if (driver) assert.equal(await driver.stop(), 0);
      } finally {
        home.remove();
        await display.stop();
      }
    }
  });
}
