// What the single-instance test files share: the start-up line and who holds a socket.

import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { descendants } from "./harness.mjs";

export const START_LINE = "[INFO] quellor_desktop_lib launching native Quellor desktop workstation";

export function startLines(stderr) {
  return stderr.split("\n").filter((line) => line.includes("launching native Quellor desktop workstation"));
}

/** True when `pid` or a process below it holds a Unix socket bound to the path `file`. The
 * file itself may belong to another run on the same machine: the holder tells them apart. */
export function socketHolder(file, pid) {
  const bound = new Set(
    readFileSync("/proc/net/unix", "utf8")
      .split("\n")
      .slice(1)
      .map((line) => line.trim().split(/\s+/))
      .filter((fields) => fields[7] === file)
      .map((fields) => fields[6]),
  );
  return descendants(pid).some((process) => {
    let fds = [];
    try {
      fds = readdirSync(`/proc/${process}/fd`);
    } catch {
      return false; // it ended meanwhile
    }
    return fds.some((fd) => {
      try {
        return bound.has(/^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${process}/fd/${fd}`))?.[1]);
      } catch {
        return false;
      }
    });
  });
}
