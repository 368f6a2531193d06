// Launches without a runtime directory: their single-instance socket is the one path in /tmp
// that every run on the machine shares, so this file runs alone (scripts/test.sh runs it
// after the parallel end-to-end files, under a lock other runs can take too).

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { chownSync, lstatSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { DESKTOP, Driver, SOCKET, TMP_SOCKET, appEnv, freshHome, runToEnd, startDisplay, until } from "./harness.mjs";
import { START_LINE, startLines } from "./single-instance-support.mjs";

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

test("without a runtime directory the socket is in /tmp, owner-only, and a second launch hands over", async () => {
  const { home, remove } = freshHome();
  rmSync(TMP_SOCKET, { force: true });
  try {
    const withoutRuntime = { XDG_RUNTIME_DIR: undefined };
    const fallback = await Driver.start({ display: display.display, home, env: withoutRuntime });
    try {
      assert.ok(lstatSync(TMP_SOCKET).isSocket());
      assert.equal(lstatSync(TMP_SOCKET).mode & 0o777, 0o600);
      const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home, withoutRuntime), cwd: home, args: ["x"] });
      assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" });
    } finally {
      assert.equal(await fallback.stop(), 0);
    }
  } finally {
    rmSync(TMP_SOCKET, { force: true });
    remove();
  }
});


const INTRUDER = "quellor-intruder";

/** Another local account, made for the test when it does not exist yet. */
function intruderAccount() {
  let created = false;
  try {
    execFileSync("id", ["-u", INTRUDER], { stdio: "ignore" });
  } catch {
    execFileSync("useradd", ["--system", "--no-create-home", "--shell", "/usr/sbin/nologin", INTRUDER]);
    created = true;
  }
  const uid = Number(execFileSync("id", ["-u", INTRUDER], { encoding: "utf8" }));
  const gid = Number(execFileSync("id", ["-g", INTRUDER], { encoding: "utf8" }));
  return { uid, gid, remove: () => created && execFileSync("userdel", [INTRUDER]) };
}

/** A socket that the other account listens on, moved to `target`; it reports every connection. */
async function plantSocket(account, target) {
  const dir = mkdtempSync(path.join(tmpdir(), "quellor-intruder-"));
  chownSync(dir, account.uid, account.gid);
  const script = `
    const server = require("node:net").createServer((socket) => { console.log("connection"); socket.on("error", () => {}); });
    server.listen(process.argv[1], () => console.log("listening"));`;
  const child = spawn(process.execPath, ["-e", script, path.join(dir, "s.sock")], {
    uid: account.uid,
    gid: account.gid,
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  await until(() => output.includes("listening"), { what: "the other account's process listening", bail: () => child.exitCode !== null && "it ended" });
  rmSync(target, { force: true });
  renameSync(path.join(dir, "s.sock"), target);
  return {
    connections: () => output.split("\n").filter((line) => line === "connection").length,
    async kill() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGKILL"); // dies without removing its socket file
        await once(child, "exit");
      }
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

test(
  "a socket that another account planted in /tmp, listening or dead, does not defeat single instance",
  { skip: process.getuid() !== 0 ? "needs root to create another account (useradd)" : false },
  async () => {
    const account = intruderAccount();
    const planted = await plantSocket(account, TMP_SOCKET);
    const { home, remove } = freshHome();
    try {
      const plantedFile = lstatSync(TMP_SOCKET);
      assert.equal(plantedFile.uid, account.uid);
      for (const state of ["listening", "dead"]) {
        if (state === "dead") await planted.kill();
        const driver = await Driver.start({ display: display.display, home });
        try {
          assert.deepEqual(startLines(driver.stderr), [START_LINE], state);
          assert.ok(lstatSync(SOCKET).isSocket(), state);
          const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: home, args: ["again"] });
          assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" }, state);
          assert.deepEqual(await driver.windows(), ["main"], state);
        } finally {
          assert.equal(await driver.stop(), 0);
        }
        // The other account's socket is neither reached nor replaced.
        const now = lstatSync(TMP_SOCKET);
        assert.equal(now.ino, plantedFile.ino, state);
        assert.equal(now.uid, account.uid, state);
        assert.equal(planted.connections(), 0, state);
      }
    } finally {
      await planted.kill();
      planted.remove();
      rmSync(TMP_SOCKET, { force: true });
      remove();
      account.remove();
    }
  },
);
