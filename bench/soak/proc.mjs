// The launcher's process tree and the resident memory of each of its processes, read from /proc.
import { readdir, readFile } from "node:fs/promises";
import path from "node:path";

const KiB = 1024;

/** The parent's id from /proc/<pid>/stat; the name field may hold spaces and parentheses, so read after the last ")". */
async function parentOf(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
}

/** The program's file name (argv[0] without its folder), or the kernel's short name when the command line is empty. */
async function programOf(pid) {
  const cmdline = await readFile(`/proc/${pid}/cmdline`, "utf8");
  const argv0 = cmdline.split("\0")[0];
  if (argv0) return path.basename(argv0);
  return (await readFile(`/proc/${pid}/comm`, "utf8")).trim();
}

/** The process `root` and all its descendants (WebKit's web and network processes), as {pid, program}, by id. */
export async function processTree(root) {
  const children = new Map();
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = await parentOf(entry).catch(() => null); // a process may end while the list is read
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const found = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    const program = await programOf(pid).catch(() => null);
    if (program === null) continue;
    found.push({ pid, program });
    queue.push(...(children.get(pid) ?? []));
  }
  return found.sort((a, b) => a.pid - b.pid);
}

/**
 * Resident memory of one process in bytes from /proc/<pid>/status: `rss` (VmRSS) and its parts `anon`, `file` and
 * `shmem`; null once the process has ended.
 */
export async function residentMemory(pid) {
  let status;
  try {
    status = await readFile(`/proc/${pid}/status`, "utf8");
  } catch {
    return null;
  }
  const field = (name) => {
    const match = status.match(new RegExp(`^${name}:\\s+(\\d+) kB$`, "m"));
    return match ? Number(match[1]) * KiB : 0;
  };
  if (!/^VmRSS:/m.test(status)) return null; // a zombie has no memory lines
  return { rss: field("VmRSS"), anon: field("RssAnon"), file: field("RssFile"), shmem: field("RssShmem") };
}
