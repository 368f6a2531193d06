/**
 * Id of a record made in a view: a short prefix and the current time in milliseconds
 * since 1970 ("u_1763798400000"). Two records made within the same millisecond would
 * share an id, and everything that finds a record by id would then act on both; so an
 * id already taken moves on to the next free millisecond.
 */
export function recordId(prefix: string, taken: Iterable<string>, now: number = Date.now()): string {
  const used = new Set(taken);
  let stamp = now;
  while (used.has(`${prefix}${stamp}`)) stamp += 1;
  return `${prefix}${stamp}`;
}
