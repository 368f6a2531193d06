// Reading the memory of a workstation's processes: private dirty memory of the UI process,
// of its web processes and of its network process, apart, and where the web process's
// private dirty memory lies (for looking into growth).

import { readFileSync } from "node:fs";
import { descendants } from "../tests/e2e/harness.mjs";

/** The role of a process of the tree by its command name ("WebKitWebProcess" is cut to 15 characters). */
function roleOf(pid, rootPid) {
  if (pid === rootPid) return "ui";
  let name = "";
  try {
    name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return null;
  }
  if (name.startsWith("WebKitWebProces")) return "web";
  if (name.startsWith("WebKitNetworkPr")) return "network";
  return "other";
}

const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);

/** Private dirty memory in KiB of each role in the tree under `rootPid`: { ui, web, network, other }. */
export function privateDirtyKiB(rootPid) {
  const total = { ui: 0, web: 0, network: 0, other: 0 };
  for (const pid of descendants(rootPid)) {
    const role = roleOf(pid, rootPid);
    if (!role) continue;
    try {
      total[role] += field(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"), "Private_Dirty");
    } catch {
      /* the process ended meanwhile */
    }
  }
  return total;
}

/** The web processes under `rootPid`. */
export function webProcesses(rootPid) {
  return descendants(rootPid).filter((pid) => roleOf(pid, rootPid) === "web");
}

/**
 * Private dirty memory of one process by kind of mapping, in KiB: the main heap, anonymous
 * mappings (split into 64 MiB-aligned ones, where glibc puts its thread arenas, and the rest),
 * shared memory files, and file mappings.
 */
export function privateDirtyByKind(pid) {
  const kinds = {};
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return kinds;
  }
  let kind = "other";
  for (const line of text.split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const start = BigInt(`0x${head[1]}`);
      const name = head[4];
      if (name === "[heap]") kind = "heap";
      else if (name === "") kind = start % (64n << 20n) === 0n ? "anon-arena" : "anon";
      else if (name.startsWith("/memfd:") || name.startsWith("/dev/shm")) kind = "shared-memory";
      else if (name.startsWith("[")) kind = name;
      else kind = "file";
      continue;
    }
    const dirty = /^Private_Dirty:\s+(\d+) kB/.exec(line);
    if (dirty) kinds[kind] = (kinds[kind] ?? 0) + Number(dirty[1]);
  }
  return kinds;
}
